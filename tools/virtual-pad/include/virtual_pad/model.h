// The firmware model of one virtual pad: the state a pad keeps and the way it
// answers feature reports. It knows nothing of umockdev; the testbed calls
// get_feature()/set_feature() with the caller's buffer and answers the ioctl
// with the result. Not thread-safe by itself: Pad::with_model() locks it.
#ifndef VIRTUAL_PAD_MODEL_H
#define VIRTUAL_PAD_MODEL_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace virtual_pad {

using Bytes = std::vector<uint8_t>;

enum class Direction { Get, Set, Output };
enum class FaultOn { Get, Set, Both };

// One report as the pad received it: for a get the buffer the host passed in
// (report ID first, `length` bytes), for a set or output report the bytes sent.
struct LoggedReport {
    Direction direction = Direction::Get;
    uint8_t report_id = 0;
    Bytes bytes;
    int error = 0;  // errno the transfer failed with, 0 on success
};

struct Point {
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t region = 0;  // region number the firmware reports for the sample
};

// One field of a report's wire image. `bits` 0 means a whole little-endian
// integer of `width` bytes; otherwise `bits` bits from bit `shift` of the byte
// at `offset`. Text and Raw fields span `width` bytes.
struct Field {
    enum Kind : uint8_t { Int, Text, Raw };
    const char* name;
    uint16_t offset;
    uint16_t width;
    uint8_t shift;
    uint8_t bits;
    Kind kind;
};

struct ReportTable {
    const char* name;  // prefix of the field names: "display_info.region_count"
    uint8_t id;
    uint16_t length;  // 0: variable (region blocks)
    std::vector<Field> fields;
};

uint64_t read_field(const uint8_t* image, const Field& field);
void write_field(uint8_t* image, const Field& field, uint64_t value);
const Field* find_field(const ReportTable& table, const std::string& name);

// Tables by concern (identity.cpp, status.cpp, regions.cpp, input.cpp).
const std::vector<ReportTable>& identity_tables();
const ReportTable& status_table();
const ReportTable& region_block_table();  // one region of a region list
namespace report_id {
constexpr uint8_t kCapabilities = 0x0B, kDeviceStatus = 0x0D, kContactCountMaximum = 0x10, kPowerState = 0x15,
                  kVersion = 0x16, kCoordinateRange = 0x17, kErrorCorrectionTable = 0x1A, kSerialNumber = 0x1B,
                  kOperatingModes = 0x28, kDisplayInfo = 0x64, kCurrentRegions = 0x6E, kDefaultRegions = 0x6F,
                  kSetRegion = 0x70, kUpdateRegion = 0x71, kDeleteRegion = 0x72, kRegionCommit = 0x73,
                  kCalibrationState = 0x82;
constexpr uint8_t kCoordinate = 1, kExtendedCoordinate = 2, kAdcValues = 3, kCardData = 12, kDebugCoordinate = 254;
}  // namespace report_id

// Report declared by the descriptor.
struct DeclaredReport {
    enum Type : uint8_t { Input, Output, Feature };
    uint8_t id;
    Type type;
    uint16_t length;  // with the report ID byte
};
// Every report the pad speaks; the default descriptor declares all of them.
const std::vector<DeclaredReport>& default_reports();
Bytes build_report_descriptor(const std::vector<DeclaredReport>& reports);

// Input reports (input.cpp).
Bytes coordinate_report(bool down, bool data_source, uint16_t x, uint16_t y);
Bytes extended_coordinate_report(bool down, bool data_source, uint16_t x, uint16_t y, uint8_t region);
// The reports of a stroke: down at points[0], a move per further point, up at the last.
std::vector<Bytes> stroke_reports(const std::vector<Point>& points);
Bytes adc_report(uint8_t source, uint8_t status, const uint16_t (&values)[4]);
Bytes card_report(uint8_t format, const uint8_t (&status)[3], const std::string& track1, const std::string& track2,
                  const std::string& track3);
Bytes debug_coordinate_report(uint8_t status, const uint16_t (&values)[8], uint16_t extra_value, uint8_t extra_byte);

