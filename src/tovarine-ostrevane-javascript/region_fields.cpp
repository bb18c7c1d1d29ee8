/*
 * Converts region records to and from JavaScript objects by walking a table of rows. Read and
 * Write both expand a row with KeyOf and MemberAt, then leave the bytes to TakeMember, LoadMember
 * and ShowNumber. The row's kind settles the error text, the marshalling and the JavaScript type.
 * Colours are a nested use of the same two functions with a table of their own, and choices map
 * strings to numbers through named tables.
 */
#include "region_fields.h"

#include <cstring>
#include <string>

#include "js_object.h"

namespace tovarine_js {
namespace region_fields {

namespace {

// Numeric and Number share the default, since they differ just in the wording that Ending gives
// them.
Shown ShownAs(Kind kind) {
    switch (kind) {
    case Kind::Boolean: return Shown::Boolean;
    case Kind::Flag: return Shown::Flag;
    case Kind::Unsigned: return Shown::Unsigned;
    default: return Shown::Integer;
    }
}

std::string KeyOf(const Field& field, unsigned i) {
    // A first of 0 gives the plain key whatever i is, so repeated rows start at 1 or more: first 1
    // with i = 13 gives "reserved14".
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

// The row's i-th member.
Member MemberAt(const Field& field, unsigned i) {
    // Assumes that consecutive members have no padding between them, since the width is also the
    // stride.
    return Member{field.member.offset + i * field.member.width, field.member.width, field.member.isSigned};
}

}  // namespace

bool Read(v8::Local<v8::Object> source, Table table, void* record, const char* prefix) {
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i) {
            const std::string key = KeyOf(field, i);
            std::string message = "Index ";
            if (prefix != nullptr) message.append(prefix).append(".");
            // The message is completed before the value is examined because TakeMember throws it
            // as given. Prefix "color" and key "red" make "Index color.red must be set and
            // numeric."
            message.append(key).append(Ending(field.kind));
            Nan::MaybeLocal<v8::Value> value = Nan::Get(source, Key(key.c_str()));
            // A 64-bit member holds the value sign-extended, as the library
            // keeps 32-bit wire values there.
            const bool flag = field.kind == Kind::Boolean || field.kind == Kind::Flag;
            // Unsigned is taken as an int like the numeric kinds. A false return leaves the rows
            // already read in the record.
            if (!TakeMember(value, flag ? Taken::Boolean : Taken::Int, message.c_str(), record, MemberAt(field, i)))
                return false;
        }
    }
    return true;
}

void Write(v8::Local<v8::Object> target, Table table, const void* record) {
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i) {
            const std::string key = KeyOf(field, i);
            // A 64-bit member gives its low 32 bits.
            const uint32_t value = static_cast<uint32_t>(LoadMember(record, MemberAt(field, i)));
            // The value arrives here as a non-negative 32-bit number, and ShowNumber restores the
            // sign for Integer: a stored -1 passes as 4294967295 and shows as -1. Boolean and Flag
            // therefore look at the low 32 bits alone.
            SetProperty(target, key.c_str(), ShowNumber(value, ShownAs(field.kind)));
        }
    }
}

int MatchChoice(v8::Local<v8::Value> value, NamedValues choices, uint32_t* out) {
    // Tested apart from ValueOfString, which returns false both for a non-string and for an
    // unknown name; the caller needs to tell them apart.
    if (value.IsEmpty() || !value->IsString()) return -1;
    int32_t named = 0;
    if (!ValueOfString(value, choices, &named)) return 0;
    *out = static_cast<uint32_t>(named);
    return 1;
}

bool ReadChoice(v8::Local<v8::Object> source, const char* key, NamedValues choices, const char* notString,
                const char* unknown, uint32_t* out) {
    v8::Local<v8::Value> value;
    // A property that cannot be read is reported like one that is not a string.
    const int match = Nan::Get(source, Key(key)).ToLocal(&value) ? MatchChoice(value, choices, out) : -1;
    if (match == 1) return true;
    Nan::ThrowError(match < 0 ? notString : unknown);
    return false;
}

const char* ChoiceName(NamedValues choices, uint32_t value, const char* fallback) {
    // Undoes the cast in MatchChoice, so a negative table value stored as uint32_t finds its name
    // again.
    return NameOf(choices, static_cast<int32_t>(value), fallback);
}

namespace {

// Serves both directions, so the order here sets which missing channel is reported first and the
// key order of the result.
const Field kColor[] = {
    TOVARINE_JS_FIELD(tovarine_region_color, "red", Numeric, red),
    TOVARINE_JS_FIELD(tovarine_region_color, "green", Numeric, green),
    TOVARINE_JS_FIELD(tovarine_region_color, "blue", Numeric, blue),
    TOVARINE_JS_FIELD(tovarine_region_color, "alpha", Numeric, alpha),
};

}  // namespace

bool ReadColor(v8::Local<v8::Object> source, const char* key, tovarine_region_color* color) {
    v8::Local<v8::Value> value;
    // The type is checked before the cast to Object below. An Array also passes IsObject, and is
    // then judged by its "red" property in Read.
    if (!Nan::Get(source, Key(key)).ToLocal(&value) || !value->IsObject()) {
        const std::string message =
            std::string("Index ") + key + " must be an object and contain: red, blue, green, and alpha.";
        Nan::ThrowError(message.c_str());
        return false;
    }
    // Passing key as the prefix makes an error name the nested property, not just the channel.
    return Read(value.As<v8::Object>(), kColor, color, key);
}

v8::Local<v8::Object> ColorObject(const tovarine_region_color& color) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    Write(object, kColor, &color);
    return object;
}

int64_t ArrayLength(v8::Local<v8::Value> value) {
    // The emptiness test must come first, because an empty handle cannot be dereferenced.
    if (value.IsEmpty() || !value->IsArray()) return -1;
    return value.As<v8::Array>()->Length();
}

bool NumberElement(v8::Local<v8::Array> array, uint32_t i, int32_t* out) {
    v8::Local<v8::Value> element;
    // A hole in the array reads as undefined and so returns false. Numbers are converted by the
    // JavaScript 32-bit rule: -1.5 gives -1 and 4294967296 gives 0.
    if (!Nan::Get(array, i).ToLocal(&element) || !element->IsNumber()) return false;
    *out = Nan::To<int32_t>(element).FromJust();
    return true;
}

}  // namespace region_fields
}  // namespace tovarine_js
