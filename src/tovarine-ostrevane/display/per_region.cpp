// Device regions, the per-region generation: the region index, reading and
// writing one region through the per-region report, deleting one, reading
// them all, and the screen/region information that gives their count.
//
// The per-region report is C + 34 bytes. Its fixed part (bytes 0 to 34) is
// described as tables for the report engine, one for the fields every region
// has and one per region type, all with the report's own offsets; only the
// caption, whose length is the pad's, is copied by hand.

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/device_internal.h"
#include "display/screens_wire.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace {

using tovarine::protocol::decode_fields;
using tovarine::protocol::decode_report;
using tovarine::protocol::encode_fields;
using tovarine::protocol::encode_report;
using tovarine::protocol::field_table;
using tovarine::protocol::report_field;
using tovarine::protocol::report_layout;
using namespace tovarine::screens;

// Bytes 0 to 34: everything but a caption. The buttons' resource numbers
// (33 and 34) are the last fixed bytes.
constexpr uint16_t fixed_length = 35;
constexpr uint16_t caption_offset = 33;
// The longest per-region report: a caption length of 255.
constexpr size_t max_length = 255 + TOVARINE_DEVICE_REGION_FIXED_LENGTH;

namespace region_wire {
using record = tovarine_hid_feature_region;
constexpr report_field common[] = {
    TOVARINE_FIELD(region_number, 1, 1, nullptr),
    TOVARINE_FIELD(type, 2, 1, nullptr),
    TOVARINE_FIELD(accept_touch, 3, 1, nullptr).packed(0, 1).flag(),
    TOVARINE_FIELD(decode, 3, 1, nullptr).packed(1, 1).flag(),
    TOVARINE_FIELD(has_frame, 3, 1, nullptr).packed(2, 1).flag(),
    TOVARINE_FIELD(output_to_host, 3, 1, nullptr).packed(6, 1).flag(),
    TOVARINE_FIELD(reserved1, 4, 1, nullptr),
    TOVARINE_FIELD(reserved2, 5, 1, nullptr),
    TOVARINE_FIELD(reserved3, 6, 1, nullptr),
    TOVARINE_FIELD(reserved4, 7, 1, nullptr),
    TOVARINE_FIELD(reserved5, 8, 1, nullptr),
    TOVARINE_FIELD(reserved6, 9, 1, nullptr),
    TOVARINE_FIELD(reserved7, 10, 1, nullptr),
    TOVARINE_FIELD(reserved8, 11, 1, nullptr),
    TOVARINE_FIELD(reserved9, 12, 1, nullptr),
    TOVARINE_FIELD(x1, 13, 2, nullptr),
    TOVARINE_FIELD(x2, 15, 2, nullptr),
    TOVARINE_FIELD(y1, 17, 2, nullptr),
    TOVARINE_FIELD(y2, 19, 2, nullptr),
    // Colours travel red, green, blue, alpha; the record holds them reversed.
    TOVARINE_FIELD(color_foreground.red, 21, 1, nullptr),
    TOVARINE_FIELD(color_foreground.green, 22, 1, nullptr),
    TOVARINE_FIELD(color_foreground.blue, 23, 1, nullptr),
    TOVARINE_FIELD(color_foreground.alpha, 24, 1, nullptr),
    TOVARINE_FIELD(color_background.red, 25, 1, nullptr),
    TOVARINE_FIELD(color_background.green, 26, 1, nullptr),
    TOVARINE_FIELD(color_background.blue, 27, 1, nullptr),
    TOVARINE_FIELD(color_background.alpha, 28, 1, nullptr),
};
constexpr report_field container[] = {
    TOVARINE_FIELD(container.ink_enable, 29, 1, nullptr),
    TOVARINE_FIELD(container.ink_width, 30, 1, nullptr),
    TOVARINE_FIELD(container.container_reserved1, 31, 1, nullptr),
    TOVARINE_FIELD(container.container_reserved2, 32, 1, nullptr),
};
constexpr report_field line[] = {
    TOVARINE_FIELD(line.line_reserved1, 29, 1, nullptr),
    TOVARINE_FIELD(line.width, 30, 1, nullptr),
    TOVARINE_FIELD(line.line_reserved2, 31, 1, nullptr),
    TOVARINE_FIELD(line.line_reserved3, 32, 1, nullptr),
};
constexpr report_field button[] = {
    TOVARINE_FIELD(button.enable, 29, 1, nullptr).packed(0, 1).flag(),
    TOVARINE_FIELD(button.highlight_on_select, 29, 1, nullptr).packed(1, 1).flag(),
    TOVARINE_FIELD(button.clear_on_select, 29, 1, nullptr).packed(2, 1).flag(),
    TOVARINE_FIELD(button.confirm_on_select, 29, 1, nullptr).packed(3, 1).flag(),
    TOVARINE_FIELD(button.use_resource, 29, 1, nullptr).packed(4, 1).flag(),
    TOVARINE_FIELD(button.button_reserved1, 30, 1, nullptr),
    TOVARINE_FIELD(button.button_reserved2, 31, 1, nullptr),
    TOVARINE_FIELD(button.button_reserved3, 32, 1, nullptr),
};
// Only a button that shows resources carries these in place of a caption.
constexpr report_field button_resources[] = {
    TOVARINE_FIELD(button.resource_normal, 33, 1, nullptr),
    TOVARINE_FIELD(button.resource_selected, 34, 1, nullptr),
};
// Justifications share a byte, horizontal in the low nibble.
constexpr report_field graphic[] = {
    TOVARINE_FIELD(graphic.graphic_reserved1, 29, 1, nullptr),
    TOVARINE_FIELD(graphic.graphic_resource, 30, 1, nullptr),
    TOVARINE_FIELD(graphic.horizontal_justification, 31, 1, nullptr).packed(0, 4),
    TOVARINE_FIELD(graphic.vertical_justification, 31, 1, nullptr).packed(4, 4),
    TOVARINE_FIELD(graphic.graphic_reserved2, 32, 1, nullptr),
};
constexpr report_field text[] = {
    TOVARINE_FIELD(text.text_reserved1, 29, 1, nullptr),
    TOVARINE_FIELD(text.text_resource, 30, 1, nullptr),
    TOVARINE_FIELD(text.font_number, 31, 1, nullptr),
    TOVARINE_FIELD(text.horizontal_justification, 32, 1, nullptr).packed(0, 4),
    TOVARINE_FIELD(text.vertical_justification, 32, 1, nullptr).packed(4, 4),
};
TOVARINE_CHECK_LAYOUT(common, fixed_length);
TOVARINE_CHECK_LAYOUT(container, fixed_length);
TOVARINE_CHECK_LAYOUT(line, fixed_length);
TOVARINE_CHECK_LAYOUT(button, fixed_length);
TOVARINE_CHECK_LAYOUT(button_resources, fixed_length);
TOVARINE_CHECK_LAYOUT(graphic, fixed_length);
TOVARINE_CHECK_LAYOUT(text, fixed_length);

#define REGION_PART(fields) TOVARINE_LAYOUT(TOVARINE_REPORT_DEVICE_REGION, fixed_length, nullptr, 0, fields)
constexpr report_layout common_part = REGION_PART(common);
constexpr report_layout container_part = REGION_PART(container);
constexpr report_layout line_part = REGION_PART(line);
constexpr report_layout button_part = REGION_PART(button);
constexpr report_layout button_resources_part = REGION_PART(button_resources);
constexpr report_layout graphic_part = REGION_PART(graphic);
constexpr report_layout text_part = REGION_PART(text);
#undef REGION_PART
// Byte 2 is the region's type.
TOVARINE_CATALOG(common_part, "device_region", get_set);
TOVARINE_CATALOG_PART(container_part, "device_region", get_set, 2, TOVARINE_REGION_CONTAINER);
TOVARINE_CATALOG_PART(line_part, "device_region", get_set, 2, TOVARINE_REGION_LINE);
TOVARINE_CATALOG_PART(button_part, "device_region", get_set, 2, TOVARINE_REGION_BUTTON);
TOVARINE_CATALOG_PART(graphic_part, "device_region", get_set, 2, TOVARINE_REGION_GRAPHIC);
TOVARINE_CATALOG_PART(text_part, "device_region", get_set, 2, TOVARINE_REGION_TEXT);
}  // namespace region_wire

