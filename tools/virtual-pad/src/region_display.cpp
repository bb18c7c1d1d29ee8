// The firmware draws a region when it is written: its background colour over
// its rectangle, a one-pixel frame in its foreground colour when it has one,
// and a button's caption centred in the rectangle in the foreground colour,
// in the firmware's own caption font. A line is its rectangle in the
// foreground colour. Graphic and text regions show their background and
// frame; the resources they name are not rendered.
//
// Colours are composed by their alpha: 255 is the colour itself, 0 leaves
// the display's white (for the background) or what is under it (frame,
// caption, line).
#include "region_display.h"

#include <algorithm>
#include <cstring>

#include "caption_font.h"

namespace virtual_pad {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A block of the region list: byte 1 type, 2 flags, 8-15 corners, 16-23
// the colours, 28 on the caption.
constexpr size_t kListType = 1, kListFlags = 2, kListCorners = 8, kListForeground = 16, kListCaption = 28;
constexpr uint8_t kListVisibleBit = 0x04, kListInUseBit = 0x08, kListFrameBit = 0x10;
// Per-region report 0x98: byte 2 type, 3 flags, 13-20 corners, 21-28 the
// colours, 29 the button flags, 33 on the caption.
constexpr size_t kDeviceType = 2, kDeviceFlags = 3, kDeviceCorners = 13, kDeviceForeground = 21,
                 kDeviceButtonFlags = 29, kDeviceCaption = 33;
constexpr uint8_t kDeviceFrameBit = 0x04, kUseResourceBit = 0x10;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Both generations: x1, x2, y1, y2 little-endian, then foreground and
// background as red, green, blue, alpha.
void read_rect_and_colours(const uint8_t* corners, const uint8_t* colours, RegionLook& look) {
    look.rect = {le16(corners), le16(corners + 4), le16(corners + 2), le16(corners + 6)};
    look.foreground = uint32_t(colours[0] << 16 | colours[1] << 8 | colours[2]);
    look.foreground_alpha = colours[3];
    look.background = uint32_t(colours[4] << 16 | colours[5] << 8 | colours[6]);
    look.background_alpha = colours[7];
}

// Text of at most `limit` bytes from `offset`, up to its first NUL.
std::string text_at(const Bytes& bytes, size_t offset, size_t limit) {
    if (offset >= bytes.size()) return {};
    const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(text, strnlen(text, std::min(limit, bytes.size() - offset)));
}

uint32_t compose(uint32_t under, uint32_t colour, uint8_t alpha) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t u = under >> shift & 0xFF, c = colour >> shift & 0xFF;
        out |= (c * alpha + u * (255u - alpha) + 127) / 255 << shift;
    }
    return out;
}

void paint(Framebuffer& fb, int x, int y, uint32_t colour, uint8_t alpha) {
    fb.put(x, y, compose(fb.pixel(x, y), colour, alpha));
}

// The part of `r` on the display (corners come from the host, up to 65535).
Rect on_display(const Framebuffer& fb, const Rect& r) {
    return {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, fb.width - 1), std::min(r.y2, fb.height - 1)};
}

// `colour` composed over `under`, or over what is there when `under` is
// kUnder, across the rectangle.
constexpr uint32_t kUnder = 0xFFFFFFFF;
void fill(Framebuffer& fb, const Rect& rect, uint32_t colour, uint8_t alpha, uint32_t under) {
    const Rect r = on_display(fb, rect);
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x)
            fb.put(x, y, compose(under == kUnder ? fb.pixel(x, y) : under, colour, alpha));
}

// Each edge only where it lies on the display.
void draw_frame(Framebuffer& fb, const RegionLook& look) {
    const Rect& r = look.rect;
    const Rect shown = on_display(fb, r);
    const auto row = [&](int y) {
        if (y < shown.y1 || y > shown.y2) return;
        for (int x = shown.x1; x <= shown.x2; ++x) paint(fb, x, y, look.foreground, look.foreground_alpha);
    };
    const auto column = [&](int x) {
        if (x < shown.x1 || x > shown.x2) return;
        for (int y = std::max(shown.y1, r.y1 + 1); y <= std::min(shown.y2, r.y2 - 1); ++y)
            paint(fb, x, y, look.foreground, look.foreground_alpha);
    };
    row(r.y1);
    if (r.y2 != r.y1) row(r.y2);
    column(r.x1);
    if (r.x2 != r.x1) column(r.x2);
}

// Centred on the letters' rows; what falls outside the rectangle is cut.
void draw_caption(Framebuffer& fb, const RegionLook& look) {
    const Rect& r = look.rect;
    const int width = int(look.caption.size()) * kGlyphAdvance - (kGlyphAdvance - kGlyphWidth);
    const int left = r.x1 + (r.x2 - r.x1 + 1 - width) / 2, top = r.y1 + (r.y2 - r.y1 + 1 - kGlyphLetterRows) / 2;
    for (size_t i = 0; i < look.caption.size(); ++i) {
        const uint8_t code = uint8_t(look.caption[i]);
        for (int row = 0; row < kGlyphRows; ++row)
            for (int column = 0; column < kGlyphWidth; ++column) {
                const int x = left + int(i) * kGlyphAdvance + column, y = top + row;
                if (glyph_ink(code, column, row) && r.contains(x, y))
                    paint(fb, x, y, look.foreground, look.foreground_alpha);
            }
    }
}

}  // namespace

RegionLook list_region_look(const Bytes& block) {
    RegionLook look;
    if (block.size() < kListCaption) return look;
    look.type = block[kListType];
    look.shown =
        look.type != region_type::kNone && (block[kListFlags] & kListVisibleBit) && (block[kListFlags] & kListInUseBit);
    look.frame = block[kListFlags] & kListFrameBit;
    read_rect_and_colours(block.data() + kListCorners, block.data() + kListForeground, look);
    if (look.type == region_type::kButton) look.caption = text_at(block, kListCaption, block.size());
    return look;
}

RegionLook device_region_look(const Bytes& report, bool on_screen) {
    RegionLook look;
    if (report.size() < kDeviceCaption) return look;
    look.type = report[kDeviceType];
    look.shown = on_screen && look.type != region_type::kNone;
    look.frame = report[kDeviceFlags] & kDeviceFrameBit;
    read_rect_and_colours(report.data() + kDeviceCorners, report.data() + kDeviceForeground, look);
    if (look.type == region_type::kButton && !(report[kDeviceButtonFlags] & kUseResourceBit))
        look.caption = text_at(report, kDeviceCaption, report.size());
    return look;
}

void draw_region(Framebuffer& fb, const RegionLook& look) {
    if (!look.shown) return;
    if (look.type == region_type::kLine) return fill(fb, look.rect, look.foreground, look.foreground_alpha, kUnder);
    fill(fb, look.rect, look.background, look.background_alpha, kWhite);
    if (look.frame) draw_frame(fb, look);
    if (!look.caption.empty()) draw_caption(fb, look);
}

void show_region_change(Framebuffer& fb, const RegionLook& before, const RegionLook& after) {
    if (before.shown && !after.shown) fill(fb, before.rect, kWhite, 255, kWhite);
    draw_region(fb, after);
}

}  // namespace virtual_pad
