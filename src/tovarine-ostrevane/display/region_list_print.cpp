// Human-readable dump of a region-list table (the region-list generation) on standard output.

#include <cstdio>

#include "tovarine-debug/log.h"
#include "tovarine/regions.h"

namespace {

void print_number(const char* label, unsigned value) { std::printf("%19s: %u\n", label, value); }

// Colours read #AARRGGBB.
void print_color(const char* label, const tovarine_region_color& color) {
    std::printf("%19s: #%02x%02x%02x%02x\n", label, color.alpha, color.red, color.green, color.blue);
}

const char* type_word(uint32_t type) {
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return "Container";
        case TOVARINE_REGION_LINE: return "Line";
        case TOVARINE_REGION_BUTTON: return "Button";
        default: return "";
    }
}

void print_region(const tovarine_device_region_info& region) {
    std::printf("   Region %u:\n", static_cast<unsigned>(region.region_number));
    std::printf("%19s: %s\n", "Type", type_word(region.type));
    print_number("Accepts Touch", region.accept_touch);
    print_number("Decode", region.decode);
    print_number("Visible", region.visible);
    print_number("In Use", region.in_use);
    print_number("Has Frame", region.has_frame);
    print_number("Reserved 1", region.reserved1);
    print_number("Reserved 2", region.reserved2);
    print_number("X1", region.x1);
    print_number("Y1", region.y1);
    print_number("X2", region.x2);
    print_number("Y2", region.y2);
    print_color("Foreground", region.color_foreground);
    print_color("Background", region.color_background);
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER: print_number("Ink Enable", region.container.ink_enable); break;
        case TOVARINE_REGION_LINE:
            print_number("Parent", region.line.parent);
            print_number("Width", region.line.width);
            break;
        case TOVARINE_REGION_BUTTON:
            print_number("Parent", region.button.parent);
            print_number("Clear on Select", region.button.clear_on_select);
            print_number("Enable", region.button.enable);
            print_number("Highlight on Select", region.button.highlight_on_select);
            // Bounded: a record filled by hand need not be terminated.
            std::printf("%19s: %.*s\n", "Caption", TOVARINE_REGION_CAPTION_SIZE, region.button.caption);
            break;
        default: break;
    }
}

}  // namespace

extern "C" void tovarine_print_regions(const tovarine_device_region_info* regions, uint32_t count) {
    TOVARINE_ENTER();
    std::puts("tovarine_device_region_info structure:");
    if (!regions) {
        std::puts("  NULL");
        TOVARINE_RETURN();
    }
    for (uint32_t i = 0; i < count; ++i) print_region(regions[i]);
    TOVARINE_RETURN();
}
