#include "marshal.h"

#include <algorithm>
#include <vector>

namespace tovarine_js {

namespace {

// The value, or an empty handle with Error(message) thrown.
v8::Local<v8::Value> Present(Nan::MaybeLocal<v8::Value> value, const char* message) {
    v8::Local<v8::Value> local;
    if (!value.ToLocal(&local)) Nan::ThrowError(message);
    return local;
}

}  // namespace

bool Refuse(const char* message) {
    Nan::ThrowError(message);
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

bool MarshalString(Nan::MaybeLocal<v8::Value> value, char* buffer, size_t size, const char* message,
                   size_t* written) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsString()) return Refuse(message);
    v8::Local<v8::String> text = local.As<v8::String>();
    size_t count = std::min(size, static_cast<size_t>(text->Length()));
    std::vector<uint16_t> units(count);
    if (count > 0)
        text->Write(v8::Isolate::GetCurrent(), units.data(), 0, static_cast<int>(count),
                    v8::String::NO_NULL_TERMINATION);
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(units[i] & 0xFF);
    if (written != nullptr) *written = count;
    return true;
}

bool MarshalUint8Array(Nan::MaybeLocal<v8::Value> value, uint8_t* buffer, uint32_t count, const char* message) {
    v8::Local<v8::Value> local = Present(value, message);
    if (local.IsEmpty()) return false;
    if (!local->IsArray()) return Refuse(message);
    v8::Local<v8::Array> array = local.As<v8::Array>();
    if (array->Length() != count) return Refuse(message);
    // Convert into a scratch copy first, so that a bad element leaves the
    // caller's buffer untouched.
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> element;
        if (!Nan::Get(array, i).ToLocal(&element) || !element->IsNumber()) return Refuse(message);
        bytes[i] = static_cast<uint8_t>(Nan::To<int32_t>(element).FromJust() & 0xFF);
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return true;
}

}  // namespace tovarine_js
