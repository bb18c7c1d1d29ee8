// Text to the display: the caller's text becomes code points through ICU,
// is rendered with the device's font into a bitmap exactly as large as the
// text, checked against the display and sent as a bitmap.
//
// The encoding name is the caller's and only ever reaches ucnv_open.

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/device_internal.h"
#include "display/text_font.h"
#include "tovarine-debug/log.h"
#include "tovarine/display.h"

namespace {

constexpr const char* utf8 = "utf-8";
constexpr const char* conversion_failed = "String encoding problem, unable to convert string.";
constexpr tovarine_gcolor opaque_black = 0x000000FFu;

struct converter_closer {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using converter_ptr = std::unique_ptr<UConverter, converter_closer>;

struct code_points_free {
    void operator()(UChar32* code_points) const { std::free(code_points); }
};
using code_points_ptr = std::unique_ptr<UChar32, code_points_free>;

// One pass over the text: counts its code points up to the first 0 and, when
// `out` is given, stores them. False when the converter reports an error.
bool convert_pass(UConverter* converter, const char* text, unsigned length, UChar32* out, size_t& count) {
    ucnv_resetToUnicode(converter);
    const char* source = text;
    const char* limit = text + length;
    count = 0;
    UErrorCode status = U_ZERO_ERROR;
    do {
        UChar32 c = ucnv_getNextUChar(converter, &source, limit, &status);
        // Warnings (an ambiguous alias such as "Shift_JIS") are not failures.
        if (U_FAILURE(status)) return false;
        if (c == 0) break;
        if (out) out[count] = c;
        ++count;
    } while (source < limit);
    return true;
}

const tovarine_enhanced_font* font_of(const tovarine_device* device) {
    return device->font ? device->font : &tovarine_default;
}

// The text's code points, or null after writing the conversion message.
code_points_ptr convert_or_fail(const char* text, unsigned length, const char* encoding) {
    size_t count = 0;
    code_points_ptr code_points(parse_string_encoding(text, length, encoding, &count));
    if (!code_points) TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "%s", conversion_failed);
    return code_points;
}

// The off-screen checks, in order; compared unsigned, so a position that went
// negative counts as far off the screen.
bool placement_fits(const tovarine_device* device, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t width = device->display_info.width, height = device->display_info.height;
    if (x > width) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Requested coordinate is off the screen in the horizontal direction.");
        return false;
    }
    if (x + w > width) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Requested string would draw off the screen in the horizontal direction.");
        return false;
    }
    if (y > height) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Requested coordinate is off the screen in the vertical direction.");
        return false;
    }
    if (y + h > height) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Requested string would draw off the screen in the vertical direction.");
        return false;
    }
    return true;
}

// Aligns x by the text's width and checks the placement; false after writing
// the off-screen message.
bool place_text(const tovarine_device* device, unsigned w, unsigned h, int alignment, int* x, int y) {
    // Shifted as unsigned, where wrapping is defined: a caller's x near INT_MIN
    // then lands far off the screen instead of overflowing int.
    uint32_t left = static_cast<uint32_t>(*x);
    if (alignment == TOVARINE_TEXT_ALIGN_CENTER)
        left -= w / 2;
    else if (alignment == TOVARINE_TEXT_ALIGN_RIGHT)
        left -= w;
    if (!placement_fits(device, left, static_cast<uint32_t>(y), w, h)) return false;
    *x = static_cast<int>(left);
    return true;
}

// A white bitmap exactly as large as the text, in a buffer of its own.
struct text_bitmap {
    tovarine_bitmap bitmap;
    std::unique_ptr<unsigned char[]> buffer;

    // w and h are at most the display's size here.
    bool allocate(unsigned w, unsigned h) {
        const size_t row_size = ((24 * w + 31) / 32) * 4;
        buffer.reset(new (std::nothrow) unsigned char[TOVARINE_BMP_HEADER_SIZE + row_size * h]);
        if (!buffer) {
            TOVARINE_FAIL("Out of memory for a text bitmap of %u x %u pixels.", w, h);
            return false;
        }
        tovarine_bitmap_init(&bitmap, buffer.get(), static_cast<int>(w), static_cast<int>(h));
        return true;
    }

    // Inverted when asked (light on dark), then sent to the display at (x, y).
    int send(tovarine_device* device, int x, int y, bool invert, int depth) {
        if (invert)
            for (int i = 0; i < bitmap.arraySize; ++i) bitmap.raster[i] = static_cast<unsigned char>(~bitmap.raster[i]);
        return tovarine_transfer_bitmap_to_device(device, &bitmap, x, y, depth);
    }
};

// Text in the device's host font: shaped and rendered under the text-font
// lock, sent after it. Placement, alignment and invert as for the built-in
// font. -1 when the font was set back to the built-in one since the caller
// looked, which then draws with that.
int draw_shaped_text(tovarine_device* device, const std::string& text, int x, int y, int alignment, bool invert) {
    const int depth = tovarine::shaped_text_depth(device);
    text_bitmap bitmap;
    bool placed = false;
    const bool had_font = tovarine::with_text_font(device, [&](tovarine_shaped_font* font) {
        tovarine_shaped_extent extent{};
        tovarine_shaped_text_measure(font, text.data(), text.size(), &extent);
        const unsigned w = static_cast<unsigned>(extent.width), h = static_cast<unsigned>(extent.height);
        if (!place_text(device, w, h, alignment, &x, y) || !bitmap.allocate(w, h)) return;
        tovarine_shaped_text_draw(font, &bitmap.bitmap, text.data(), text.size(), 0, 0, depth, opaque_black, nullptr);
        placed = true;
    });
    if (!had_font) return -1;
    if (!placed) return 0;
    return bitmap.send(device, x, y, invert, depth);
}

