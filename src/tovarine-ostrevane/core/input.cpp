// Input report parsing: raw HID input reports into tovarine_input_report
// records, and the button state machine that turns extended-coordinate
// samples over button regions into button events.
//
// Every decoder reads only bytes below the minimum length of its report,
// which the dispatcher has checked against the caller's length, so no byte
// value can make the parser read past the buffer.

#include "tovarine/input.h"

#include <cstdlib>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/report_catalog.h"
#include "tovarine-debug/log.h"

namespace {

// Masks into the status byte. sample_info_from applies them, and the catalog tables derive their
// bit positions from the same two constants, so changing a mask moves both.
constexpr uint8_t status_pen_down = 0x01;
constexpr uint8_t status_data_source = 0x10;

// Wire offsets.
constexpr int coordinate_status = 1;
// Two-byte fields are little-endian. x takes bytes 2 and 3 and y bytes 4 and 5, which gives the
// plain coordinate report its minimum length of 6; the region byte at 6 raises the extended one to
// 7.
constexpr int coordinate_x = 2;
constexpr int coordinate_y = 4;
constexpr int coordinate_region = 6;
constexpr int adc_source = 1;
constexpr int adc_status = 2;
constexpr int adc_values = 3;
constexpr int card_format = 1;
constexpr int card_track_status = 2;
constexpr int card_track1 = 5;
// Each track starts where the one before it ends, so a changed track size shifts the later offsets
// and the minimum length in input_kinds along with it.
constexpr int card_track2 = card_track1 + TOVARINE_TRACK1_SIZE;
constexpr int card_track3 = card_track2 + TOVARINE_TRACK2_SIZE;
constexpr int debug_status = 2;
// Eight two-byte values fill bytes 3 to 18, so the extra value takes 19 and 20 and the extra byte
// 21.
constexpr int debug_values = 3;
constexpr int debug_extra_value = 19;
constexpr int debug_extra_byte = 21;

// The value-initialised record leaves both flags clear unless their bit is set: status 0x01 sets
// down alone, 0x11 sets both.
tovarine_sample_info sample_info_from(uint8_t status) {
    tovarine_sample_info info{};
    info.down = status & status_pen_down;
    info.data_source = status & status_data_source;
    return info;
}

// Does no bounds check. The caller's report must reach offset + 2 * count bytes and `values` must
// have room for count entries: four ADC values from offset 3 end at byte 10, just under the
// minimum of 11.
void read_values(const uint8_t* buffer, int offset, uint16_t* values, int count) {
    for (int i = 0; i < count; ++i) values[i] = read_le16(buffer, offset + 2 * i);
}

// Also fills the common part of an extended report, so it must stay within the six bytes that both
// report kinds guarantee.
void decode_coordinate(tovarine_device*, const uint8_t* buffer, tovarine_input_report* report) {
    report->coordinate.sample_info = sample_info_from(buffer[coordinate_status]);
    report->coordinate.x = read_le16(buffer, coordinate_x);
    report->coordinate.y = read_le16(buffer, coordinate_y);
}

// The region table entry `number` (1-based) when it exists and is a button.
tovarine_device_region_info* button_at(tovarine_device* device, uint8_t number) {
    // Region 0 is refused because it would index entry -1. With region_count 3, number 3 gives
    // entry 2 and number 4 gives null. A null device or table counts as having no buttons.
    if (!device || !device->regions || number == 0 || number > device->display_info.region_count) return nullptr;
    tovarine_device_region_info* entry = &device->regions[number - 1];
    return entry->type == TOVARINE_REGION_BUTTON ? entry : nullptr;
}

// The press in progress began on `button_region`; it ends with ButtonUp when
// the pen leaves every button. Should the table have been replaced by a
// shorter or empty one meanwhile, the event carries no region rather than a
// pointer outside the table.
tovarine_device_region_info* press_origin(tovarine_device* device) {
    // The caller has already found button_down set, so the device is not null here. The number was
    // stored when the press began.
    uint8_t number = device->button_region;
    // The number is checked again because the table may differ from the one the press began on.
    // Unlike button_at, the entry's type is not tested.
    if (!device->regions || number == 0 || number > device->display_info.region_count) return nullptr;
    return &device->regions[number - 1];
}

// Turns one sample into either a coordinate record or a button event, using button_down and
// button_region on the device as memory between reports. If region 2 is a button, samples there
// give DOWN, then MOVE while the pen is down, then PRESS when a sample arrives with the pen
// lifted. Sliding off to region 0 before lifting gives UP instead, carrying region 2. Both PRESS
// and UP end the press.
void decode_extended_coordinate(tovarine_device* device, const uint8_t* buffer, tovarine_input_report* report) {
    uint8_t number = buffer[coordinate_region];
    uint8_t pen_down = buffer[coordinate_status] & status_pen_down;
    uint16_t x = read_le16(buffer, coordinate_x);
    uint16_t y = read_le16(buffer, coordinate_y);
    tovarine_device_region_info* button = button_at(device, number);
    // A null device has no state to remember, so it can never be pressing. As button_at also
    // returns null for it, such input takes the coordinate branch below and the later branches may
    // use device freely.
    bool pressing = device && device->button_down;

    if (!button && !pressing) {
        report->report_id = TOVARINE_INPUT_EXTENDED_COORDINATE;
        decode_coordinate(device, buffer, report);
        // The number from the wire is passed on as it came, even when the table has no such entry
        // or the entry is not a button.
        report->coordinate.region = number;
        return;
    }
    report->button.x = x;
    report->button.y = y;
    // No button under the pen but a press in progress: the pen has left. This sample is reported
    // as UP only, not as a coordinate as well.
    if (!button) {
        report->report_id = TOVARINE_INPUT_BUTTON_UP;
        // Points into the device's region table, not to a copy, and may be null.
        report->button.region = press_origin(device);
        device->button_down = 0;
    } else if (!pressing) {
        report->report_id = TOVARINE_INPUT_BUTTON_DOWN;
        report->button.region = button;
        device->button_down = 1;
        // The number is kept rather than the entry's address, so that press_origin can test it
        // against the table in use when the press ends.
        device->button_region = number;
    } else {
        // A press that slides from one button straight onto another continues: the event names the
        // button now under the pen, while button_region keeps the one where it began.
        report->report_id = pen_down ? TOVARINE_INPUT_BUTTON_MOVE : TOVARINE_INPUT_BUTTON_PRESS;
        report->button.region = button;
        // Ends the press here, so the next sample over a button starts a new one and leaving the
        // button afterwards gives no UP.
        if (!pen_down) device->button_down = 0;
    }
}

// The source byte decides how the rest is read. For a source other than 2 or 3 only adc_source is
// stored, and the remainder stays zero from the calloc in tovarine_parse_input_report.
void decode_adc_values(tovarine_device*, const uint8_t* buffer, tovarine_input_report* report) {
    tovarine_input_adc_values& adc = report->adc;
    adc.adc_source = buffer[adc_source];
    if (adc.adc_source == 2) {
        adc.source2.sample_info = sample_info_from(buffer[adc_status]);
        read_values(buffer, adc_values, adc.source2.values, 4);
    } else if (adc.adc_source == 3) {
        adc.source3.status = buffer[adc_status];
        read_values(buffer, adc_values, adc.source3.values, 4);
    }
}

void decode_card_data(tovarine_device*, const uint8_t* buffer, tovarine_input_report* report) {
    tovarine_input_card_data& card = report->card;
    card.format = buffer[card_format];
    card.track1_status = static_cast<tovarine_cardswipe_track_status>(buffer[card_track_status]);
    card.track2_status = static_cast<tovarine_cardswipe_track_status>(buffer[card_track_status + 1]);
    card.track3_status = static_cast<tovarine_cardswipe_track_status>(buffer[card_track_status + 2]);
    // The copy length comes from the record's array but the offsets from the TOVARINE_TRACK sizes.
    // The two must agree, or the minimum length no longer covers what is read.
    std::memcpy(card.track1, buffer + card_track1, sizeof card.track1);
    std::memcpy(card.track2, buffer + card_track2, sizeof card.track2);
    std::memcpy(card.track3, buffer + card_track3, sizeof card.track3);
}

// Byte 1 of this report is neither decoded here nor listed in debug_fields.
void decode_debug_coordinate(tovarine_device*, const uint8_t* buffer, tovarine_input_report* report) {
    tovarine_input_debug_coordinate& debug = report->debug;
    debug.sample_info = sample_info_from(buffer[debug_status]);
    read_values(buffer, debug_values, debug.values, 8);
    debug.extra_value = read_le16(buffer, debug_extra_value);
    debug.extra_byte = buffer[debug_extra_byte];
}

// Ties a report ID to its length check, its error text and its decoder. The decoders share one
// signature so they can sit in this table, which is why some leave the device unnamed.
struct input_kind {
    uint8_t id;
    uint32_t minimum_length;  // every byte the decoder reads lies below it
    const char* too_small;
    void (*decode)(tovarine_device*, const uint8_t*, tovarine_input_report*);
};

// Row order matters: the catalog below picks rows by position (0 coordinate to 4 debug), so a row
// inserted in the middle would pair field tables with the wrong ID and length. Add new rows at the
// end.
constexpr input_kind input_kinds[] = {
    {TOVARINE_INPUT_COORDINATE, 6, "Buffer was too small to be an input coordinate buffer.", decode_coordinate},
    {TOVARINE_INPUT_EXTENDED_COORDINATE, 7, "Buffer was too small to be an extended input coordinate buffer.",
     decode_extended_coordinate},
    {TOVARINE_INPUT_ADC_VALUES, 11, "Buffer was too small to be an adc value buffer.", decode_adc_values},
    {TOVARINE_INPUT_CARD_DATA, card_track3 + TOVARINE_TRACK3_SIZE, "Buffer was too small to be a card swipe buffer.",
     decode_card_data},
    {TOVARINE_INPUT_DEBUG_COORDINATE, debug_extra_byte + 1, "Buffer was too small to be a debug coordinate buffer.",
     decode_debug_coordinate},
};

// The same reports as field tables, for the tools that read the traffic
// (report_catalog.h); their offsets are the decoders' own.
namespace catalog {
using namespace tovarine::protocol;
using record = tovarine_input_report;
// Counting trailing zeros turns a one-bit mask into its bit index: 0x01 gives 0 and 0x10 gives 4.
constexpr uint8_t pen_down_bit = __builtin_ctz(status_pen_down);
constexpr uint8_t data_source_bit = __builtin_ctz(status_data_source);

// Expands to two fields on the same status byte, told apart by their bit, so it must be used as a
// list item within a table.
#define TOVARINE_SAMPLE_INFO(variant, offset)                                            \
    TOVARINE_FIELD(variant.sample_info.down, offset, 1, "%hhu").packed(pen_down_bit, 1), \
        TOVARINE_FIELD(variant.sample_info.data_source, offset, 1, "%hhu").packed(data_source_bit, 1)
// Entry `index` lies two bytes per step after the start: index 3 of the ADC values is at 3 + 6 =
// 9.
#define TOVARINE_VALUE(member, offset, index) TOVARINE_FIELD(member[index], (offset) + 2 * (index), 2, "%hu")

constexpr report_field coordinate_fields[] = {
    TOVARINE_SAMPLE_INFO(coordinate, coordinate_status),
    TOVARINE_FIELD(coordinate.x, coordinate_x, 2, "%hu"),
    TOVARINE_FIELD(coordinate.y, coordinate_y, 2, "%hu"),
};
// Describes the report as it was sent. The button events that decode_extended_coordinate makes
// from the same bytes have no table of their own.
constexpr report_field extended_coordinate_fields[] = {
    TOVARINE_SAMPLE_INFO(coordinate, coordinate_status),
    TOVARINE_FIELD(coordinate.x, coordinate_x, 2, "%hu"),
    TOVARINE_FIELD(coordinate.y, coordinate_y, 2, "%hu"),
    TOVARINE_FIELD(coordinate.region, coordinate_region, 1, "%hhu"),
};
// The rest of an ADC report is read only for sources 2 and 3.
constexpr report_field adc_fields[] = {
    TOVARINE_FIELD(adc.adc_source, adc_source, 1, "%u"),
};
// Sources 2 and 3 share the same offsets but fill different members, and only source 2 has its
// status byte split into flags.
constexpr report_field adc_source2_fields[] = {
    TOVARINE_SAMPLE_INFO(adc.source2, adc_status),     TOVARINE_VALUE(adc.source2.values, adc_values, 0),
    TOVARINE_VALUE(adc.source2.values, adc_values, 1), TOVARINE_VALUE(adc.source2.values, adc_values, 2),
    TOVARINE_VALUE(adc.source2.values, adc_values, 3),
};
constexpr report_field adc_source3_fields[] = {
    TOVARINE_FIELD(adc.source3.status, adc_status, 1, "0x%02x"), TOVARINE_VALUE(adc.source3.values, adc_values, 0),
    TOVARINE_VALUE(adc.source3.values, adc_values, 1),           TOVARINE_VALUE(adc.source3.values, adc_values, 2),
    TOVARINE_VALUE(adc.source3.values, adc_values, 3),
};
constexpr report_field card_fields[] = {
    TOVARINE_FIELD(card.format, card_format, 1, "%u"),
    TOVARINE_FIELD(card.track1_status, card_track_status, 1, "%u"),
    TOVARINE_FIELD(card.track2_status, card_track_status + 1, 1, "%u"),
    TOVARINE_FIELD(card.track3_status, card_track_status + 2, 1, "%u"),
    TOVARINE_FIELD(card.track1, card_track1, TOVARINE_TRACK1_SIZE, "%s").text(),
    TOVARINE_FIELD(card.track2, card_track2, TOVARINE_TRACK2_SIZE, "%s").text(),
    TOVARINE_FIELD(card.track3, card_track3, TOVARINE_TRACK3_SIZE, "%s").text(),
};
constexpr report_field debug_fields[] = {
    TOVARINE_SAMPLE_INFO(debug, debug_status),
    TOVARINE_VALUE(debug.values, debug_values, 0),
    TOVARINE_VALUE(debug.values, debug_values, 1),
    TOVARINE_VALUE(debug.values, debug_values, 2),
    TOVARINE_VALUE(debug.values, debug_values, 3),
    TOVARINE_VALUE(debug.values, debug_values, 4),
    TOVARINE_VALUE(debug.values, debug_values, 5),
    TOVARINE_VALUE(debug.values, debug_values, 6),
    TOVARINE_VALUE(debug.values, debug_values, 7),
    TOVARINE_FIELD(debug.extra_value, debug_extra_value, 2, "%hu"),
    TOVARINE_FIELD(debug.extra_byte, debug_extra_byte, 1, "%hhu"),
};
#undef TOVARINE_SAMPLE_INFO
#undef TOVARINE_VALUE

// Each table against the length the dispatcher requires of its report.
#define TOVARINE_INPUT_LAYOUT(kind, fields, name)                                                    \
    TOVARINE_CHECK_LAYOUT(fields, input_kinds[kind].minimum_length);                                 \
    constexpr report_layout fields##_layout =                                                        \
        TOVARINE_LAYOUT(input_kinds[kind].id, input_kinds[kind].minimum_length, nullptr, 0, fields); \
    TOVARINE_CATALOG(fields##_layout, name, input)
// The first argument is the row in input_kinds, not the report ID. A table is checked against that
// row's length before its layout is built.
TOVARINE_INPUT_LAYOUT(0, coordinate_fields, "coordinate");
TOVARINE_INPUT_LAYOUT(1, extended_coordinate_fields, "extended_coordinate");
TOVARINE_INPUT_LAYOUT(2, adc_fields, "adc_values");
// The two source tables skip the macro above because they are parts of row 2 and not reports of
// their own, so their checks and layouts are written out.
TOVARINE_CHECK_LAYOUT(adc_source2_fields, input_kinds[2].minimum_length);
TOVARINE_CHECK_LAYOUT(adc_source3_fields, input_kinds[2].minimum_length);
constexpr report_layout adc_source2_layout =
    TOVARINE_LAYOUT(input_kinds[2].id, input_kinds[2].minimum_length, nullptr, 0, adc_source2_fields);
constexpr report_layout adc_source3_layout =
    TOVARINE_LAYOUT(input_kinds[2].id, input_kinds[2].minimum_length, nullptr, 0, adc_source3_fields);
// Catalogued under the same name as the main ADC table, together with the adc_source value each
// part applies to.
TOVARINE_CATALOG_PART(adc_source2_layout, "adc_values", input, adc_source, 2);
TOVARINE_CATALOG_PART(adc_source3_layout, "adc_values", input, adc_source, 3);
TOVARINE_INPUT_LAYOUT(3, card_fields, "card_data");
TOVARINE_INPUT_LAYOUT(4, debug_fields, "debug_coordinate");
#undef TOVARINE_INPUT_LAYOUT
}  // namespace catalog

const input_kind* find_kind(uint8_t id) {
    for (const input_kind& kind : input_kinds)
        if (kind.id == id) return &kind;
    // An unknown ID is left for the caller to report.
    return nullptr;
}

}  // namespace

// Returns a newly allocated record that the caller releases with tovarine_free_input_report, or
// null on failure. Parsing an extended coordinate report also advances the device's button state,
// so reports must be parsed once and in the order they arrived. The device may be null, in which
// case no button events arise.
extern "C" tovarine_input_report* tovarine_parse_input_report(tovarine_device* device, const uint8_t* buffer,
                                                              uint32_t length) {
    TOVARINE_ENTER();
    // Must come first, as the ID is read from byte 0 next.
    if (!buffer || length == 0) {
        TOVARINE_FAIL("Buffer passed into tovarine_parse_input_report was null or empty.");
        TOVARINE_RETURN(nullptr);
    }
    const input_kind* kind = find_kind(buffer[0]);
    if (!kind) {
        TOVARINE_FAIL("Unknown input report in buffer.");
        TOVARINE_RETURN(nullptr);
    }
    // A longer buffer is accepted and the surplus ignored.
    if (length < kind->minimum_length) {
        TOVARINE_FAIL("%s", kind->too_small);
        TOVARINE_RETURN(nullptr);
    }
    // Zeroed, so members that a decoder leaves alone read as zero. The checks that can refuse a
    // report all come before decoding, so a refused one leaves the button state as it was.
    auto* report = static_cast<tovarine_input_report*>(std::calloc(1, sizeof(tovarine_input_report)));
    if (!report) TOVARINE_RETURN(nullptr);
    // Set before decoding because decode_extended_coordinate may replace it with a button event's
    // ID.
    report->report_id = kind->id;
    kind->decode(device, buffer, report);
    TOVARINE_RETURN(report);
}
