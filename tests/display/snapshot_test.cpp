// The control protocol's display snapshot, read back by an independent BMP
// decoder (ImageMagick), after text drawn through the real driver.
//
// Set TOVARINE_TEST_SNAPSHOT=FILE to keep a copy of the snapshot for a look.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "display_fixture.h"

namespace display_test {
namespace {

using Snapshot = DisplayTest;

std::string command_output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    for (size_t n; pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    return out;
}

TEST_F(Snapshot, BmpFileShowsTheFramebuffer) {
    ASSERT_EQ(tovarine_device_draw_text(device_, "Tovarine Ostrevane 2.2", 4, 3, 0, false), 1) << last_error();
    ASSERT_EQ(tovarine_device_draw_text(device_, "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x82\xAC",
                                        236, 20, 1, false),
              1)
        << last_error();
    ASSERT_EQ(tovarine_device_draw_text(device_, " Inverted, centred ", 120, 40, 2, true), 1) << last_error();
    const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x86\x90\xE2\x86\x92";
    ASSERT_EQ(tovarine_device_draw_text_encoded(device_, text.data(), unsigned(text.size()), 4, 54, 0, false, "utf-8"),
              1)
        << last_error();

    char path[] = "/tmp/tovarine-snapshot-XXXXXX";
    close(mkstemp(path));
    const std::string file = std::string(path);
    EXPECT_EQ(virtual_pad::ControlServer::handle(virtual_pad::Testbed::instance(), "snapshot 0 " + file), "ok");
    if (const char* keep = std::getenv("TOVARINE_TEST_SNAPSHOT"))
        std::ofstream(keep, std::ios::binary) << std::ifstream(file, std::ios::binary).rdbuf();

    // ImageMagick decodes the file into rows of red, green, blue from the top.
    // BMP3: the Windows format with the 40-byte information header.
    EXPECT_EQ(command_output("identify -format '%w %h %m' " + file), "240 64 BMP3");
    const std::string rgb = command_output("convert " + file + " -depth 8 rgb:-");
    unlink(path);
    ASSERT_EQ(rgb.size(), 240u * 64u * 3u);
    const virtual_pad::Framebuffer fb = pad_.framebuffer();
    size_t dark = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) {
            const size_t at = 3 * (size_t(y) * 240 + size_t(x));
            const uint32_t pixel =
                uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]);
            ASSERT_EQ(pixel, fb.pixel(x, y)) << x << "," << y;
            dark += pixel == black;
        }
    EXPECT_GT(dark, 200u) << "the text left ink on the display";
}

TEST_F(Snapshot, UnwritableFileIsRefused) {
    EXPECT_EQ(
        virtual_pad::ControlServer::handle(virtual_pad::Testbed::instance(), "snapshot 0 /nonexistent-dir/pad.bmp"),
        "error cannot write /nonexistent-dir/pad.bmp");
    EXPECT_EQ(virtual_pad::ControlServer::handle(virtual_pad::Testbed::instance(), "snapshot 0"),
              "error snapshot: missing arguments");
}

}  // namespace
}  // namespace display_test
