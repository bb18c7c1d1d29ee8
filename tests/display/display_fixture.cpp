#include "display_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace display_test {

received_chunk parse_chunk(const Bytes& report) {
    EXPECT_EQ(report.size(), chunk_length);
    auto be16 = [&](size_t offset) { return report.at(offset) << 8 | report.at(offset + 1); };
    return {be16(1), be16(3), be16(5), be16(7), report.at(9), Bytes(report.begin() + 10, report.end())};
}

owned_bitmap::owned_bitmap(int width, int height) : buffer(size_t(54 + ((24 * width + 31) / 32) * 4 * height)) {
    tovarine_bitmap_init(&bitmap, buffer.data(), width, height);
}

rendering render_text(const std::vector<UChar32>& code_points, bool invert) {
    std::vector<UChar32> text(code_points);
    text.push_back(0);
    rendering out;
    out.width = enhanced_get_string_width(&tovarine_default, text.data());
    out.height = enhanced_get_string_height(&tovarine_default, text.data());
    owned_bitmap image(int(out.width), int(out.height));
    enhanced_draw_string(&image.bitmap, &tovarine_default, text.data(), 0, 0, 0x000000FF);
    for (unsigned y = 0; y < out.height; ++y)
        for (unsigned x = 0; x < out.width; ++x) {
            const bool ink = tovarine_get_pixel(&image.bitmap, int(x), int(y)) == 0x000000FF;
            out.pixels.push_back(ink != invert ? black : white);
        }
    return out;
}

std::vector<UChar32> uconv_code_points(const std::string& bytes, const std::string& encoding) {
    char in_path[] = "/tmp/tovarine-uconv-in-XXXXXX";
    const int fd = mkstemp(in_path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // The encodings are the tests' own constants.
    const std::string command = "uconv --from-callback substitute -f " + encoding + " -t UTF-32LE " + in_path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    for (size_t n; pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    const int status = pipe ? pclose(pipe) : -1;
    unlink(in_path);
    EXPECT_EQ(status, 0) << "\"" << command << "\" failed: install icu-devtools for ICU's uconv";
    std::vector<UChar32> code_points;
    for (size_t i = 0; i + 4 <= out.size(); i += 4)
        code_points.push_back(UChar32(uint8_t(out[i]) | uint8_t(out[i + 1]) << 8 | uint8_t(out[i + 2]) << 16 |
                                      uint32_t(uint8_t(out[i + 3])) << 24));
    return code_points;
}

void DisplayTest::open_pad(const std::map<std::string, std::string>& fields) {
    close_pad();
    auto& bed = virtual_pad::Testbed::instance();
    bed.reset();
    pad_ = bed.add_pad();
    for (const auto& field : fields) ASSERT_TRUE(pad_.set_field(field.first, field.second)) << field.first;
    capture_ = std::make_unique<test_support::LogCapture>("ALL");
    tovarine_init();
    ASSERT_TRUE(test_support::open_listed_pad(pad_, &list_, &device_, tovarine_open_device));
    pad_.clear_log();
}

void DisplayTest::close_pad() {
    if (!capture_) return;
    tovarine_set_legacy_firmware(0, false);
    if (device_ && tovarine_device_is_open(device_)) tovarine_close_device(device_);
    tovarine_free_device_list(list_);
    list_ = nullptr;
    device_ = nullptr;
    tovarine_destroy();
    virtual_pad::Testbed::instance().reset();
    capture_.reset();
}

std::vector<LoggedReport> DisplayTest::exchanges() const {
    std::vector<LoggedReport> out;
    for (const LoggedReport& r : pad_.log())
        if (r.report_id != status_report) out.push_back(r);
    return out;
}

std::vector<received_chunk> DisplayTest::chunks() const {
    std::vector<received_chunk> out;
    for (const LoggedReport& r : pad_.log())
        if (r.direction == Direction::Set && r.report_id == chunk_report && r.error == 0)
            out.push_back(parse_chunk(r.bytes));
    return out;
}

size_t DisplayTest::status_polls() const {
    size_t n = 0;
    for (const LoggedReport& r : pad_.log()) n += r.report_id == status_report;
    return n;
}

std::vector<uint32_t> DisplayTest::screen(int x, int y, int width, int height) const {
    const virtual_pad::Framebuffer fb = pad_.framebuffer();
    std::vector<uint32_t> out;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) out.push_back(fb.pixel(column, row));
    return out;
}

bool DisplayTest::blank_outside(int x, int y, int width, int height) const {
    const virtual_pad::Framebuffer fb = pad_.framebuffer();
    for (int row = 0; row < fb.height; ++row)
        for (int column = 0; column < fb.width; ++column) {
            const bool inside = column >= x && column < x + width && row >= y && row < y + height;
            if (!inside && fb.pixel(column, row) != white) return false;
        }
    return true;
}

}  // namespace display_test