// The table of a type's part, or null for types that have none.
const field_table* specific_part(uint32_t type) {
    static constexpr field_table container(region_wire::container), line(region_wire::line),
        button(region_wire::button), graphic(region_wire::graphic), text(region_wire::text);
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return &container;
        case TOVARINE_REGION_LINE: return &line;
        case TOVARINE_REGION_BUTTON: return &button;
        case TOVARINE_REGION_GRAPHIC: return &graphic;
        case TOVARINE_REGION_TEXT: return &text;
        default: return nullptr;
    }
}

// `wire` holds a whole report of C + 34 bytes; `region` is zeroed.
void decode_region(const uint8_t* wire, uint32_t caption_length, tovarine_hid_feature_region& region) {
    decode_report(region_wire::common_part, wire, &region);
    const field_table* part = specific_part(region.type);
    if (!part) return;
    decode_fields(*part, wire, 0, &region);
    if (region.type != TOVARINE_REGION_BUTTON) return;
    if (region.button.use_resource) {
        decode_fields(region_wire::button_resources, wire, 0, &region);
    } else {
        // The record holds 100 bytes of text; its zeroed tail ends it.
        const size_t room = std::min<size_t>(caption_length, TOVARINE_REGION_CAPTION_MAX);
        std::memcpy(region.button.caption, wire + caption_offset,
                    strnlen(reinterpret_cast<const char*>(wire + caption_offset), room));
    }
}

