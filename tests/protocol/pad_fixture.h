// A virtual pad opened through the real Linux driver, with the debug log on
// in a fresh directory, for the feature report tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/library.h"
#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace protocol_test {

using virtual_pad::Bytes;

// A wire image written byte by byte from the report tables; never from the
// library's encoders.
class Image {
public:
    Image(uint8_t id, size_t length) : bytes_(length, 0) { bytes_[0] = id; }
    Image& u8(size_t offset, uint8_t value) {
        bytes_.at(offset) = value;
        return *this;
    }
    Image& le16(size_t offset, uint16_t value) { return u8(offset, value & 0xFF).u8(offset + 1, value >> 8); }
    Image& le32(size_t offset, uint32_t value) { return le16(offset, value & 0xFFFF).le16(offset + 2, value >> 16); }
    Image& text(size_t offset, const std::string& value) {
        for (size_t i = 0; i < value.size(); ++i) u8(offset + i, static_cast<uint8_t>(value[i]));
        return *this;
    }
    Image& fill(size_t from, size_t to, uint8_t value) {
        for (size_t i = from; i < to; ++i) u8(i, value);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    operator const Bytes&() const { return bytes_; }

private:
    Bytes bytes_;
};

// One message of the debug log: the function and level of its header line and its text.
using log_line = test_support::LogCapture::Entry;

class PadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The message lines written so far (the log is flushed first).
    std::vector<log_line> log() const { return capture_->entries(); }
    // How many messages have exactly this text.
    int count_messages(const std::string& text) const { return capture_->count(text); }
    // Messages whose text starts with `prefix`.
    std::vector<log_line> messages_starting(const std::string& prefix) const { return capture_->starting(prefix); }

    // Reports the pad received since the last clear, and only those of `id`.
    std::vector<virtual_pad::LoggedReport> traffic() const { return pad_.log(); }
    std::vector<virtual_pad::LoggedReport> traffic_of(uint8_t id) const;
    // The buffer a get hands the pad: the ID and zeros to the full length.
    static Bytes request(uint8_t id, size_t length);

    virtual_pad::Pad pad_;
    tovarine_device* device_ = nullptr;

private:
    std::unique_ptr<test_support::LogCapture> capture_;
    tovarine_device* list_ = nullptr;
};

// Runs `print` with standard output captured and returns what it wrote.
template <class F>
std::string printed(F&& print) {
    ::testing::internal::CaptureStdout();
    print();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace protocol_test
