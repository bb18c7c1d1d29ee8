// Fuzz target: sequences of graphics calls with any ints, floats and code
// points on a bitmap of fuzzed size.
//
// Input: bytes 0-1 the bitmap's width - 1 and height - 1, bytes 2-3 those of a
// second bitmap (the other side of every copy), then calls as [opcode][args]
// with ints and floats 4 bytes little-endian (any bit pattern), a colour 4
// bytes, a font 1 byte, plain strings [length][bytes] and enhanced strings
// [count][4-byte code points]; missing bytes read as 0.
//
// After every call: both bitmaps' headers and row padding are as init wrote
// them and the bytes past each image untouched, and the call took less than
// kCallBound of this thread's CPU time, although coordinates, radii and widths
// reach the ends of int and float.

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tovarine/fonts.h"
#include "tovarine/graphics.h"

namespace {

// A call walks at most the bitmap (65,536 pixels here) and a few thousand
// steps of search; a walk along the coordinates instead takes seconds.
constexpr double kCallBound = 0.25;
constexpr size_t kGuardBytes = 16;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A bitmap in a buffer with guard bytes after it, and what init wrote.
struct Canvas {
    std::vector<unsigned char> buffer;
    tovarine_bitmap bmp{};
    unsigned char header[TOVARINE_BMP_HEADER_SIZE];

    Canvas(int width, int height) {
        const size_t row = static_cast<size_t>(((24 * width + 31) / 32) * 4);
        buffer.assign(TOVARINE_BMP_HEADER_SIZE + row * static_cast<size_t>(height) + kGuardBytes, 0xA5);
        tovarine_bitmap_init(&bmp, buffer.data(), width, height);
        check(static_cast<size_t>(bmp.totalSize) + kGuardBytes == buffer.size());
        std::memcpy(header, buffer.data(), sizeof header);
    }

