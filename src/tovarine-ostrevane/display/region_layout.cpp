#include "display/region_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "protocol/byte_order.h"

namespace tovarine::regions {
namespace {

// One record member at a fixed place on the wire: either whole little-endian
// bytes, or a bit field of one byte.
struct wire_field {
    uint16_t offset;
    uint8_t read_bytes;   // bytes read, 1, 2 or 4
    uint8_t write_bytes;  // bytes written; the 16-bit reserved fields go out as their low byte only
    uint8_t shift;        // bit fields: first bit
    uint8_t bits;         // bit fields: width; 0 for whole bytes
    uint16_t member;      // offset of the member in its record
    uint8_t member_size;  // 1, 2 or 4
};

#define WHOLE(record, member, offset, read, write) \
    wire_field{offset, read, write, 0, 0, offsetof(record, member), sizeof(std::declval<record&>().member)}
#define BITS(record, member, offset, shift, bits) \
    wire_field{offset, 1, 1, shift, bits, offsetof(record, member), sizeof(std::declval<record&>().member)}

#define R tovarine_device_region_info
const wire_field common_fields[] = {
    WHOLE(R, region_number, 0, 1, 1),
    WHOLE(R, type, 1, 1, 1),
    BITS(R, accept_touch, 2, 0, 1),
    BITS(R, decode, 2, 1, 1),
    BITS(R, visible, 2, 2, 1),
    BITS(R, in_use, 2, 3, 1),
    BITS(R, has_frame, 2, 4, 1),
    WHOLE(R, reserved1, 3, 1, 1),
    WHOLE(R, reserved2, 4, 4, 4),
    WHOLE(R, x1, 8, 2, 2),
    WHOLE(R, x2, 10, 2, 2),
    WHOLE(R, y1, 12, 2, 2),
    WHOLE(R, y2, 14, 2, 2),
    // Colours travel red, green, blue, alpha; the record holds them reversed.
    WHOLE(R, color_foreground.red, 16, 1, 1),
    WHOLE(R, color_foreground.green, 17, 1, 1),
    WHOLE(R, color_foreground.blue, 18, 1, 1),
    WHOLE(R, color_foreground.alpha, 19, 1, 1),
    WHOLE(R, color_background.red, 20, 1, 1),
    WHOLE(R, color_background.green, 21, 1, 1),
    WHOLE(R, color_background.blue, 22, 1, 1),
    WHOLE(R, color_background.alpha, 23, 1, 1),
};

const wire_field container_fields[] = {
    BITS(R, container.ink_enable, 24, 0, 1),
    BITS(R, container.container_reserved1, 24, 1, 2),
    WHOLE(R, container.container_reserved2, 25, 1, 1),
    WHOLE(R, container.container_reserved3, 26, 2, 1),
};

const wire_field button_fields[] = {
    WHOLE(R, button.parent, 24, 1, 1),
    BITS(R, button.enable, 25, 0, 1),
    BITS(R, button.highlight_on_select, 25, 1, 1),
    BITS(R, button.clear_on_select, 25, 2, 1),
    WHOLE(R, button.button_reserved, 26, 2, 1),
};

const wire_field line_fields[] = {
    WHOLE(R, line.parent, 24, 1, 1),
    WHOLE(R, line.width, 25, 1, 1),
    WHOLE(R, line.line_reserved, 26, 2, 1),
};
#undef R

#define U tovarine_hid_feature_region_update
const wire_field update_fields[] = {
    WHOLE(U, region_number, 1, 1, 1),
    BITS(U, function_enable, 2, 0, 1),
    BITS(U, visible, 2, 1, 1),
    WHOLE(U, reserved1, 3, 1, 1),
    WHOLE(U, color_foreground.red, 4, 1, 1),
    WHOLE(U, color_foreground.green, 5, 1, 1),
    WHOLE(U, color_foreground.blue, 6, 1, 1),
    WHOLE(U, color_foreground.alpha, 7, 1, 1),
    WHOLE(U, reserved2, 8, 4, 4),
};
#undef U
#undef WHOLE
#undef BITS

uint32_t load_member(const void* record, const wire_field& field) {
    const uint8_t* at = static_cast<const uint8_t*>(record) + field.member;
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    switch (field.member_size) {
        case 1: std::memcpy(&v8, at, 1); return v8;
        case 2: std::memcpy(&v16, at, 2); return v16;
        default: std::memcpy(&v32, at, 4); return v32;
    }
}

void store_member(void* record, const wire_field& field, uint32_t value) {
    uint8_t* at = static_cast<uint8_t*>(record) + field.member;
    uint8_t v8 = static_cast<uint8_t>(value);
    uint16_t v16 = static_cast<uint16_t>(value);
    switch (field.member_size) {
        case 1: std::memcpy(at, &v8, 1); break;
        case 2: std::memcpy(at, &v16, 2); break;
        default: std::memcpy(at, &value, 4); break;
    }
}

template <size_t N>
void decode(const wire_field (&fields)[N], const uint8_t* wire, void* record) {
    for (const wire_field& field : fields) {
        uint32_t value;
        if (field.bits) {
            value = (wire[field.offset] >> field.shift) & ((1u << field.bits) - 1);
        } else if (field.read_bytes == 4) {
            value = static_cast<uint32_t>(read_le32(wire, field.offset));
        } else if (field.read_bytes == 2) {
            value = read_le16(wire, field.offset);
        } else {
            value = wire[field.offset];
        }
        store_member(record, field, value);
    }
}

// The wire is zero-filled beforehand, so bit fields can be ORed in.
template <size_t N>
void encode(const wire_field (&fields)[N], const void* record, uint8_t* wire) {
    for (const wire_field& field : fields) {
        uint32_t value = load_member(record, field);
        if (field.bits) {
            wire[field.offset] |= static_cast<uint8_t>((value & ((1u << field.bits) - 1)) << field.shift);
        } else if (field.write_bytes == 4) {
            write_le32(wire, field.offset, value);
        } else if (field.write_bytes == 2) {
            write_le16(wire, field.offset, static_cast<uint16_t>(value));
        } else {
            wire[field.offset] = static_cast<uint8_t>(value);
        }
    }
}

void decode_block(const uint8_t* block, uint32_t caption_length, tovarine_device_region_info& region) {
    decode(common_fields, block, &region);
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER: decode(container_fields, block, &region); break;
        case TOVARINE_REGION_LINE: decode(line_fields, block, &region); break;
        case TOVARINE_REGION_BUTTON: {
            decode(button_fields, block, &region);
            // The record holds 100 bytes of text; the zeroed tail is the terminator.
            size_t text = std::min<size_t>(caption_length, TOVARINE_REGION_CAPTION_MAX);
            std::memcpy(region.button.caption, block + caption_offset, text);
            break;
        }
        default: break;
    }
}

}  // namespace

