/*
 * Reads and writes single record members through an offset, a width and a signedness, and converts
 * them to and from JavaScript values. TakeMember checks a property and passes the number to
 * StoreMember; in the other direction a caller feeds the result of LoadMember to ShowNumber.
 * Numbers travel between these steps as int64_t, so each width shares one path. The name table
 * lookups stand apart from the members and touch no record.
 */
#include "record_member.h"

#include <algorithm>
#include <cstring>

#include "marshal.h"

namespace tovarine_js {

// Copies with memcpy rather than through a typed pointer, so the member's address needs no
// particular alignment.
int64_t LoadMember(const void* record, const Member& member) {
    const unsigned char* at = static_cast<const unsigned char*>(record) + member.offset;
    switch (member.width) {
        case 1: {
            uint8_t v;
            std::memcpy(&v, at, 1);
            // The byte 0xFF becomes -1 when signed and 255 when not.
            return member.isSigned ? static_cast<int8_t>(v) : v;
        }
        case 2: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return member.isSigned ? static_cast<int16_t>(v) : v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            // The cast to int64_t is essential: without it both branches would share the type
            // uint32_t, and a signed -1 would come back as 4294967295.
            return member.isSigned ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
        }
        default: {
            uint64_t v = 0;
            // Takes every width other than 1, 2 and 4, at most eight bytes. The zeroed v supplies
            // the bytes a narrower member lacks, and isSigned is not consulted.
            std::memcpy(&v, at, member.width < sizeof v ? member.width : sizeof v);
            return static_cast<int64_t>(v);
        }
    }
}

void StoreMember(void* record, const Member& member, int64_t value) {
    unsigned char* at = static_cast<unsigned char*>(record) + member.offset;
    // The type of cut sets how many bytes are written, so the casts in the cases below do the
    // narrowing. Storing 300 in a one-byte member leaves 300 - 256 = 44.
    auto store = [at](auto cut) { std::memcpy(at, &cut, sizeof cut); };
    const uint64_t bits = static_cast<uint64_t>(value);
    switch (member.width) {
        case 1: return store(static_cast<uint8_t>(bits));
        case 2: return store(static_cast<uint16_t>(bits));
        case 4: return store(static_cast<uint32_t>(bits));
        // Writes eight bytes whatever the width says, so a member that lands here must be eight
        // bytes wide.
        default: return store(value);
    }
}

v8::Local<v8::Value> ShowNumber(int64_t value, Shown shown) {
    switch (shown) {
        case Shown::Unsigned: return Nan::New<v8::Uint32>(static_cast<uint32_t>(value));
        // Tests all 64 bits, so a value with just bit 32 set is true although Integer would show
        // it as 0.
        case Shown::Boolean: return Nan::New(value != 0);
        case Shown::Flag: return Nan::New<v8::Int32>(value != 0 ? 1 : 0);
        case Shown::Integer: break;
    }
    return Nan::New<v8::Int32>(static_cast<int32_t>(value));
}

bool TakeMember(Nan::MaybeLocal<v8::Value> value, Taken taken, const char* message, void* record,
                const Member& member) {
    switch (taken) {
        case Taken::Boolean: {
            bool flag = false;
            if (!MarshalBoolean(value, message, &flag)) return false;
            StoreMember(record, member, flag ? 1 : 0);
            return true;
        }
        case Taken::Long: {
            int64_t number = 0;
            if (!MarshalLong(value, message, &number)) return false;
            StoreMember(record, member, number);
            return true;
        }
        case Taken::Int: break;
    }
    int32_t number = 0;
    if (!MarshalInt(value, message, &number)) return false;
    // Widening keeps the sign, so -1 fills an eight-byte member with ones and reads back as -1.
    StoreMember(record, member, number);
    return true;
}

v8::Local<v8::Array> ByteArray(const uint8_t* bytes, uint32_t count) {
    v8::Local<v8::Array> array = Nan::New<v8::Array>(count);
    for (uint32_t i = 0; i < count; ++i) Nan::Set(array, i, Nan::New<v8::Int32>(bytes[i]));
    return array;
}

const char* NameOf(NamedValues names, int32_t value, const char* fallback) {
    // Table order decides between rows that share a value.
    for (size_t i = 0; i < names.count; ++i)
        if (names.table[i].value == value) return names.table[i].name;
    return fallback;
}

bool ValueOf(NamedValues names, const char* text, size_t length, int32_t* out) {
    for (size_t i = 0; i < names.count; ++i) {
        // Equal lengths are required before memcmp, which keeps the comparison within both
        // buffers.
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
    // An empty table leaves longest at 0, so any non-empty string is refused on the next line.
    for (size_t i = 0; i < names.count; ++i) longest = std::max(longest, std::strlen(names.table[i].name));
    if (static_cast<size_t>(value.As<v8::String>()->Length()) > longest) return false;
    // Comparing the string's UTF-8 form byte for byte compares its characters:
    // any other character becomes bytes of 0x80 and above, which no name has.
    Nan::Utf8String text(value);
    return ValueOf(names, *text, static_cast<size_t>(text.length()), out);
}

}  // namespace tovarine_js