// `wire` has room for max(C + 34, 35) bytes. The common part zero-fills the
// fixed bytes; the type's part and the caption go in after it.
void encode_region(const tovarine_hid_feature_region& region, uint32_t caption_length, uint8_t* wire) {
    encode_report(region_wire::common_part, &region, wire);
    const field_table* part = specific_part(region.type);
    if (!part) return;
    encode_fields(*part, &region, wire, 0);
    if (region.type != TOVARINE_REGION_BUTTON) return;
    if (region.button.use_resource) {
        encode_fields(region_wire::button_resources, &region, wire, 0);
    } else {
        // At most C bytes: a caption of exactly C goes out unterminated.
        const size_t text = strnlen(region.button.caption, TOVARINE_REGION_CAPTION_MAX);
        std::memcpy(wire + caption_offset, region.button.caption, std::min<size_t>(text, caption_length));
    }
}

uint32_t report_length(const tovarine_device* device) {
    return device->display_info.max_caption_length + TOVARINE_DEVICE_REGION_FIXED_LENGTH;
}

// Leaves `region` zero on failure, the reason in the last error.
void read_region(tovarine_device* device, tovarine_hid_feature_region* region) {
    std::memset(region, 0, sizeof *region);
    uint8_t wire[max_length] = {TOVARINE_REPORT_DEVICE_REGION};
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_REGIONS)) return;
    if (tovarine_hid_get_feature_report(device, wire, report_length(device)) != 1) return;
    decode_region(wire, device->display_info.max_caption_length, *region);
}

bool has_region_cache(tovarine_device* device) {
    tovarine::exclusion_guard exclusion(device);
    return device->regions != nullptr;
}

namespace screen_region_info {
using record = tovarine_hid_feature_screen_region_info;
constexpr report_field fields[] = {
    TOVARINE_FIELD(screen_count, 1, 1, nullptr),       TOVARINE_FIELD(region_count, 2, 1, nullptr),
    TOVARINE_FIELD(regions_per_screen, 3, 1, nullptr), TOVARINE_FIELD(resource_count, 4, 1, nullptr),
    TOVARINE_FIELD(caption_length, 5, 1, nullptr),     TOVARINE_FIELD(text_region_length, 6, 1, nullptr),
    TOVARINE_FIELD(text_width, 7, 1, nullptr),         TOVARINE_FIELD(text_height, 8, 1, nullptr),
    TOVARINE_FIELD(reserved1, 9, 1, nullptr),          TOVARINE_FIELD(reserved2, 10, 1, nullptr),
    TOVARINE_FIELD(reserved3, 11, 1, nullptr),         TOVARINE_FIELD(reserved4, 12, 1, nullptr),
    TOVARINE_FIELD(reserved5, 13, 1, nullptr),         TOVARINE_FIELD(reserved6, 14, 1, nullptr),
    TOVARINE_FIELD(reserved7, 15, 1, nullptr),         TOVARINE_FIELD(reserved8, 16, 1, nullptr),
    TOVARINE_FIELD(reserved9, 17, 1, nullptr),         TOVARINE_FIELD(reserved10, 18, 1, nullptr),
    TOVARINE_FIELD(reserved11, 19, 1, nullptr),        TOVARINE_FIELD(reserved12, 20, 1, nullptr),
    TOVARINE_FIELD(reserved13, 21, 1, nullptr),        TOVARINE_FIELD(reserved14, 22, 1, nullptr),
    TOVARINE_FIELD(reserved15, 23, 1, nullptr),        TOVARINE_FIELD(reserved16, 24, 1, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_SCREEN_REGION_INFO_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_SCREEN_REGION_INFO, TOVARINE_SCREEN_REGION_INFO_LENGTH, nullptr, 0, fields);
}  // namespace screen_region_info
TOVARINE_CATALOG(screen_region_info::layout, "screen_region_info", get);

}  // namespace