size_t list_report_size(uint32_t count, uint32_t caption_length) {
    size_t block = static_cast<size_t>(caption_length) + block_fixed_size;
    if (count != 0 && block > (SIZE_MAX - 1) / count) return SIZE_MAX;
    return 1 + block * count;
}

uint32_t parse_list(const uint8_t* buffer, size_t length, tovarine_device_region_info* regions, uint32_t count,
                    uint32_t caption_length) {
    if (count != 0) std::memset(regions, 0, sizeof(*regions) * count);
    size_t block = static_cast<size_t>(caption_length) + block_fixed_size;
    size_t position = 1;
    uint32_t decoded = 0;
    while (decoded < count && position <= length && length - position >= block) {
        decode_block(buffer + position, caption_length, regions[decoded]);
        position += block;
        ++decoded;
    }
    return decoded;
}

void encode_block(const tovarine_device_region_info& region, uint32_t caption_length, uint8_t* block) {
    encode(common_fields, &region, block);
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER: encode(container_fields, &region, block); break;
        case TOVARINE_REGION_LINE: encode(line_fields, &region, block); break;
        case TOVARINE_REGION_BUTTON: {
            encode(button_fields, &region, block);
            // The text and its terminator, never more than the pad's C bytes: a
            // caption of exactly C bytes goes out unterminated, and the zeroed
            // spare byte after the field ends it.
            size_t text = strnlen(region.button.caption, TOVARINE_REGION_CAPTION_MAX);
            std::memcpy(block + caption_offset, region.button.caption, std::min<size_t>(text, caption_length));
            break;
        }
        default: break;
    }
}

void encode_update(const tovarine_hid_feature_region_update& update, uint8_t* report) {
    report[0] = TOVARINE_REPORT_UPDATE_REGION;
    encode(update_fields, &update, report);
}

}  // namespace tovarine::regions
