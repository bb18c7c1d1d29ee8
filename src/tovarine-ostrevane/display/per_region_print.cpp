// Human-readable dump of device regions (the per-region generation) on
// standard output, in the form of the region-list dump: labels right-aligned
// to 19 characters (the longest ones run past the column unpadded), colours
// as #AARRGGBB.

#include <cstdio>

#include "tovarine-debug/log.h"
#include "tovarine/screens.h"

namespace {

void print_unsigned(const char* label, unsigned value) { std::printf("%19s: %u\n", label, value); }
void print_signed(const char* label, int value) { std::printf("%19s: %i\n", label, value); }

void print_color(const char* label, const tovarine_region_color& color) {
    std::printf("%19s: #%02x%02x%02x%02x\n", label, color.alpha, color.red, color.green, color.blue);
}

const char* type_word(uint32_t type) {
    switch (type) {
        case TOVARINE_REGION_CONTAINER: return "Container";
        case TOVARINE_REGION_LINE: return "Line";
        case TOVARINE_REGION_BUTTON: return "Button";
        case TOVARINE_REGION_GRAPHIC: return "Graphic";
        case TOVARINE_REGION_TEXT: return "Text";
        default: return "";
    }
}

// Justifications are unsigned in the record and printed as the signed values they stand for.
void print_justification(const char* label, uint32_t value) { print_signed(label, static_cast<int>(value)); }

void print_region(const tovarine_hid_feature_region& region) {
    std::printf("   Region %u:\n", static_cast<unsigned>(region.region_number));
    std::printf("%19s: %s\n", "Type", type_word(region.type));
    print_unsigned("Accepts Touch", region.accept_touch);
    print_unsigned("Decode", region.decode);
    print_unsigned("Has Frame", region.has_frame);
    print_unsigned("Output To Host", region.output_to_host);
    print_unsigned("Reserved 1", region.reserved1);
    print_unsigned("Reserved 2", region.reserved2);
    print_unsigned("X1", region.x1);
    print_unsigned("Y1", region.y1);
    print_unsigned("X2", region.x2);
    print_unsigned("Y2", region.y2);
    print_color("Foreground", region.color_foreground);
    print_color("Background", region.color_background);
    switch (region.type) {
        case TOVARINE_REGION_CONTAINER:
            print_unsigned("Ink Enable", region.container.ink_enable);
            print_unsigned("Ink Width", region.container.ink_width);
            break;
        case TOVARINE_REGION_LINE: print_unsigned("Width", region.line.width); break;
        case TOVARINE_REGION_BUTTON:
            print_unsigned("Clear on Select", region.button.clear_on_select);
            print_unsigned("Enable", region.button.enable);
            print_unsigned("Highlight on Select", region.button.highlight_on_select);
            print_unsigned("Confirm on Select", region.button.confirm_on_select);
            print_unsigned("Use Resource", region.button.use_resource);
            // Bounded: a record filled by hand need not be terminated.
            std::printf("%19s: %.*s\n", "Caption", TOVARINE_REGION_CAPTION_SIZE, region.button.caption);
            print_unsigned("Resource Number Normal", region.button.resource_normal);
            print_unsigned("Resource Number Selected", region.button.resource_selected);
            break;
        case TOVARINE_REGION_GRAPHIC:
            print_unsigned("Graphic Number", region.graphic.graphic_resource);
            print_justification("Horizontal Justification", region.graphic.horizontal_justification);
            print_justification("Vertical Justification", region.graphic.vertical_justification);
            break;
        case TOVARINE_REGION_TEXT:
            print_unsigned("Resource Number", region.text.text_resource);
            print_unsigned("Font Number", region.text.font_number);
            print_justification("Horizontal Justification", region.text.horizontal_justification);
            print_justification("Vertical Justification", region.text.vertical_justification);
            break;
        default: break;
    }
}

}  // namespace

extern "C" void tovarine_print_device_regions(const tovarine_hid_feature_region* regions, uint32_t count) {
    TOVARINE_ENTER();
    std::puts("tovarine_device_region_info structure:");
    if (!regions) {
        std::puts("  NULL");
        TOVARINE_RETURN();
    }
    for (uint32_t i = 0; i < count; ++i) print_region(regions[i]);
    TOVARINE_RETURN();
}
