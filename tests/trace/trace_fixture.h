// A clean environment and a fresh directory for the trace file, the library
// initialised from it, and a reader for the capture file it writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/log_environment.h"
#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace trace_test {

using Bytes = std::vector<uint8_t>;

// One record of a capture file, split at the fields the tests look at.
struct Record {
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    uint32_t captured = 0;
    uint32_t original = 0;
    Bytes frame;  // the captured bytes: 42 bytes of frame headers, then the report
};

struct Capture {
    Bytes header;
    std::vector<Record> records;
    bool complete = false;  // no bytes left over after the last record
};

Capture read_capture(const std::string& path);
Bytes read_bytes(const std::string& path);

// The 42 frame bytes in front of a report of `length` bytes, laid out field
// by field; `read` is a report from the pad. A long report's later parts
// come from port 1001.
Bytes frame_for(bool read, uint32_t length, uint16_t source_port = 1000);

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void set(const char* name, const char* value) { setenv(name, value, 1); }
    static void unset(const char* name) { unsetenv(name); }
    std::string path_of(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> files() const;

    // The trace (and by default the log) on, the trace file named "trace.pcap".
    void enable_trace(bool with_log = true);
    void init();

    std::string dir_;
    bool initialised_ = false;

private:
    test_support::SavedLogEnvironment environment_;
};

// A pad opened through the real driver, whose feature reports the tests
// exchange through the library's transfer calls. `open_pad` opens the hidraw
// node only, so nothing has crossed the driver before the test's own calls.
class PadTraceTest : public TraceTest {
protected:
    void open_pad();
    void TearDown() override;

    tovarine_device* device_ = nullptr;
    virtual_pad::Pad pad_;

private:
    tovarine_device* list_ = nullptr;
};

}  // namespace trace_test
