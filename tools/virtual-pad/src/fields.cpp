// The small engine behind every report table: a field is read from and written
// to a wire image by its offset, width and bit range, nothing else.
#include <cstring>
#include <stdexcept>

#include "virtual_pad/model.h"
#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

// A non-zero bit count reads from the single byte at the offset and ignores the width; otherwise
// up to eight bytes are joined, lowest first. With shift 3 and 5 bits, 0x29 reads as 5. The image
// must reach past the field, as nothing here knows its length.
uint64_t read_field(const uint8_t* image, const Field& field) {
    if (field.bits != 0) return (image[field.offset] >> field.shift) & ((1u << field.bits) - 1u);
    uint64_t value = 0;
    for (unsigned i = 0; i < field.width && i < 8; ++i) value |= uint64_t(image[field.offset + i]) << (8 * i);
    return value;
}

// Neighbouring bits in the byte are kept, and value bits beyond the field are dropped: shift 3
// with 5 bits gives mask 0xF8, so writing 33 stores 1.
void write_field(uint8_t* image, const Field& field, uint64_t value) {
    if (field.bits != 0) {
        const uint8_t mask = uint8_t(((1u << field.bits) - 1u) << field.shift);
        image[field.offset] = uint8_t((image[field.offset] & ~mask) | ((value << field.shift) & mask));
        return;
    }
    for (unsigned i = 0; i < field.width && i < 8; ++i) image[field.offset + i] = uint8_t(value >> (8 * i));
}

// The pointer leads into the table's own field list and lasts only as long as that does.
const Field* find_field(const ReportTable& table, const std::string& name) {
    for (const Field& field : table.fields)
        if (name == field.name) return &field;
    return nullptr;
}

std::string to_hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts both letter cases and throws on an odd length or a foreign character; empty text gives
// empty bytes.
Bytes from_hex(const std::string& text) {
    if (text.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    Bytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("not a hex digit in \"" + text + "\"");
        bytes[i] = uint8_t(high << 4 | low);
    }
    return bytes;
}

}  // namespace virtual_pad
