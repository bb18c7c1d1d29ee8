#include "record_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "js_object.h"
#include "marshal.h"
#include "tovarine-ostrevane/protocol/record_member.h"

namespace tovarine_js {

namespace {

// The row's i-th member.
Member MemberAt(const Field& field, unsigned i) {
    // Steps by width alone, so the members of a repeated row must lie next to each other with no
    // padding: offset 8 and width 2 put i = 3 at 14.
    return Member{field.member.offset + i * field.member.width, field.member.width, field.member.isSigned};
}

std::string KeyOf(const Field& field, unsigned i) {
    // With first 0 each i yields the same key, so a row with several members needs a non-zero
    // first. Key "reserved" with first 1 and i = 2 gives "reserved3".
    if (field.first == 0) return field.key;
    return field.key + std::to_string(field.first + i);
}

int64_t Load(const void* record, const Member& member) {
    return tovarine::protocol::load_member(record, member.offset, member.width, member.isSigned);
}

// Each way of taking the property ends in the same 64-bit number, and the store comes after the
// switch, so a rejected value leaves the record untouched.
bool Take(Nan::MaybeLocal<v8::Value> value, Taken taken, const char* message, void* record, const Member& member) {
    int64_t number = 0;
    switch (taken) {
        case Taken::Boolean: {
            bool flag = false;
            if (!MarshalBoolean(value, message, &flag)) return false;
            number = flag ? 1 : 0;
            break;
        }
        case Taken::Long:
            if (!MarshalLong(value, message, &number)) return false;
            break;
        case Taken::Int: {
            int32_t small = 0;
            if (!MarshalInt(value, message, &small)) return false;
            number = small;
            break;
        }
    }
    tovarine::protocol::store_member(record, member.offset, member.width, number);
    return true;
}

v8::Local<v8::Array> BitNames(NamedValues names, uint64_t bits, bool firstOnly) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>();
    // Counts the names written, not the bits tested, so skipped bits leave no holes in the array.
    uint32_t used = 0;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if ((bits & (uint64_t{1} << bit)) == 0) continue;
        // Passing nullptr replaces the default "UNKNOWN", which would otherwise be listed for
        // every unnamed bit. Bit 31 turns into the lowest int32_t, so a table must hold its name
        // under that negative value.
        const char* name = NameOf(names, static_cast<int32_t>(uint32_t{1} << bit), nullptr);
        if (name == nullptr) continue;
        Nan::Set(array, used++, Nan::New(name).ToLocalChecked());
        // Comes after the name check, so the result is the lowest named bit. If bits 0 and 2 are
        // set and just 4 has a name, the array holds the name of 4.
        if (firstOnly) break;
    }
    return array;
}

v8::Local<v8::Value> Show(const void* record, const Field& field, const Member& member) {
    // Text is handled before Load because its member is a run of bytes whose width need not be
    // that of a number.
    if (field.kind == Kind::Text) {
        const char* text = static_cast<const char*>(record) + member.offset;
        // The bound matters when text fills the member completely and leaves no zero byte: the
        // length is then the width.
        return Nan::New(text, static_cast<int>(strnlen(text, member.width))).ToLocalChecked();
    }
    const int64_t value = Load(record, member);
    switch (field.kind) {
        // Keeps the top bit as magnitude: 0xFFFFFFFF shows as 4294967295, where the signed return
        // at the end would give -1.
        case Kind::Unsigned: return Nan::New<v8::Uint32>(static_cast<uint32_t>(value));
        case Kind::Boolean: return Nan::New(value != 0);
        case Kind::Flag: return Nan::New<v8::Int32>(value != 0 ? 1 : 0);
        case Kind::Name: return Nan::New(NameOf(field.names, static_cast<int32_t>(value))).ToLocalChecked();
        case Kind::BitNames:
        case Kind::FirstBit: return BitNames(field.names, static_cast<uint64_t>(value), field.kind == Kind::FirstBit);
        case Kind::Bcd: {
            const uint32_t raw = static_cast<uint32_t>(value);
            // The high digit is weighted by ten: 0x25 gives 2 * 10 + 5 = 25.
            return Nan::New<v8::Int32>(static_cast<int32_t>((raw >> 4) * 10 + (raw & 0x0F)));
        }
        case Kind::Integer:
        case Kind::Number:
        case Kind::Long:
        // Text has already returned above; it is listed so that the switch names every Kind
        // without a default.
        case Kind::Text: break;
    }
    return Nan::New<v8::Int32>(static_cast<int32_t>(value));
}

}  // namespace

// Scans in table order, so when two rows share a value the earlier one wins. The pointer returned
// belongs to the table or is the fallback itself, so callers must not free it.
const char* NameOf(NamedValues names, int32_t value, const char* fallback) {
    for (size_t i = 0; i < names.count; ++i)
        if (names.table[i].value == value) return names.table[i].name;
    return fallback;
}

