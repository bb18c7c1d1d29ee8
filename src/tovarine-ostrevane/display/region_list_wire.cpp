#include "display/region_list_wire.h"

#include <algorithm>
#include <cstring>

#include "protocol/report_table.h"

namespace tovarine::regions {
namespace {

using protocol::report_field;

// Offsets within a block, which starts at byte 1 of the set-region report
// and at 1 + i * (C + 29) of a region-list report. Bit fields send only
// their own bits.
namespace block {
using record = tovarine_device_region_info;
constexpr report_field common[] = {
    TOVARINE_FIELD(region_number, 0, 1, nullptr),
    TOVARINE_FIELD(type, 1, 1, nullptr),
    TOVARINE_FIELD(accept_touch, 2, 1, nullptr).packed(0, 1).masked(),
    TOVARINE_FIELD(decode, 2, 1, nullptr).packed(1, 1).masked(),
    TOVARINE_FIELD(visible, 2, 1, nullptr).packed(2, 1).masked(),
    TOVARINE_FIELD(in_use, 2, 1, nullptr).packed(3, 1).masked(),
    TOVARINE_FIELD(has_frame, 2, 1, nullptr).packed(4, 1).masked(),
    TOVARINE_FIELD(reserved1, 3, 1, nullptr),
    TOVARINE_FIELD(reserved2, 4, 4, nullptr),
    TOVARINE_FIELD(x1, 8, 2, nullptr),
    TOVARINE_FIELD(x2, 10, 2, nullptr),
    TOVARINE_FIELD(y1, 12, 2, nullptr),
    TOVARINE_FIELD(y2, 14, 2, nullptr),
    // Colours travel red, green, blue, alpha; the record holds them reversed.
    TOVARINE_FIELD(color_foreground.red, 16, 1, nullptr),
    TOVARINE_FIELD(color_foreground.green, 17, 1, nullptr),
    TOVARINE_FIELD(color_foreground.blue, 18, 1, nullptr),
    TOVARINE_FIELD(color_foreground.alpha, 19, 1, nullptr),
    TOVARINE_FIELD(color_background.red, 20, 1, nullptr),
    TOVARINE_FIELD(color_background.green, 21, 1, nullptr),
    TOVARINE_FIELD(color_background.blue, 22, 1, nullptr),
    TOVARINE_FIELD(color_background.alpha, 23, 1, nullptr),
};
// The 16-bit reserved fields are read whole and go out as their low byte only.
constexpr report_field container[] = {
    TOVARINE_FIELD(container.ink_enable, 24, 1, nullptr).packed(0, 1).masked(),
    TOVARINE_FIELD(container.container_reserved1, 24, 1, nullptr).packed(1, 2).masked(),
    TOVARINE_FIELD(container.container_reserved2, 25, 1, nullptr),
    TOVARINE_FIELD(container.container_reserved3, 26, 2, nullptr).written_as(1),
};
constexpr report_field button[] = {
    TOVARINE_FIELD(button.parent, 24, 1, nullptr),
    TOVARINE_FIELD(button.enable, 25, 1, nullptr).packed(0, 1).masked(),
    TOVARINE_FIELD(button.highlight_on_select, 25, 1, nullptr).packed(1, 1).masked(),
    TOVARINE_FIELD(button.clear_on_select, 25, 1, nullptr).packed(2, 1).masked(),
    TOVARINE_FIELD(button.button_reserved, 26, 2, nullptr).written_as(1),
};
constexpr report_field line[] = {
    TOVARINE_FIELD(line.parent, 24, 1, nullptr),
    TOVARINE_FIELD(line.width, 25, 1, nullptr),
    TOVARINE_FIELD(line.line_reserved, 26, 2, nullptr).written_as(1),
};
// Everything before the caption.
TOVARINE_CHECK_LAYOUT(common, caption_offset);
TOVARINE_CHECK_LAYOUT(container, caption_offset);
TOVARINE_CHECK_LAYOUT(button, caption_offset);
TOVARINE_CHECK_LAYOUT(line, caption_offset);
}  // namespace block

namespace update {
using record = tovarine_hid_feature_region_update;
constexpr report_field fields[] = {
    TOVARINE_FIELD(region_number, 1, 1, nullptr),
    TOVARINE_FIELD(function_enable, 2, 1, nullptr).packed(0, 1).masked(),
    TOVARINE_FIELD(visible, 2, 1, nullptr).packed(1, 1).masked(),
    TOVARINE_FIELD(reserved1, 3, 1, nullptr),
    TOVARINE_FIELD(color_foreground.red, 4, 1, nullptr),
    TOVARINE_FIELD(color_foreground.green, 5, 1, nullptr),
    TOVARINE_FIELD(color_foreground.blue, 6, 1, nullptr),
    TOVARINE_FIELD(color_foreground.alpha, 7, 1, nullptr),
    TOVARINE_FIELD(reserved2, 8, 4, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, update_region_size);
constexpr protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_UPDATE_REGION, update_region_size, nullptr, 0, fields);
}  // namespace update

// The table of a type's part, or null for types that have none.
const protocol::field_table* type_part(uint32_t type) {
    static constexpr protocol::field_table container(block::container), button(block::button), line(block::line);
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return &container;
        case TOVARINE_REGION_LINE: return &line;
        case TOVARINE_REGION_BUTTON: return &button;
        default: return nullptr;
    }
}

// `position` is where the block starts in `report`.
void decode_block(const uint8_t* report, size_t position, uint32_t caption_length,
                  tovarine_device_region_info& region) {
    protocol::decode_fields(block::common, report, position, &region);
    const protocol::field_table* part = type_part(region.type);
    if (!part) return;
    protocol::decode_fields(*part, report, position, &region);
    if (region.type != TOVARINE_REGION_BUTTON) return;
    // The record holds 100 bytes of text; the zeroed tail is the terminator.
    size_t text = std::min<size_t>(caption_length, TOVARINE_REGION_CAPTION_MAX);
    std::memcpy(region.button.caption, report + position + caption_offset, text);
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
        decode_block(buffer, position, caption_length, regions[decoded]);
        position += block;
        ++decoded;
    }
    return decoded;
}

void encode_block(const tovarine_device_region_info& region, uint32_t caption_length, uint8_t* block) {
    protocol::encode_fields(block::common, &region, block, 0);
    const protocol::field_table* part = type_part(region.type);
    if (!part) return;
    protocol::encode_fields(*part, &region, block, 0);
    if (region.type != TOVARINE_REGION_BUTTON) return;
    // The text and its terminator, never more than the pad's C bytes: a
    // caption of exactly C bytes goes out unterminated, and the zeroed
    // spare byte after the field ends it.
    size_t text = strnlen(region.button.caption, TOVARINE_REGION_CAPTION_MAX);
    std::memcpy(block + caption_offset, region.button.caption, std::min<size_t>(text, caption_length));
}

void encode_update(const tovarine_hid_feature_region_update& update, uint8_t* report) {
    protocol::encode_report(update::layout, &update, report);
}

}  // namespace tovarine::regions
