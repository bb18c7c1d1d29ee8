// The region reports a host sends, built from the wire tables: the region
// list's write (0x70), update (0x71) and delete (0x72), the per-region write
// (0x98), a screen (0xA2), and a display chunk (0x67). Captions are 20 bytes,
// as on the default pad.
#ifndef TESTS_VIRTUAL_PAD_REGION_REPORTS_H
#define TESTS_VIRTUAL_PAD_REGION_REPORTS_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "virtual_pad/virtual_pad.h"

namespace vp_test {

using virtual_pad::Bytes;

struct RegionSpec {
    uint8_t number, type, flags;  // flags: 0x04 visible, 0x08 in use, 0x10 frame
    uint16_t x1, x2, y1, y2;
    uint32_t foreground;
    uint8_t specific24, specific25;  // container: ink enable; button: parent, enable
    const char* caption;
    uint32_t background = 0;
    uint8_t background_alpha = 0;
};

inline void put_le16(Bytes& report, size_t at, uint16_t value) {
    report[at] = uint8_t(value);
    report[at + 1] = uint8_t(value >> 8);
}

inline void put_rgba(Bytes& report, size_t at, uint32_t rgb, uint8_t alpha) {
    report[at] = uint8_t(rgb >> 16);
    report[at + 1] = uint8_t(rgb >> 8);
    report[at + 2] = uint8_t(rgb);
    report[at + 3] = alpha;
}

// The set-region report 0x70: the region-list block from byte 1 on.
inline Bytes set_region(const RegionSpec& r) {
    Bytes report(50, 0);
    report[0] = 0x70;
    report[1] = r.number;
    report[2] = r.type;
    report[3] = r.flags;
    const uint16_t corners[4] = {r.x1, r.x2, r.y1, r.y2};
    for (size_t i = 0; i < 4; ++i) put_le16(report, 9 + 2 * i, corners[i]);
    put_rgba(report, 17, r.foreground, 0xff);
    put_rgba(report, 21, r.background, r.background_alpha);
    report[25] = r.specific24;
    report[26] = r.specific25;
    if (r.caption) std::copy(r.caption, r.caption + strlen(r.caption), report.begin() + 29);
    return report;
}

// The update-region report 0x71: enable, visible and the foreground colour.
inline Bytes update_region(uint8_t number, bool enable, bool visible, uint32_t foreground) {
    Bytes report(12, 0);
    report[0] = 0x71;
    report[1] = number;
    report[2] = uint8_t((enable ? 0x01 : 0) | (visible ? 0x02 : 0));
    put_rgba(report, 4, foreground, 0xff);
    return report;
}

// The per-region report 0x98 of the same region: no visible or in-use flag,
// the frame at bit 2 of byte 3.
inline Bytes set_device_region(const RegionSpec& r) {
    Bytes report(54, 0);
    report[0] = 0x98;
    report[1] = r.number;
    report[2] = r.type;
    report[3] = uint8_t((r.flags & 0x01) | (r.flags & 0x10 ? 0x04 : 0));
    const uint16_t corners[4] = {r.x1, r.x2, r.y1, r.y2};
    for (size_t i = 0; i < 4; ++i) put_le16(report, 13 + 2 * i, corners[i]);
    put_rgba(report, 21, r.foreground, 0xff);
    put_rgba(report, 25, r.background, r.background_alpha);
    report[29] = r.specific25;  // button flags: enable
    if (r.caption) std::copy(r.caption, r.caption + strlen(r.caption), report.begin() + 33);
    return report;
}

// The screen report 0xA2 of screen `number` listing `regions`.
inline Bytes set_screen(uint8_t number, const std::vector<uint8_t>& regions) {
    Bytes report(80, 0);
    report[0] = 0xA2;
    report[1] = number;
    report[19] = uint8_t(regions.size());
    std::copy(regions.begin(), regions.end(), report.begin() + 20);
    return report;
}

// A display chunk 0x67 at depth 1 whose every pixel is dark.
inline Bytes dark_chunk(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    Bytes report(2049, 0);
    report[0] = 0x67;
    const uint16_t fields[4] = {x, y, width, height};
    for (size_t i = 0; i < 4; ++i) {
        report[1 + 2 * i] = uint8_t(fields[i] >> 8);
        report[2 + 2 * i] = uint8_t(fields[i]);
    }
    report[9] = 1;
    std::fill(report.begin() + 10, report.begin() + 10 + (size_t(width) * height + 7) / 8, 0xff);
    return report;
}

}  // namespace vp_test

#endif
