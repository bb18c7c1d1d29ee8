#include "region_fields.h"

#include <cstring>
#include <string>

#include "js_object.h"
#include "marshal.h"

namespace tovarine_js {
namespace region_fields {

namespace {

std::string KeyOf(const Field& field, unsigned i) {
    if (field.first == 0) return field.key;
    return field.key + std::to_string(field.first + i);
}

const char* Ending(Kind kind) {
    switch (kind) {
    case Kind::Number: return " must be set and a number.";
    case Kind::Boolean:
    case Kind::Flag: return " must be set and a boolean.";
    default: return " must be set and numeric.";
    }
}

// Numbers keep as many low bits as the member is wide; a 64-bit member holds
// the value sign-extended, as the library keeps 32-bit wire values there.
void Store(uint8_t* member, uint8_t width, int32_t value) {
    switch (width) {
    case 1: *member = static_cast<uint8_t>(value); break;
    case 2: {
        uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(member, &narrow, sizeof narrow);
        break;
    }
    case 4: {
        uint32_t word = static_cast<uint32_t>(value);
        std::memcpy(member, &word, sizeof word);
        break;
    }
    default: {
        int64_t wide = value;
        std::memcpy(member, &wide, sizeof wide);
        break;
    }
    }
}

// The member's value; a 64-bit member gives its low 32 bits.
uint32_t Load(const uint8_t* member, uint8_t width) {
    switch (width) {
    case 1: return *member;
    case 2: {
        uint16_t narrow;
        std::memcpy(&narrow, member, sizeof narrow);
        return narrow;
    }
    case 4: {
        uint32_t word;
        std::memcpy(&word, member, sizeof word);
        return word;
    }
    default: {
        int64_t wide;
        std::memcpy(&wide, member, sizeof wide);
        return static_cast<uint32_t>(wide);
    }
    }
}

}  // namespace

bool Read(v8::Local<v8::Object> source, Table table, void* record, const char* prefix) {
    uint8_t* base = static_cast<uint8_t*>(record);
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i) {
            const std::string key = KeyOf(field, i);
            std::string message = "Index ";
            if (prefix != nullptr) message.append(prefix).append(".");
            message.append(key).append(Ending(field.kind));
            Nan::MaybeLocal<v8::Value> value = Nan::Get(source, Key(key.c_str()));
            uint8_t* member = base + field.offset + i * field.width;
            if (field.kind == Kind::Boolean || field.kind == Kind::Flag) {
                bool flag = false;
                if (!MarshalBoolean(value, message.c_str(), &flag)) return false;
                *member = flag ? 1 : 0;
            } else {
                int32_t number = 0;
                if (!MarshalInt(value, message.c_str(), &number)) return false;
                Store(member, field.width, number);
            }
        }
    }
    return true;
}

void Write(v8::Local<v8::Object> target, Table table, const void* record) {
    const uint8_t* base = static_cast<const uint8_t*>(record);
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i) {
            const std::string key = KeyOf(field, i);
            uint32_t value = Load(base + field.offset + i * field.width, field.width);
            switch (field.kind) {
            case Kind::Boolean: SetBool(target, key.c_str(), value != 0); break;
            case Kind::Flag: SetInt(target, key.c_str(), value != 0 ? 1 : 0); break;
            case Kind::Unsigned: SetUint(target, key.c_str(), value); break;
            default: SetInt(target, key.c_str(), static_cast<int32_t>(value)); break;
            }
        }
    }
}

int MatchChoice(v8::Local<v8::Value> value, Choices choices, uint32_t* out) {
    if (value.IsEmpty() || !value->IsString()) return -1;
    Nan::Utf8String text(value);
    for (size_t i = 0; i < choices.count; ++i) {
        // By length too: a string with a NUL inside must not match its prefix.
        const size_t length = std::strlen(choices.choices[i].name);
        if (static_cast<size_t>(text.length()) == length && std::memcmp(*text, choices.choices[i].name, length) == 0) {
            *out = choices.choices[i].value;
            return 1;
        }
    }
    return 0;
}

bool ReadChoice(v8::Local<v8::Object> source, const char* key, Choices choices, const char* notString,
                const char* unknown, uint32_t* out) {
    v8::Local<v8::Value> value;
    const int match = Nan::Get(source, Key(key)).ToLocal(&value) ? MatchChoice(value, choices, out) : -1;
    if (match == 1) return true;
    Nan::ThrowError(match < 0 ? notString : unknown);
    return false;
}

const char* ChoiceName(Choices choices, uint32_t value, const char* fallback) {
    for (size_t i = 0; i < choices.count; ++i)
        if (choices.choices[i].value == value) return choices.choices[i].name;
    return fallback;
}

namespace {

const Field kColor[] = {
    TOVARINE_JS_FIELD(tovarine_region_color, "red", Numeric, red),
    TOVARINE_JS_FIELD(tovarine_region_color, "green", Numeric, green),
    TOVARINE_JS_FIELD(tovarine_region_color, "blue", Numeric, blue),
    TOVARINE_JS_FIELD(tovarine_region_color, "alpha", Numeric, alpha),
};

}  // namespace

bool ReadColor(v8::Local<v8::Object> source, const char* key, tovarine_region_color* color) {
    v8::Local<v8::Value> value;
    if (!Nan::Get(source, Key(key)).ToLocal(&value) || !value->IsObject()) {
        const std::string message =
            std::string("Index ") + key + " must be an object and contain: red, blue, green, and alpha.";
        Nan::ThrowError(message.c_str());
        return false;
    }
    return Read(value.As<v8::Object>(), kColor, color, key);
}

v8::Local<v8::Object> ColorObject(const tovarine_region_color& color) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    Write(object, kColor, &color);
    return object;
}

v8::Local<v8::Array> ByteArray(const uint8_t* bytes, uint32_t count) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
    for (uint32_t i = 0; i < count; ++i) Nan::Set(array, i, Nan::New<v8::Int32>(bytes[i]));
    return array;
}

int64_t ArrayLength(v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsArray()) return -1;
    return value.As<v8::Array>()->Length();
}

bool NumberElement(v8::Local<v8::Array> array, uint32_t i, int32_t* out) {
    v8::Local<v8::Value> element;
    if (!Nan::Get(array, i).ToLocal(&element) || !element->IsNumber()) return false;
    *out = Nan::To<int32_t>(element).FromJust();
    return true;
}

}  // namespace region_fields
}  // namespace tovarine_js
