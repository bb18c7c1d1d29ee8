#include "marshal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "errors.h"
#include "js_helpers.h"

namespace tovarine_js {

namespace {

// The value, or an empty handle with Error(message) thrown.
v8::Local<v8::Value> Present(Nan::MaybeLocal<v8::Value> value, const char* message) {
    v8::Local<v8::Value> local;
    if (!value.ToLocal(&local)) Refuse(message);
    return local;
}

}  // namespace

bool Refuse(const char* message) {
    ThrowCoded(message, kInvalidArgument);
    return false;
}

bool MarshalInt(Nan::MaybeLocal<v8::Value> value, const char* message, int32_t* out) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsNumber()) return Refuse(message);
    *out = Nan::To<int32_t>(local).FromJust();
    return true;
}

bool MarshalLong(Nan::MaybeLocal<v8::Value> value, const char* message, int64_t* out) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsNumber()) return Refuse(message);
    *out = Nan::To<int64_t>(local).FromJust();
    return true;
}

bool MarshalBoolean(Nan::MaybeLocal<v8::Value> value, const char* message, bool* out) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsBoolean()) return Refuse(message);
    *out = Nan::To<bool>(local).FromJust();
    return true;
}

namespace {

// The character at units[i]: a surrogate pair gives its code point.
uint32_t CharacterAt(const std::vector<uint16_t>& units, size_t i) {
    const uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    return unit;
}

bool RefuseCharacter(const char* argument, uint32_t character, size_t position) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s must be a string of characters U+0000 to U+00FF, one byte each: U+%04X at position %zu is not.",
                  argument, static_cast<unsigned>(character), position);
    return Refuse(text);
}

}  // namespace

bool MarshalString(Nan::MaybeLocal<v8::Value> value, char* buffer, size_t size, const char* message, size_t* written,
                   const char* argument) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsString()) return Refuse(message);
    v8::Local<v8::String> text = local.As<v8::String>();
    size_t count = std::min(size, static_cast<size_t>(text->Length()));
    // One unit past the cut, so that a pair cut in two is still named whole.
    std::vector<uint16_t> units(std::min(count + 1, static_cast<size_t>(text->Length())));
    if (!units.empty()) {
#if NODE_MAJOR_VERSION >= 24  // V8 13.6 brought WriteV2; V8 14 (Node 26) took Write away
        text->WriteV2(v8::Isolate::GetCurrent(), 0, static_cast<uint32_t>(units.size()), units.data());
#else
        text->Write(v8::Isolate::GetCurrent(), units.data(), 0, static_cast<int>(units.size()),
                    v8::String::NO_NULL_TERMINATION);
#endif
    }
    for (size_t i = 0; i < count; ++i)
        if (units[i] > 0xFF) return RefuseCharacter(argument, CharacterAt(units, i), i);
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(units[i]);
    if (written != nullptr) *written = count;
    return true;
}

bool MarshalText(Nan::MaybeLocal<v8::Value> value, char* buffer, size_t size, const char* message, size_t* written) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsString()) return Refuse(message);
    // WriteUtf8 never writes part of a character: one that does not fit whole
    // is left out with everything after it.
    const int capacity = static_cast<int>(std::min<size_t>(size, INT32_MAX));
#if NODE_MAJOR_VERSION >= 24
    const size_t bytes = local.As<v8::String>()->WriteUtf8V2(
        v8::Isolate::GetCurrent(), buffer, static_cast<size_t>(capacity), v8::String::WriteFlags::kReplaceInvalidUtf8);
#else
    const int bytes =
        local.As<v8::String>()->WriteUtf8(v8::Isolate::GetCurrent(), buffer, capacity, nullptr,
                                          v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
#endif
    if (written != nullptr) *written = static_cast<size_t>(bytes);
    return true;
}

namespace {

// Copies a Uint8Array of exactly `count` bytes; false for any other length.
bool CopyTypedBytes(v8::Local<v8::Uint8Array> bytes, uint8_t* buffer, uint32_t count) {
    if (bytes->Length() != count) return false;
    return bytes->CopyContents(buffer, count) == count;
}

// The array's elements, read in order as JavaScript reads them (a getter
// runs, a hole reads the prototype chain), each a Number stored as its
// ToInt32 value's low 8 bits. A JavaScript loop does this several times
// faster than an element-by-element read through the API. The caller's
// buffer is left untouched when an element is refused.
bool CopyNumberElements(v8::Local<v8::Array> array, uint8_t* buffer, uint32_t count) {
    if (array->Length() != count) return false;
    v8::Local<v8::Value> argv[] = {array, Nan::New<v8::Uint32>(count)};
    v8::Local<v8::Value> bytes;
    if (!CallJsHelper(JsHelper::kNumbersToBytes, 2, argv).ToLocal(&bytes) || !bytes->IsUint8Array()) return false;
    return CopyTypedBytes(bytes.As<v8::Uint8Array>(), buffer, count);
}

}  // namespace

bool MarshalUint8Array(Nan::MaybeLocal<v8::Value> value, uint8_t* buffer, uint32_t count, const char* message) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsArray() || !CopyNumberElements(local.As<v8::Array>(), buffer, count)) return Refuse(message);
    return true;
}

bool MarshalBytes(Nan::MaybeLocal<v8::Value> value, uint8_t* buffer, uint32_t count, const char* message) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (local->IsUint8Array() && CopyTypedBytes(local.As<v8::Uint8Array>(), buffer, count)) return true;
    return MarshalUint8Array(local, buffer, count, message);
}

}  // namespace tovarine_js