extern "C" {

TOVARINE_DEFINE_REPORT_QUIET_REF(tovarine_get_screen_region_info_ref, tovarine_hid_feature_screen_region_info,
                                 screen_region_info::layout)
TOVARINE_DEFINE_REPORT_GET_VIA_REF(tovarine_get_screen_region_info, tovarine_hid_feature_screen_region_info,
                                   tovarine_get_screen_region_info_ref)

int32_t tovarine_get_region_idx(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(read_byte_report(device, TOVARINE_REPORT_REGION_INDEX, no_interlock));
}

int tovarine_set_region_idx(tovarine_device* device, uint8_t index) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte_report(device, TOVARINE_REPORT_REGION_INDEX, index, no_interlock));
}

void tovarine_get_region_ref(tovarine_device* device, tovarine_hid_feature_region* region) {
    TOVARINE_ENTER();
    if (region) read_region(device, region);
    TOVARINE_RETURN();
}

tovarine_hid_feature_region tovarine_get_region(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_region region;
    read_region(device, &region);
    TOVARINE_RETURN(region);
}

int tovarine_set_region_contents(tovarine_device* device, const tovarine_hid_feature_region* region) {
    TOVARINE_ENTER();
    // It replaces the whole region table, which a running dispatch may point into.
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    // The region number is the pad's to check.
    const uint32_t length = report_length(device);
    uint8_t wire[max_length];
    std::memset(wire, 0, sizeof wire);
    encode_region(*region, device->display_info.max_caption_length, wire);
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_REGIONS)) TOVARINE_RETURN(0);
    if (tovarine_hid_set_feature_report(device, wire, length) != 1) TOVARINE_RETURN(0);
    // The region list now describes the new region: read it again. A failed
    // read leaves no cache, which its users test for.
    if (has_region_cache(device)) tovarine_replace_region_cache(device, tovarine_get_regions(device));
    TOVARINE_RETURN(1);
}

int tovarine_delete_device_region(tovarine_device* device, uint8_t region_number) {
    TOVARINE_ENTER();
    // Bounded by the display information's count, as the region list is.
    if (region_number == 0 || region_number > device->display_info.region_count) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Region number out of bounds.");
        TOVARINE_RETURN(0);
    }
    TOVARINE_RETURN(
        send_byte_report(device, TOVARINE_REPORT_DELETE_DEVICE_REGION, region_number, TOVARINE_INTERLOCK_RESOURCES));
}

tovarine_hid_feature_region* tovarine_get_device_regions(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_screen_region_info info;
    tovarine_get_screen_region_info_ref(device, &info);
    if (info.report_id == 0) TOVARINE_RETURN(nullptr);
    const uint32_t count = info.region_count;
    auto* regions =
        static_cast<tovarine_hid_feature_region*>(std::calloc(count ? count : 1, sizeof(tovarine_hid_feature_region)));
    if (!regions) TOVARINE_RETURN(nullptr);
    // Each read moves the pad's index on: set it once, then read in a row.
    if (!send_byte_report(device, TOVARINE_REPORT_REGION_INDEX, 1, no_interlock)) {
        TOVARINE_LOG(TOVARINE_LEVEL_WARNING, "Problem setting region index: %s\n", tovarine_get_last_error());
        std::free(regions);
        TOVARINE_RETURN(nullptr);
    }
    for (uint32_t i = 0; i < count; ++i) {
        read_region(device, &regions[i]);
        if (regions[i].report_id != TOVARINE_REPORT_DEVICE_REGION) {
            std::free(regions);
            TOVARINE_RETURN(nullptr);
        }
    }
    TOVARINE_RETURN(regions);
}

void tovarine_free_device_regions(tovarine_hid_feature_region* regions) {
    TOVARINE_ENTER();
    std::free(regions);
    TOVARINE_RETURN();
}

}  // extern "C"
