// How the firmware shows a region on its display (region_display.cpp), for
// both generations of region reports, and what the pen code needs of a
// region of the working list.
#ifndef VIRTUAL_PAD_REGION_DISPLAY_H
#define VIRTUAL_PAD_REGION_DISPLAY_H

#include <string>

#include "virtual_pad/model.h"

namespace virtual_pad {

namespace region_type {
constexpr uint8_t kContainer = 0, kButton = 1, kLine = 2, kNone = 255;
}

struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // corners, both inside
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// A region as the display shows it.
struct RegionLook {
    uint8_t type = region_type::kNone;
    bool shown = false;  // on the display at all
    bool frame = false;
    Rect rect;
    uint32_t foreground = 0, background = 0;  // 0xRRGGBB
    uint8_t foreground_alpha = 0, background_alpha = 0;
    std::string caption;  // a button's text; empty when it shows none
};

// A block of the region list (report 0x6E layout): shown when visible, in
// use and of a type other than 255.
RegionLook list_region_look(const Bytes& block);
// A per-region report (0x98 layout), which has no visible flag: `on_screen`
// says whether the active screen lists it.
RegionLook device_region_look(const Bytes& report, bool on_screen);

// Draws a shown region over what is there.
void draw_region(Framebuffer& fb, const RegionLook& look);
// What a write changed: the place of a region that is no longer shown goes
// blank (white); a region shown now is drawn. A region that stays shown is
// drawn again where it is now, and what its old place showed stays.
void show_region_change(Framebuffer& fb, const RegionLook& before, const RegionLook& after);

}  // namespace virtual_pad

#endif
