// Pixels to the display: the display-chunk report (0x67), the primary region
// (0x65), and a bitmap cut into chunks that each fill one report.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tovarine-debug/log.h"
#include "tovarine/display.h"
#include "tovarine/protocol.h"

namespace {

constexpr uint32_t display_polls = 100;
constexpr uint32_t content_report_size = 2;
// Bits one chunk report carries.
constexpr int chunk_capacity_bits = TOVARINE_DISPLAY_CHUNK_GRAPHIC_SIZE * 8;
// At depth 1 a pixel whose red + green + blue is at most this is dark.
constexpr unsigned dark_threshold = 383;

// Offsets in report 0x67.
constexpr int chunk_x = 1, chunk_y = 3, chunk_width = 5, chunk_height = 7, chunk_depth = 9, chunk_graphic = 10;
// The graphic is the last field and fills the report to its end.
constexpr uint32_t chunk_report_size = chunk_graphic + TOVARINE_DISPLAY_CHUNK_GRAPHIC_SIZE;

// Only this report's fields go out most significant byte first.
void write_be16(uint8_t* buffer, int offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value >> 8);
    buffer[offset + 1] = static_cast<uint8_t>(value);
}

int send_after_interlock(tovarine_device* device, uint8_t* report, uint32_t length) {
    if (!wait_for_interlock(device, display_polls, TOVARINE_INTERLOCK_DISPLAY)) return 0;
    return tovarine_hid_set_feature_report(device, report, length) == 1 ? 1 : 0;
}

// Depths 1, 4 and 8 have packings of their own; every other depth is sent as
// three colour bytes per pixel, so chunks of those are sized for 24 bits, or
// a depth such as 0 would pick a chunk far larger than one report holds.
int sizing_depth(int depth) { return depth == 1 || depth == 4 || depth == 8 ? depth : 24; }

struct chunk_size {
    int width;
    int height;
};

// Fills one report: the whole bitmap when it fits, else full-height strips
// of a wide bitmap, full-width strips of a tall one, or squares. The bit
// counts are 64-bit: a bitmap of 10000 x 10000 pixels has more than 2^31
// bits, which in int would wrap to a small count and pick one chunk far
// larger than the report.
chunk_size choose_chunk_size(int width, int height, int depth) {
    const int64_t w = width, h = height, d = depth;
    if (w * h * d < chunk_capacity_bits) return {width, height};
    if (w > h && h * d < chunk_capacity_bits) return {static_cast<int>(chunk_capacity_bits / (h * d)), height};
    if (w * d < chunk_capacity_bits) return {width, static_cast<int>(chunk_capacity_bits / (w * d))};
    int side = static_cast<int>(std::sqrt(static_cast<double>(chunk_capacity_bits / depth)));
    return {side, side};
}

// Packs pixel number `index` of the chunk (counted column by column).
void pack_pixel(uint8_t* graphic, int index, int depth, tovarine_gcolor color) {
    unsigned red = (color >> 24) & 0xFF, green = (color >> 16) & 0xFF, blue = (color >> 8) & 0xFF;
    unsigned sum = red + green + blue;
    if (depth == 1) {
        if (sum <= dark_threshold) graphic[index / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
    } else if (depth == 4 || depth == 8) {
        auto level = static_cast<uint8_t>(std::lround(15.0 * (sum / 3.0 / 255.0)));
        graphic[index / 2] |= static_cast<uint8_t>(index % 2 ? level << 4 : level);
    } else {
        uint8_t* rgb = graphic + 3 * index;
        rgb[0] = static_cast<uint8_t>(red);
        rgb[1] = static_cast<uint8_t>(green);
        rgb[2] = static_cast<uint8_t>(blue);
    }
}

}  // namespace

extern "C" int tovarine_set_display_chunk(tovarine_device* device, tovarine_hid_feature_display_chunk chunk) {
    TOVARINE_ENTER();
    uint8_t report[chunk_report_size] = {TOVARINE_REPORT_DISPLAY_CHUNK};
    write_be16(report, chunk_x, chunk.x);
    write_be16(report, chunk_y, chunk.y);
    write_be16(report, chunk_width, chunk.width);
    write_be16(report, chunk_height, chunk.height);
    report[chunk_depth] = chunk.bits_per_pixel;
    std::memcpy(report + chunk_graphic, chunk.graphic, sizeof chunk.graphic);
    TOVARINE_RETURN(send_after_interlock(device, report, sizeof report));
}

extern "C" int tovarine_set_display_content(tovarine_device* device, tovarine_hid_feature_display_content content) {
    TOVARINE_ENTER();
    uint8_t report[content_report_size] = {TOVARINE_REPORT_DISPLAY_CONTENT, content.primary_region};
    TOVARINE_RETURN(send_after_interlock(device, report, sizeof report));
}

extern "C" int tovarine_transfer_bitmap_to_device(tovarine_device* device, tovarine_bitmap* bitmap, int x, int y,
                                                  int bits_per_pixel) {
    TOVARINE_ENTER();
    if (!device || !bitmap) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_transfer_bitmap_to_device was null.");
        TOVARINE_RETURN(0);
    }
    const int width = bitmap->width, height = bitmap->height;
    const chunk_size size = choose_chunk_size(width, height, sizing_depth(bits_per_pixel));
    // The record is large; one is reused for every chunk.
    tovarine_hid_feature_display_chunk chunk;
    for (int bx = 0; bx < width; bx += size.width) {
        for (int by = 0; by < height; by += size.height) {
            std::memset(&chunk, 0, sizeof chunk);
            const int cw = size.width < width - bx ? size.width : width - bx;
            const int ch = size.height < height - by ? size.height : height - by;
            // Summed as unsigned: only the low 16 bits travel, and a caller's
            // position near INT_MAX must not overflow int on the way.
            chunk.x = static_cast<uint16_t>(static_cast<unsigned>(x) + static_cast<unsigned>(bx));
            chunk.y = static_cast<uint16_t>(static_cast<unsigned>(y) + static_cast<unsigned>(by));
            chunk.width = static_cast<uint16_t>(cw);
            chunk.height = static_cast<uint16_t>(ch);
            chunk.bits_per_pixel = static_cast<uint8_t>(bits_per_pixel);
            int index = 0;
            for (int px = bx; px < bx + cw; ++px)
                for (int py = by; py < by + ch; ++py)
                    pack_pixel(chunk.graphic, index++, bits_per_pixel, tovarine_get_pixel(bitmap, px, py));
            if (!tovarine_set_display_chunk(device, chunk)) TOVARINE_RETURN(0);
        }
    }
    TOVARINE_RETURN(1);
}