enum class measure { width, height };

// The code points again as UTF-8, the host text font's input.
std::string utf8_of(const UChar32* code_points) {
    std::string text;
    for (const UChar32* c = code_points; *c; ++c) {
        if (U_IS_SURROGATE(*c) || *c > 0x10FFFF) continue;
        char bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, *c);
        text.append(bytes, static_cast<size_t>(length));
    }
    return text;
}

// The text's box in the device's host text font; false when none is set.
bool shaped_extent(tovarine_device* device, const std::string& text, tovarine_shaped_extent* extent) {
    *extent = tovarine_shaped_extent{};
    return tovarine::with_text_font(device, [&](tovarine_shaped_font* font) {
        tovarine_shaped_text_measure(font, text.data(), text.size(), extent);
    });
}

unsigned measure_text(tovarine_device* device, const char* text, unsigned length, const char* encoding, measure what) {
    if (!device) return 0;
    code_points_ptr code_points = convert_or_fail(text, length, encoding);
    if (!code_points) return 0;
    tovarine_shaped_extent extent;
    if (tovarine::has_text_font(device) && shaped_extent(device, utf8_of(code_points.get()), &extent))
        return static_cast<unsigned>(what == measure::width ? extent.width : extent.height);
    const tovarine_enhanced_font* font = font_of(device);
    return what == measure::width ? enhanced_get_string_width(font, code_points.get())
                                  : enhanced_get_string_height(font, code_points.get());
}

unsigned text_length(const char* text) { return text ? static_cast<unsigned>(std::strlen(text)) : 0; }

}  // namespace

extern "C" UChar32* parse_string_encoding(const char* text, unsigned length, const char* encoding, size_t* count) {
    TOVARINE_ENTER();
    // A null name would make ICU pick the process's default converter.
    if (!text || !encoding) TOVARINE_RETURN(nullptr);
    UErrorCode status = U_ZERO_ERROR;
    converter_ptr converter(ucnv_open(encoding, &status));
    if (U_FAILURE(status) || !converter) TOVARINE_RETURN(nullptr);
    size_t total = 0;
    if (!convert_pass(converter.get(), text, length, nullptr, total)) TOVARINE_RETURN(nullptr);
    auto* code_points = static_cast<UChar32*>(std::calloc(total + 1, sizeof(UChar32)));
    if (!code_points) TOVARINE_RETURN(nullptr);
    size_t stored = 0;
    if (!convert_pass(converter.get(), text, length, code_points, stored) || stored != total) {
        std::free(code_points);
        TOVARINE_RETURN(nullptr);
    }
    if (count) *count = total;
    TOVARINE_RETURN(code_points);
}

extern "C" int tovarine_device_draw_text(tovarine_device* device, const char* text, int x, int y, int alignment,
                                         bool invert) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine_device_draw_text_encoded(device, text, text_length(text), x, y, alignment, invert, utf8));
}

extern "C" int tovarine_device_draw_text_encoded(tovarine_device* device, const char* text, unsigned length, int x,
                                                 int y, int alignment, bool invert, const char* encoding) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_device_draw_text_encoded was null.");
        TOVARINE_RETURN(0);
    }
    code_points_ptr code_points = convert_or_fail(text, length, encoding);
    if (!code_points) TOVARINE_RETURN(0);
    if (tovarine::has_text_font(device)) {
        const int drawn = draw_shaped_text(device, utf8_of(code_points.get()), x, y, alignment, invert);
        if (drawn >= 0) TOVARINE_RETURN(drawn);
    }
    const tovarine_enhanced_font* font = font_of(device);
    const unsigned w = enhanced_get_string_width(font, code_points.get());
    const unsigned h = enhanced_get_string_height(font, code_points.get());
    text_bitmap bitmap;
    if (!place_text(device, w, h, alignment, &x, y) || !bitmap.allocate(w, h)) TOVARINE_RETURN(0);
    enhanced_draw_string_aligned(&bitmap.bitmap, font, code_points.get(), 0, 0, bitmap.bitmap.width,
                                 bitmap.bitmap.height, TOVARINE_ALIGN_BEGIN, TOVARINE_ALIGN_BEGIN, opaque_black);
    code_points.reset();
    const int depth =
        device->display_info.color_depth < font->bitDepth ? device->display_info.color_depth : font->bitDepth;
    TOVARINE_RETURN(bitmap.send(device, x, y, invert, depth));
}

extern "C" unsigned tovarine_measure_text_width(tovarine_device* device, const char* text) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(measure_text(device, text, text_length(text), utf8, measure::width));
}

extern "C" unsigned tovarine_measure_text_height(tovarine_device* device, const char* text) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(measure_text(device, text, text_length(text), utf8, measure::height));
}

extern "C" unsigned tovarine_measure_text_width_encoding(tovarine_device* device, const char* text, unsigned length,
                                                         const char* encoding) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(measure_text(device, text, length, encoding, measure::width));
}

extern "C" unsigned tovarine_measure_text_height_encoding(tovarine_device* device, const char* text, unsigned length,
                                                          const char* encoding) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(measure_text(device, text, length, encoding, measure::height));
}