bool ValueOf(NamedValues names, const char* text, size_t length, int32_t* out) {
    for (size_t i = 0; i < names.count; ++i) {
        // The length test must come first: it keeps memcmp inside the table's name, and it stops a
        // shorter name from matching as a prefix. Without a match, out keeps its old value.
        if (length == std::strlen(names.table[i].name) && std::memcmp(text, names.table[i].name, length) == 0) {
            *out = names.table[i].value;
            return true;
        }
    }
    return false;
}

bool ValueOfString(v8::Local<v8::Value> value, NamedValues names, int32_t* out) {
    if (value.IsEmpty() || !value->IsString()) return false;
    // Every name is ASCII, one byte per character, so a string longer than
    // the longest name names nothing, and is not converted at all.
    size_t longest = 0;
    for (size_t i = 0; i < names.count; ++i) longest = std::max(longest, std::strlen(names.table[i].name));
    // Length counts UTF-16 units, not bytes. A short string of non-ASCII characters can pass here
    // and still be longer in UTF-8, which ValueOf then rejects by length.
    if (static_cast<size_t>(value.As<v8::String>()->Length()) > longest) return false;
    // Comparing the string's UTF-8 form byte for byte compares its characters:
    // any other character becomes bytes of 0x80 and above, which no name has.
    Nan::Utf8String text(value);
    return ValueOf(names, *text, static_cast<size_t>(text.length()), out);
}

bool ReadFields(v8::Local<v8::Object> source, FieldTable table, void* record, const char* prefix) {
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i) {
            // A setterKey is used whole, with no number appended, so in a repeated row it would
            // name the same property for each member.
            const std::string key = field.setterKey != nullptr ? field.setterKey : KeyOf(field, i);
            std::string message = "Index ";
            if (prefix != nullptr) message.append(prefix).append(".");
            message.append(key).append(field.ending);
            // Stops at the first failure, but members stored by earlier rows stay in the record,
            // so a caller must not use it after false.
            if (!Take(Nan::Get(source, Key(key.c_str())), field.taken, message.c_str(), record, MemberAt(field, i)))
                return false;
        }
    }
    return true;
}

// Keys come from KeyOf and ignore setterKey, so a row with readFrom is read under one name and
// written under another.
void WriteFields(v8::Local<v8::Object> target, FieldTable table, const void* record) {
    for (size_t row = 0; row < table.count; ++row) {
        const Field& field = table.fields[row];
        for (unsigned i = 0; i < field.count; ++i)
            SetProperty(target, KeyOf(field, i).c_str(), Show(record, field, MemberAt(field, i)));
    }
}

v8::Local<v8::Object> ConvertRecord(const void* record, FieldTable table) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    WriteFields(object, table, record);
    return object;
}

// Uses the row's base member directly; first and count play no part.
v8::Local<v8::Value> ConvertField(const void* record, const Field& field) { return Show(record, field, field.member); }

v8::Local<v8::Array> ByteArray(const uint8_t* bytes, uint32_t count) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
    for (uint32_t i = 0; i < count; ++i) Nan::Set(array, i, Nan::New<v8::Int32>(bytes[i]));
    return array;
}

int MatchChoice(v8::Local<v8::Value> value, NamedValues choices, uint32_t* out) {
    if (value.IsEmpty() || !value->IsString()) return -1;
    // The lookup works in int32_t, so a table value of -1 comes out as 4294967295.
    int32_t named = 0;
    if (!ValueOfString(value, choices, &named)) return 0;
    *out = static_cast<uint32_t>(named);
    return 1;
}

bool ReadChoice(v8::Local<v8::Object> source, const char* key, NamedValues choices, const char* notString,
                const char* unknown, uint32_t* out) {
    v8::Local<v8::Value> value;
    const int match = Nan::Get(source, Key(key)).ToLocal(&value) ? MatchChoice(value, choices, out) : -1;
    if (match == 1) return true;
    Refuse(match < 0 ? notString : unknown);
    return false;
}

// The 64-bit result has room for any 32-bit length and still leaves -1 free to mean "not an
// Array".
int64_t ArrayLength(v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsArray()) return -1;
    return value.As<v8::Array>()->Length();
}

bool NumberElement(v8::Local<v8::Array> array, uint32_t i, int32_t* out) {
    v8::Local<v8::Value> element;
    // Checking IsNumber first means the conversion below has no object to call into, so FromJust
    // has a value. Fractions are cut and large values wrap: 1.9 gives 1, 4294967295 gives -1, NaN
    // gives 0.
    if (!Nan::Get(array, i).ToLocal(&element) || !element->IsNumber()) return false;
    *out = Nan::To<int32_t>(element).FromJust();
    return true;
}

}  // namespace tovarine_js
