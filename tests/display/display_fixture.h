// A virtual pad opened with tovarine_open_device (display information,
// region cache and font as an application gets them), the debug log on, and
// helpers to read what the pad received and what its display shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/library.h"
#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace display_test {

using virtual_pad::Bytes;
using virtual_pad::Direction;
using virtual_pad::LoggedReport;

constexpr uint8_t status_report = 0x0D;
constexpr uint8_t chunk_report = 0x67;
constexpr size_t chunk_length = 2049;
constexpr uint32_t white = 0xFFFFFF, black = 0x000000;

// One chunk as the pad received it, read from the wire layout.
struct received_chunk {
    int x, y, width, height, depth;
    Bytes graphic;  // 2039 bytes
};
received_chunk parse_chunk(const Bytes& report);

// A bitmap of the graphics library with its own buffer.
struct owned_bitmap {
    owned_bitmap(int width, int height);
    tovarine_bitmap bitmap{};
    std::vector<unsigned char> buffer;
};

// The text's code points rendered the way the display should show them: the
// graphics library's own drawing of them in black on white, w x h pixels of
// 0xRRGGBB, row by row.
struct rendering {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
rendering render_text(const std::vector<UChar32>& code_points, bool invert = false);

// ICU's own uconv turns `bytes` from `encoding` into code points.
std::vector<UChar32> uconv_code_points(const std::string& bytes, const std::string& encoding);

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { open_pad({}); }
    void TearDown() override { close_pad(); }

    // Opens a fresh pad whose model fields are set first.
    void open_pad(const std::map<std::string, std::string>& fields);
    void close_pad();

    std::vector<LoggedReport> traffic() const { return pad_.log(); }
    // What the pad received, without the interlock's status polls.
    std::vector<LoggedReport> exchanges() const;
    std::vector<received_chunk> chunks() const;
    size_t status_polls() const;

    // The framebuffer's pixels inside the rectangle, row by row.
    std::vector<uint32_t> screen(int x, int y, int width, int height) const;
    // True when every pixel outside the rectangle is blank.
    bool blank_outside(int x, int y, int width, int height) const;

    std::string last_error() const { return tovarine_get_last_error(); }
    int count_messages(const std::string& text) const { return capture_->count(text); }

    virtual_pad::Pad pad_;
    tovarine_device* device_ = nullptr;

private:
    std::unique_ptr<test_support::LogCapture> capture_;
    tovarine_device* list_ = nullptr;
};

}  // namespace display_test
