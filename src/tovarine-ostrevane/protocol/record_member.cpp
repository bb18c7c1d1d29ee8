/*
 * Copies one integer between a record and an int64_t, given its byte offset and size. Sizes 1, 2
 * and 4 pass through an unsigned type of that width, so storing a loaded value again leaves the
 * bytes unchanged.
 */
#include "protocol/record_member.h"

#include <cstring>

namespace tovarine::protocol {

// Records are host-endian and naturally aligned only as a whole, so members
// go through memcpy at their own size.
int64_t load_member(const void* record, size_t offset, size_t size, bool is_signed) {
    const uint8_t* at = static_cast<const uint8_t*>(record) + offset;
    switch (size) {
        case 1: {
            uint8_t v;
            std::memcpy(&v, at, 1);
            // The byte 0xFF becomes -1 when signed and 255 otherwise.
            return is_signed ? static_cast<int8_t>(v) : v;
        }
        case 2: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return is_signed ? static_cast<int16_t>(v) : v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return is_signed ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
        }
        default: {
            // Zeroed first, as a size below eight fills only part of it; is_signed has no effect
            // here.
            uint64_t v = 0;
            std::memcpy(&v, at, size < sizeof v ? size : sizeof v);
            return static_cast<int64_t>(v);
        }
    }
}

void store_member(void* record, size_t offset, size_t size, int64_t value) {
    uint8_t* at = static_cast<uint8_t*>(record) + offset;
    // The argument's type sets how many bytes are written: 300 stored at size 1 leaves 44.
    auto store = [at](auto cut) { std::memcpy(at, &cut, sizeof cut); };
    const uint64_t bits = static_cast<uint64_t>(value);
    switch (size) {
        case 1: return store(static_cast<uint8_t>(bits));
        case 2: return store(static_cast<uint16_t>(bits));
        case 4: return store(static_cast<uint32_t>(bits));
        default: std::memcpy(at, &bits, size < sizeof bits ? size : sizeof bits); return;
    }
}

}  // namespace tovarine::protocol
