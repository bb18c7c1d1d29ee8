// What the firmware does with the pen beyond reporting it: it draws the ink
// of a container region whose ink is enabled as the pen moves over it, and a
// touch of a button region is what the pad reports as a press of it.
//
// Pen samples come in the digitizer's coordinate range (the capabilities'
// coordinate_xmin .. xmax, ymin .. ymax); regions and ink are in display
// pixels. Ink is a one-pixel line from sample to sample in the container's
// foreground colour, drawn only inside visible, in-use, ink-enabled
// containers of the working region list and never over a visible button.
#include <algorithm>
#include <cstdlib>

#include "model_internal.h"
#include "region_display.h"

namespace virtual_pad {

namespace {

using region_type::kButton;
using region_type::kContainer;
using region_type::kNone;
constexpr uint8_t kPenDown = 0x01;
constexpr size_t kStatusByte = 1, kXByte = 2, kYByte = 4;

bool ink_enabled(const Bytes& block) {
    return read_field(block.data(), *find_field(region_block_table(), "ink_enable"));
}

// One axis of the digitizer's range mapped onto `pixels` display pixels.
struct Axis {
    long min, max, pixels;
    long span() const { return max > min ? max - min + 1 : 0; }
    int to_pixel(long value) const {
        if (!span() || pixels <= 0) return int(value);
        return int(std::clamp((value - min) * pixels / span(), 0L, pixels - 1));
    }
    // The digitizer value at the middle of pixel `pixel`.
    long from_pixel(long pixel) const {
        if (!span() || pixels <= 0) return pixel;
        return min + (2 * pixel + 1) * span() / (2 * pixels);
    }
};

long number(const PadModel& model, const char* field) {
    const std::string value = model.get_field(field);
    return value.empty() ? 0 : std::strtol(value.c_str(), nullptr, 10);
}

Axis x_axis(const PadModel& model) {
    return {number(model, "capabilities.coordinate_xmin"), number(model, "capabilities.coordinate_xmax"),
            number(model, "display_info.width")};
}
Axis y_axis(const PadModel& model) {
    return {number(model, "capabilities.coordinate_ymin"), number(model, "capabilities.coordinate_ymax"),
            number(model, "display_info.height")};
}

// The ink colour at (x, y), or false when no ink goes there.
bool ink_at(const std::vector<Bytes>& regions, int x, int y, uint32_t& rgb) {
    bool inked = false;
    for (const Bytes& block : regions) {
        const RegionLook look = list_region_look(block);
        if (!look.shown || !look.rect.contains(x, y)) continue;
        if (look.type == kButton) return false;
        if (look.type == kContainer && ink_enabled(block)) {
            // The later region of two overlapping ones is the one on top.
            rgb = look.foreground;
            inked = true;
        }
    }
    return inked;
}

void draw_ink(PadModel& model, int x0, int y0, int x1, int y1) {
    const std::vector<Bytes>& regions = model.regions();
    Framebuffer& fb = shaped_framebuffer(model);
    // Bresenham: every pixel of the line from (x0, y0) to (x1, y1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int error = dx + dy;;) {
        uint32_t rgb;
        if (x0 >= 0 && y0 >= 0 && x0 < fb.width && y0 < fb.height && ink_at(regions, x0, y0, rgb)) fb.put(x0, y0, rgb);
        if (x0 == x1 && y0 == y1) break;
        const int twice = 2 * error;
        if (twice >= dy) error += dy, x0 += sx;
        if (twice <= dx) error += dx, y0 += sy;
    }
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

void PadModel::pen_report(const uint8_t* report, size_t length) {
    const bool coordinate = length >= 6 && report[0] == report_id::kCoordinate;
    const bool extended = length >= 7 && report[0] == report_id::kExtendedCoordinate;
    if (!coordinate && !extended) return;
    if (!(report[kStatusByte] & kPenDown)) {
        pen.down = false;
        return;
    }
    const int x = x_axis(*this).to_pixel(le16(report + kXByte)), y = y_axis(*this).to_pixel(le16(report + kYByte));
    if (pen.down)
        draw_ink(*this, pen.x, pen.y, x, y);
    else
        draw_ink(*this, x, y, x, y);
    pen = {true, x, y};
}

std::vector<Bytes> PadModel::touch_region(const std::string& region) {
    const std::vector<Bytes>& table = regions();
    const Bytes* found = nullptr;
    uint64_t wanted = 0;
    if (parse_integer(region, wanted)) {
        if (wanted >= 1 && wanted <= table.size() && list_region_look(table[wanted - 1]).type != kNone)
            found = &table[wanted - 1];
    } else {
        for (const Bytes& block : table) {
            const RegionLook look = list_region_look(block);
            if (look.type == kButton && look.caption == region) {
                found = &block;
                break;
            }
        }
    }
    if (!found) return {};
    const Rect rect = list_region_look(*found).rect;
    const uint16_t x = uint16_t(x_axis(*this).from_pixel((rect.x1 + rect.x2) / 2));
    const uint16_t y = uint16_t(y_axis(*this).from_pixel((rect.y1 + rect.y2) / 2));
    const uint8_t number = uint8_t(found - table.data() + 1);
    return {extended_coordinate_report(true, false, x, y, number),
            extended_coordinate_report(false, false, x, y, number)};
}

}  // namespace virtual_pad
