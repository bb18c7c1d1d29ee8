// Input reports as the pad's firmware sends them: pen samples, button-region
// samples, card swipes, ADC and debug samples. Laid out by small field tables.
#include <algorithm>
#include <cstring>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {
// The two bits do not overlap, so status_byte can OR them: pen down from the data source gives
// 0x11.
constexpr uint8_t kPenDown = 0x01, kDataSource = 0x10;

// Each entry gives a name, an offset and a width. Byte 0 is the report ID, so fields start at
// offset 1, and y, at 4 and 2 bytes wide, ends at the table's length of 6.
const ReportTable& coordinate_table() {
    static const ReportTable table = {
        "coordinate", report_id::kCoordinate, 6, {VP_INT("status", 1, 1), VP_INT("x", 2, 2), VP_INT("y", 4, 2)}};
    return table;
}
// Keeps the offsets of the plain coordinate report and adds the region in byte 6, which makes the
// length 7.
const ReportTable& extended_table() {
    static const ReportTable table = {
        "extended_coordinate",
        report_id::kExtendedCoordinate,
        7,
        {VP_INT("status", 1, 1), VP_INT("x", 2, 2), VP_INT("y", 4, 2), VP_INT("region", 6, 1)}};
    return table;
}
const ReportTable& adc_table() {
    static const ReportTable table = {"adc",
                                      report_id::kAdcValues,
                                      11,
                                      {VP_INT("source", 1, 1), VP_INT("status", 2, 1), VP_INT("value0", 3, 2),
                                       VP_INT("value1", 5, 2), VP_INT("value2", 7, 2), VP_INT("value3", 9, 2)}};
    return table;
}
// The track fields lie end to end: 5 + 79 = 84, 84 + 40 = 124 and 124 + 107 = 231, the report's
// length. A changed width moves each offset after it and the length too.
const ReportTable& card_table() {
    static const ReportTable table = {
        "card",
        report_id::kCardData,
        231,
        {VP_INT("format", 1, 1), VP_INT("track1_status", 2, 1), VP_INT("track2_status", 3, 1),
         VP_INT("track3_status", 4, 1), VP_TEXT("track1", 5, 79), VP_TEXT("track2", 84, 40),
         VP_TEXT("track3", 124, 107)}};
    return table;
}
// No field names byte 1, so it keeps the zero that blank() gives it. The last field is byte 21,
// hence the length of 22.
const ReportTable& debug_table() {
    static const ReportTable table = {
        "debug_coordinate",
        report_id::kDebugCoordinate,
        22,
        {VP_INT("status", 2, 1), VP_INT("value0", 3, 2), VP_INT("value1", 5, 2), VP_INT("value2", 7, 2),
         VP_INT("value3", 9, 2), VP_INT("value4", 11, 2), VP_INT("value5", 13, 2), VP_INT("value6", 15, 2),
         VP_INT("value7", 17, 2), VP_INT("extra_value", 19, 2), VP_INT("extra_byte", 21, 1)}};
    return table;
}

// Zero-fills the whole report, so a field nobody puts and the unused tail of a text both read as
// zero. The table's length must be at least 1 to hold the ID.
Bytes blank(const ReportTable& table) {
    Bytes report(table.length, 0);
    report[0] = table.id;
    return report;
}
// The name has to be one of this table's own, because the result of the lookup is dereferenced
// directly. Renaming a field in a table means renaming it in the builders below.
void put(Bytes& report, const ReportTable& table, const char* name, uint64_t value) {
    write_field(report.data(), *find_field(table, name), value);
}
// Cuts a text that is longer than its field: 50 characters for track2 leave the first 40. A
// shorter one is followed by the zeros from blank(), while one that fills the field has no
// terminator.
void put_text(Bytes& report, const ReportTable& table, const char* name, const std::string& text) {
    const Field& field = *find_field(table, name);
    std::memcpy(report.data() + field.offset, text.data(), std::min<size_t>(text.size(), field.width));
}
uint8_t status_byte(bool down, bool data_source) {
    return uint8_t((down ? kPenDown : 0) | (data_source ? kDataSource : 0));
}
}  // namespace

Bytes coordinate_report(bool down, bool data_source, uint16_t x, uint16_t y) {
    const ReportTable& table = coordinate_table();
    Bytes report = blank(table);
    put(report, table, "status", status_byte(down, data_source));
    put(report, table, "x", x);
    put(report, table, "y", y);
    return report;
}

Bytes extended_coordinate_report(bool down, bool data_source, uint16_t x, uint16_t y, uint8_t region) {
    const ReportTable& table = extended_table();
    Bytes report = blank(table);
    put(report, table, "status", status_byte(down, data_source));
    put(report, table, "x", x);
    put(report, table, "y", y);
    put(report, table, "region", region);
    return report;
}

// Gives one pen-down report per point and then a pen-up at the last position, so 3 points make 4
// reports. An empty stroke makes none, not even the pen-up.
std::vector<Bytes> stroke_reports(const std::vector<Point>& points) {
    std::vector<Bytes> reports;
    for (const Point& point : points)
        reports.push_back(extended_coordinate_report(true, false, point.x, point.y, point.region));
    // back() needs a point to return, so the closing report depends on this test.
    if (!points.empty()) {
        const Point& last = points.back();
        reports.push_back(extended_coordinate_report(false, false, last.x, last.y, last.region));
    }
    return reports;
}

// Taking the array by reference fixes its length at four in the type, which the loop over the
// names relies on.
Bytes adc_report(uint8_t source, uint8_t status, const uint16_t (&values)[4]) {
    const ReportTable& table = adc_table();
    static const char* const names[] = {"value0", "value1", "value2", "value3"};
    Bytes report = blank(table);
    put(report, table, "source", source);
    put(report, table, "status", status);
    for (int i = 0; i < 4; ++i) put(report, table, names[i], values[i]);
    return report;
}

// Status and text are independent: a track's text is written whatever its status says. status[0]
// belongs to track 1, status[2] to track 3.
Bytes card_report(uint8_t format, const uint8_t (&status)[3], const std::string& track1, const std::string& track2,
                  const std::string& track3) {
    const ReportTable& table = card_table();
    Bytes report = blank(table);
    put(report, table, "format", format);
    put(report, table, "track1_status", status[0]);
    put(report, table, "track2_status", status[1]);
    put(report, table, "track3_status", status[2]);
    put_text(report, table, "track1", track1);
    put_text(report, table, "track2", track2);
    put_text(report, table, "track3", track3);
    return report;
}

Bytes debug_coordinate_report(uint8_t status, const uint16_t (&values)[8], uint16_t extra_value, uint8_t extra_byte) {
    const ReportTable& table = debug_table();
    static const char* const names[] = {"value0", "value1", "value2", "value3", "value4", "value5", "value6", "value7"};
    Bytes report = blank(table);
    put(report, table, "status", status);
    // names and values run in parallel, so the order of the names decides which offset each value
    // lands in.
    for (int i = 0; i < 8; ++i) put(report, table, names[i], values[i]);
    put(report, table, "extra_value", extra_value);
    put(report, table, "extra_byte", extra_byte);
    return report;
}

}  // namespace virtual_pad
