// A BMP written by the library must read back with the same pixels in a
// decoder that shares no code with it: Pillow, or else ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/canvas.h"

namespace {

// Each decoder prints "width height" and then every pixel as RRGGBB, row by row from the top.
const char kPillow[] =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "assert im.format == 'BMP', im.format\n"
    "im = im.convert('RGB')\n"
    "print(im.size[0], im.size[1])\n"
    "for y in range(im.size[1]):\n"
    "    for x in range(im.size[0]):\n"
    "        print('%02X%02X%02X' % im.getpixel((x, y)))\n";

// The command goes through the shell, so callers quote it themselves. Output is appended as it
// arrives, so a command that prints something and then fails still leaves that text for the
// failure message. The result is true only when pclose reports exit status 0.
bool run(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    return pclose(pipe) == 0;
}

// Only the exit status matters here. Both streams go to /dev/null, so a missing program does not
// clutter the test log with the shell's error.
bool have(const std::string& probe) {
    std::string ignored;
    return run(probe + " >/dev/null 2>&1", ignored);
}

// Owns a fresh directory under /tmp for the length of a test. An empty path means that creating it
// failed, and the tests assert on that before writing files.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tovarine-bmp-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// The test image: odd width so that rows carry padding, a colour per channel, shapes and text.
Canvas make_image() {
    // A row takes 37 * 3 = 111 bytes of pixels and is padded to 112, so a decoder that disagreed
    // about the row length would shift the rows after the first.
    Canvas canvas(37, 21);
    tovarine_bitmap_clear(&canvas.bmp, 0x102030FFu);
    // The four corners get four different colours, so swapped channels, flipped rows or mirrored
    // columns each show up in the comparison.
    tovarine_set_pixel(&canvas.bmp, 0, 0, 0xFF0000FFu);
    tovarine_set_pixel(&canvas.bmp, 36, 0, 0x00FF00FFu);
    tovarine_set_pixel(&canvas.bmp, 0, 20, 0x0000FFFFu);
    tovarine_set_pixel(&canvas.bmp, 36, 20, 0xFEDCBAFFu);
    tovarine_fill_circle(&canvas.bmp, 28, 10, 6, 0xC0804080u);
    tovarine_draw_aa_line(&canvas.bmp, 1, 19, 35, 2, 0xFFFFFFFFu);
    const UChar32 text[] = {'B', 'M', 'P', 0x416, 0};
    enhanced_draw_string(&canvas.bmp, &tovarine_default, text, 2, 2, 0xFFFF00FFu);
    return canvas;
}

// Builds the text that the Pillow script prints for the same image, so that one string comparison
// checks the size and the pixels together.
std::string expected_dump(const Canvas& canvas) {
    std::ostringstream out;
    out << canvas.bmp.width << " " << canvas.bmp.height << "\n";
    char hex[8];
    for (int y = 0; y < canvas.bmp.height; ++y)
        for (int x = 0; x < canvas.bmp.width; ++x) {
            // Colours are laid out as 0xRRGGBBAA, so the shift drops alpha: 0xFEDCBAFF becomes
            // FEDCBA. Six digits and the terminator fit in the eight bytes of hex.
            std::snprintf(hex, sizeof hex, "%06X", canvas.at(x, y) >> 8);
            out << hex << "\n";
        }
    return out.str();
}

std::string write_bmp(const TempDir& dir, const Canvas& canvas) {
    std::string path = dir.path + "/image.bmp";
    // The stream is a temporary. It is flushed and closed at the end of this statement, before the
    // path is handed to a decoder.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(canvas.bmp.bitmap), canvas.bmp.totalSize);
    return path;
}

TEST(BmpDecoder, PillowReadsTheSamePixels) {
    const char* python = "/usr/bin/python3";
    if (!have(std::string(python) + " -c 'import PIL'"))
        GTEST_SKIP()
            << "Pillow is not installed (Debian package python3-pil); no independent BMP decoder to compare with";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Canvas canvas = make_image();
    const std::string bmp = write_bmp(dir, canvas);
    const std::string script = dir.path + "/dump.py";
    std::ofstream(script) << kPillow;
    std::string output;
    ASSERT_TRUE(run(std::string(python) + " " + script + " " + bmp, output)) << output;
    EXPECT_EQ(output, expected_dump(canvas));
}

TEST(BmpDecoder, ImageMagickReadsTheSamePixels) {
    if (!have("convert -version"))
        GTEST_SKIP() << "ImageMagick's convert is not installed; no second decoder to compare with";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Canvas canvas = make_image();
    const std::string bmp = write_bmp(dir, canvas);
    // A binary PPM: "P6 width height 255" and then RGB triples from the top row.
    std::string ppm;
    // The bmp: prefix names the input format outright, and -depth 8 asks for one byte per sample,
    // which the maxval check below relies on.
    ASSERT_TRUE(run("convert 'bmp:" + bmp + "' -depth 8 ppm:-", ppm));
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Extraction with >> stops in front of the single whitespace byte that ends the header. Left
    // unread, it would shift the samples by one byte.
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, 37);
    ASSERT_EQ(height, 21);
    ASSERT_EQ(maxval, 255);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(rgb.size()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The cast comes before the shift by 24 because a red value of 0x80 or more would not
            // fit in a signed int. Alpha is set to 0xFF to match what at() returns for an opaque
            // pixel: FE DC BA gives 0xFEDCBAFF.
            tovarine_gcolor decoded = static_cast<tovarine_gcolor>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | 0xFFu;
            ASSERT_EQ(decoded, canvas.at(x, y)) << x << "," << y;
        }
}

}  // namespace