// What the display shows, as display chunks, regions and ink drew it:
// width x height pixels of 0xRRGGBB, row by row from the top. Blank pixels
// are white.
struct Framebuffer {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t pixel(int x, int y) const;    // white outside the display
    void put(int x, int y, uint32_t rgb);  // nothing outside the display
    Bytes bmp() const;                     // a 24-bit BMP file image of it
    Bytes png() const;                     // an 8-bit RGB PNG file image of it
};

class PadModel {
public:
    using Clock = std::chrono::steady_clock;
    // Extension points for reports this model does not know yet. A get handler
    // fills `buffer` (report ID already in byte 0) and returns the byte count or
    // -errno; a set handler returns 0 or -errno.
    using GetHandler = std::function<long(PadModel&, uint8_t* buffer, size_t length)>;
    using SetHandler = std::function<long(PadModel&, const uint8_t* buffer, size_t length)>;

    explicit PadModel(int seed = 0);

    // The transfers; return the byte count or -errno. Every call is logged.
    long get_feature(uint8_t* buffer, size_t length);
    long set_feature(const uint8_t* buffer, size_t length);
    long output_report(const uint8_t* buffer, size_t length);

    // Named access: "capabilities.display_width", "status.last_error",
    // "status.errorInfo", "error_correction_table.data" (hex), "region.3.x1",
    // "default_region.1.type", "committed_region.2.caption". Values are decimal
    // or 0x-hex integers, text for text fields, hex for raw fields.
    bool set_field(const std::string& name, const std::string& value);
    std::string get_field(const std::string& name) const;  // empty when unknown

    // The firmware's own view of an input report it sends (pen.cpp): a pen
    // sample inside a visible, in-use container with ink enabled draws the
    // pen's ink there, as the pad echoes the ink on its display.
    void pen_report(const uint8_t* report, size_t length);
    // The reports of a touch on a region, as the pad sends them when its
    // button is pressed: pen down and pen up at the region's centre, naming
    // it. `region` is its number or a button's caption; empty when the pad
    // has no such region.
    std::vector<Bytes> touch_region(const std::string& region);
    // Pen position in display pixels and whether the pen is down, as the last
    // pen sample left them.
    struct Pen {
        bool down = false;
        int x = 0, y = 0;
    } pen;

    uint8_t region_count() const;
    uint8_t caption_length() const;
    size_t region_block_size() const { return caption_length() + 29u; }
    // Region blocks (the wire layout of one region, without report ID), resized
    // to the display information's count and caption length on every access.
    std::vector<Bytes>& regions();            // working copy, report 0x6E
    std::vector<Bytes>& committed_regions();  // what a discarding commit restores
    std::vector<Bytes>& default_regions();    // report 0x6F

    // The state, open to tests and extensions.
    std::vector<DeclaredReport> declared;  // what the descriptor says (for the default descriptor)
    Bytes descriptor;
    std::map<uint8_t, Bytes> images;     // stored wire images (identity, parameters)
    std::map<uint8_t, Bytes> overrides;  // test-set get answers, win over everything
    std::map<uint8_t, int> get_faults, set_faults;
    std::map<uint8_t, GetHandler> get_handlers;
    std::map<uint8_t, SetHandler> set_handlers;
    // A set of the key makes the bits of `mask` busy for `polls` status reads,
    // as firmware that works on what it was sent.
    struct BusyAfterSet {
        uint8_t mask;
        int polls;
    };
    std::map<uint8_t, BusyAfterSet> busy_after_set;
    std::vector<LoggedReport> log;
    // Sized to display_info on every display report (display.cpp).
    Framebuffer framebuffer;

    int busy_polls[6] = {0, 0, 0, 0, 0, 0};  // per busy flag: >0 polls left, <0 for ever
    int initializing_polls = 0;              // >0 polls left, <0 for ever
    Clock::time_point initializing_until{};
    unsigned status_reads = 0;

private:
    long answer_get(uint8_t* buffer, size_t length);
    long apply_set(const uint8_t* buffer, size_t length);
    Bytes status_image();
    Bytes region_list_image(uint8_t id);
    void shape_regions(std::vector<Bytes>& table, bool defaults);
    std::vector<Bytes> regions_, committed_, defaults_;
};

}  // namespace virtual_pad

#endif