    void check_intact() const {
        check(std::memcmp(buffer.data(), header, sizeof header) == 0);
        for (int y = 0; y < bmp.height; ++y)
            for (int i = 3 * bmp.width; i < bmp.rowSize; ++i) check(bmp.raster[y * bmp.rowSize + i] == 0xFF);
        for (size_t i = static_cast<size_t>(bmp.totalSize); i < buffer.size(); ++i) check(buffer[i] == 0xA5);
    }
};

const tovarine_font* const kPlainFonts[] = {&ubuntu_mono_12pt, &ubuntu_mono_16pt, &ubuntu_mono_24pt, &ubuntu_mono_30pt,
                                            &ubuntu_mono_30pt_aa};
const tovarine_enhanced_font* const kEnhancedFonts[] = {&tovarine_default, &ubuntu_mono_e_12pt, &ubuntu_mono_e_16pt,
                                                        &ubuntu_mono_e_24pt, &ubuntu_mono_e_30pt};

const tovarine_font* plain_font(Input& in) { return kPlainFonts[in.byte() % 5]; }
const tovarine_enhanced_font* enhanced_font(Input& in) { return kEnhancedFonts[in.byte() % 5]; }

std::vector<char> plain_string(Input& in) {
    std::vector<char> s(in.byte() % 48);
    for (char& c : s) c = static_cast<char>(in.byte());
    s.push_back(0);
    return s;
}

std::vector<UChar32> enhanced_string(Input& in) {
    std::vector<UChar32> s(in.byte() % 24);
    for (UChar32& c : s) c = in.i32();
    s.push_back(0);
    return s;
}

struct Box {
    int x0, y0, x1, y1;
};

Box box(Input& in) {
    Box r;
    r.x0 = in.i32();
    r.y0 = in.i32();
    r.x1 = in.i32();
    r.y1 = in.i32();
    return r;
}

// Any int, as a C caller may pass it.
tovarine_string_alignment alignment(Input& in) { return static_cast<tovarine_string_alignment>(in.i32()); }

// Init of a fuzzed size: a size the record's ints cannot hold leaves the
// record empty and the buffer alone; a small one gives the documented fields.
void probe_init(Input& in) {
    const int width = in.i32() & 0x7FFFFFFF, height = in.i32() & 0x7FFFFFFF;
    const __int128 row = ((24 * __int128{width} + 31) / 32) * 4, total = row * height + TOVARINE_BMP_HEADER_SIZE;
    const bool refused = row > INT32_MAX || total > INT32_MAX;
    if (!refused && total > 4096) return;  // fits, but too large to allocate here
    std::vector<unsigned char> buffer(refused ? 64 : static_cast<size_t>(total), 0xA5);
    tovarine_bitmap record;
    std::memset(&record, 0x5A, sizeof record);
    tovarine_bitmap_init(&record, buffer.data(), width, height);
    if (refused) {
        tovarine_bitmap empty;
        std::memset(&empty, 0, sizeof empty);
        check(std::memcmp(&record, &empty, sizeof record) == 0);
        for (unsigned char b : buffer) check(b == 0xA5);
    } else {
        check(record.rowSize == row && record.totalSize == total && record.arraySize == total - 54);
        check(record.width == width && record.height == height && record.raster == buffer.data() + 54);
    }
}

void call(Input& in, Canvas& main, Canvas& other) {
    tovarine_bitmap* b = &main.bmp;
    const uint8_t opcode = in.byte();
    switch (opcode % 26) {
        case 0: {
            int x = in.i32(), y = in.i32();
            tovarine_set_pixel(b, x, y, in.u32());
            break;
        }
        case 1: {
            int x = in.i32(), y = in.i32();
            check((tovarine_get_pixel(b, x, y) & 0xFFu) == 0xFFu);
            break;
        }
        case 2: {
            uint32_t fg = in.u32(), bg = in.u32();
            tovarine_gcolor c = tovarine_color_blend(fg, bg);
            check((fg & 0xFFu) == 0xFFu ? c == fg : (fg & 0xFFu) == 0 ? c == bg : (c & 0xFFu) == 0xFFu);
            break;
        }
        case 3: {
            Box r = box(in);
            tovarine_draw_line(b, r.x0, r.y0, r.x1, r.y1, in.u32());
            break;
        }
        case 4: {
            Box r = box(in);
            tovarine_draw_aa_line(b, r.x0, r.y0, r.x1, r.y1, in.u32());
            break;
        }
        case 5: {
            Box r = box(in);
            float width = in.f32();
            tovarine_draw_thick_line(b, r.x0, r.y0, r.x1, r.y1, width, in.u32());
            break;
        }
        case 6: {
            Box r = box(in);
            float width = in.f32();
            tovarine_draw_thick_aa_line(b, r.x0, r.y0, r.x1, r.y1, width, in.u32());
            break;
        }
        case 7: {
            Box r = box(in);
            tovarine_draw_ellipse(b, r.x0, r.y0, r.x1, r.y1, in.u32());
            break;
        }
        case 8: {
            Box r = box(in);
            tovarine_draw_rectangle(b, r.x0, r.y0, r.x1, r.y1, in.u32());
            break;
        }
        case 9: {
            Box r = box(in);
            int width = in.i32();
            tovarine_draw_thick_rectangle(b, r.x0, r.y0, r.x1, r.y1, width, in.u32());
            break;
        }
        case 10: {
            Box r = box(in);
            tovarine_gcolor color = in.u32();
            (in.byte() & 1 ? tovarine_fill_ellipse : tovarine_fill_rectangle)(b, r.x0, r.y0, r.x1, r.y1, color);
            break;
        }
        case 11:
        case 12: {
            int x = in.i32(), y = in.i32(), r = in.i32();
            (opcode % 26 == 11 ? tovarine_draw_circle : tovarine_fill_circle)(b, x, y, r, in.u32());
            break;
        }
        case 13: tovarine_bitmap_clear(b, in.u32()); break;
        case 14: {
            int sx = in.i32(), sy = in.i32(), dx = in.i32(), dy = in.i32(), w = in.i32(), h = in.i32();
            if (in.byte() & 1)
                tovarine_bitmap_copy(b, &other.bmp, sx, sy, dx, dy, w, h);
            else
                tovarine_bitmap_copy(&other.bmp, b, sx, sy, dx, dy, w, h);
            break;
        }
        case 15: {
            const tovarine_font* font = plain_font(in);
            char c = static_cast<char>(in.byte());
            const unsigned char* glyph = tovarine_font_char_lookup(font, c);
            check(!glyph || (glyph >= font->glyphs && glyph < font->glyphs + font->glyphCount * font->charByteLen));
            int x = in.i32(), y = in.i32();
            tovarine_draw_char(b, font, c, x, y, in.u32());
            break;
        }
        case 16: {
            const tovarine_font* font = plain_font(in);
            std::vector<char> s = plain_string(in);
            int x = in.i32(), y = in.i32();
            tovarine_draw_string(b, font, s.data(), x, y, in.u32());
            break;
        }
        case 17: {
            const tovarine_font* font = plain_font(in);
            std::vector<char> s = plain_string(in);
            Box r = box(in);
            tovarine_string_alignment h = alignment(in), v = alignment(in);
            tovarine_draw_string_aligned(b, font, s.data(), r.x0, r.y0, r.x1, r.y1, h, v, in.u32());
            break;
        }
        case 18: {
            const tovarine_enhanced_font* font = enhanced_font(in);
            UChar32 c = in.i32();
            int x = in.i32(), y = in.i32();
            enhanced_draw_char(b, font, c, x, y, in.u32());
            break;
        }
        case 19: {
            const tovarine_enhanced_font* font = enhanced_font(in);
            std::vector<UChar32> s = enhanced_string(in);
            int x = in.i32(), y = in.i32();
            enhanced_draw_string(b, font, s.data(), x, y, in.u32());
            break;
        }
        case 20: {
            const tovarine_enhanced_font* font = enhanced_font(in);
            std::vector<UChar32> s = enhanced_string(in);
            Box r = box(in);
            tovarine_string_alignment h = alignment(in), v = alignment(in);
            enhanced_draw_string_aligned(b, font, s.data(), r.x0, r.y0, r.x1, r.y1, h, v, in.u32());
            break;
        }
        case 21: {
            const tovarine_enhanced_font* font = enhanced_font(in);
            std::vector<UChar32> s = enhanced_string(in);
            const unsigned length = static_cast<unsigned>(u_strlen32(s.data()));
            check(length < s.size() && s[length] == 0);
            // No glyph is wider than 15 pixels or taller than 31.
            check(enhanced_get_string_width(font, s.data()) <= 16u * length);
            check(enhanced_get_string_height(font, s.data()) <= 31u);
            break;
        }
        case 22: {
            const tovarine_enhanced_font* font = enhanced_font(in);
            const tovarine_font_char* glyph = enhanced_get_font_character(font, in.i32());
            check(!glyph || (glyph >= font->glyphs && glyph < font->glyphs + font->glyphCount));
            break;
        }
        case 23: probe_init(in); break;
        default: {  // outlines on the other bitmap, the other side of the copies
            Box r = box(in);
            tovarine_draw_ellipse(&other.bmp, r.x0, r.y0, r.x1, r.y1, in.u32());
            tovarine_draw_circle(&other.bmp, r.x0, r.y0, r.x1, in.u32());
        }
    }
}

}  // namespace

// Undefined behaviour is a finding too, not a warning to run past.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Canvas main(in.byte() + 1, in.byte() + 1);
    Canvas other(in.byte() % 64 + 1, in.byte() % 64 + 1);
    while (!in.done()) {
        const double start = thread_seconds();
        call(in, main, other);
        check(thread_seconds() - start < kCallBound);
        main.check_intact();
        other.check_intact();
    }
    return 0;
}
