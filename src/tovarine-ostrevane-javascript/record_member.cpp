#include "record_member.h"

#include <cstring>

namespace tovarine_js {

int64_t LoadMember(const void* record, const Member& member) {
    const unsigned char* at = static_cast<const unsigned char*>(record) + member.offset;
    switch (member.width) {
        case 1: {
            uint8_t v;
            std::memcpy(&v, at, 1);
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
            return member.isSigned ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
        }
        default: {
            uint64_t v = 0;
            std::memcpy(&v, at, member.width < sizeof v ? member.width : sizeof v);
            return static_cast<int64_t>(v);
        }
    }
}

void StoreMember(void* record, const Member& member, int64_t value) {
    unsigned char* at = static_cast<unsigned char*>(record) + member.offset;
    auto store = [at](auto cut) { std::memcpy(at, &cut, sizeof cut); };
    const uint64_t bits = static_cast<uint64_t>(value);
    switch (member.width) {
        case 1: return store(static_cast<uint8_t>(bits));
        case 2: return store(static_cast<uint16_t>(bits));
        case 4: return store(static_cast<uint32_t>(bits));
        default: return store(value);
    }
}

const char* NameOf(NamedValues names, int32_t value, const char* fallback) {
    for (size_t i = 0; i < names.count; ++i)
        if (names.table[i].value == value) return names.table[i].name;
    return fallback;
}

bool ValueOf(NamedValues names, const char* text, size_t length, int32_t* out) {
    for (size_t i = 0; i < names.count; ++i) {
        if (length == std::strlen(names.table[i].name) && std::memcmp(text, names.table[i].name, length) == 0) {
            *out = names.table[i].value;
            return true;
        }
    }
    return false;
}

}  // namespace tovarine_js
