// Little-endian, unaligned field access for feature report buffers.
#pragma once

#include <cstdint>

inline uint16_t read_le16(const uint8_t* buffer, int32_t offset) {
    return static_cast<uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

// Taken as a signed 32-bit value and sign-extended.
inline int64_t read_le32(const uint8_t* buffer, int32_t offset) {
    uint32_t value = static_cast<uint32_t>(buffer[offset]) | (static_cast<uint32_t>(buffer[offset + 1]) << 8) |
                     (static_cast<uint32_t>(buffer[offset + 2]) << 16) |
                     (static_cast<uint32_t>(buffer[offset + 3]) << 24);
    return static_cast<int32_t>(value);
}

inline void write_le16(uint8_t* buffer, int32_t offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Only the low 32 bits are stored.
inline void write_le32(uint8_t* buffer, int32_t offset, uint64_t value) {
    for (int i = 0; i < 4; ++i) buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
