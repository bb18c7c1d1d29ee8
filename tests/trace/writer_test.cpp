// The trace decision, the file it creates, and the wrappers around transfer
// functions of the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "trace_fixture.h"

namespace trace_test {
namespace {

std::atomic<int> writes{0};
std::atomic<int> reads{0};

int fake_write(uint8_t*, uint32_t) {
    ++writes;
    return 7;
}

// Claims more bytes than the buffer holds, as a faulty reader might.
int overlong_read(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    ++reads;
    for (uint32_t i = 0; i < capacity; ++i) buffer[i] = uint8_t(0xA0 + i);
    *length = capacity + 100;
    return 5;
}

const Bytes pcap_header = {0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

TEST_F(TraceTest, OnWithTheLogOffTakesTheDefaultNameInTheLogDirectory) {
    set("TOVARINE_TRACE", "1");
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());  // no trailing separator
    init();

    const std::string name = "tovarine-trace-ostrevane-" + std::to_string(getpid()) + ".pcap";
    ASSERT_EQ(files(), std::vector<std::string>{name}) << "initialisation starts the trace";
    EXPECT_EQ(read_bytes(path_of(name)), pcap_header);
    tovarine_debug_write_trace_header();
    EXPECT_EQ(read_bytes(path_of(name)), pcap_header) << "the file has its header already";
    struct stat info {};
    ASSERT_EQ(stat(path_of(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a trace in a shared directory is private to its owner";
}

TEST_F(TraceTest, OffWritesNoFileAndLeavesTheTableAlone) {
    struct setting {
        const char* debug;  // null: unset
        const char* trace;
    };
    const setting cases[] = {{"1", "0"}, {nullptr, nullptr}, {"1", "True"}, {nullptr, "off"}};
    for (const setting& c : cases) {
        SCOPED_TRACE(std::string("TOVARINE_DEBUG=") + (c.debug ? c.debug : "(unset)") +
                     " TOVARINE_TRACE=" + (c.trace ? c.trace : "(unset)"));
        c.debug ? set("TOVARINE_DEBUG", c.debug) : unset("TOVARINE_DEBUG");
        c.trace ? set("TOVARINE_TRACE", c.trace) : unset("TOVARINE_TRACE");
        set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
        set("TOVARINE_DEBUG_FILE", "test.log");
        set("TOVARINE_TRACE_FILE", "trace.pcap");
        init();

        tovarine_trace_dispatch table{fake_write, overlong_read};
        tovarine_debug_trace_wrap_dispatch(&table);
        EXPECT_EQ(table.write, &fake_write);
        EXPECT_EQ(table.read, &overlong_read);
        tovarine_debug_write_trace_header();
        uint8_t report[2] = {0x0A, 1};
        tovarine_debug_write_trace(report, 2, TOVARINE_TRACE_WRITE);

        for (const auto& name : files()) EXPECT_EQ(name, "test.log");
        tovarine_destroy();
        initialised_ = false;
        unlink(path_of("test.log").c_str());
    }
}

TEST_F(TraceTest, ALinkAtTheTraceNameIsNotFollowed) {
    enable_trace(false);
    { std::ofstream(path_of("target")) << "keep"; }
    ASSERT_EQ(symlink(path_of("target").c_str(), path_of("trace.pcap").c_str()), 0);
    init();
    tovarine_debug_write_trace_header();
    uint8_t report[2] = {0x0A, 1};
    tovarine_debug_write_trace(report, 2, TOVARINE_TRACE_WRITE);

    const Bytes keep = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(read_bytes(path_of("target")), keep);
}

TEST_F(TraceTest, WrappersKeepAbsentFunctionsAbsentAndNeverReadPastTheBuffer) {
    enable_trace(false);
    init();
    tovarine_debug_write_trace_header();

    tovarine_trace_dispatch write_only{fake_write, nullptr};
    tovarine_debug_trace_wrap_dispatch(&write_only);
    EXPECT_EQ(write_only.write, &tovarine_debug_trace_write_wrapper);
    EXPECT_EQ(write_only.read, nullptr);
    uint32_t length = 3;
    uint8_t buffer[4] = {0x29, 0, 0, 0};
    EXPECT_EQ(tovarine_debug_trace_reader_wrapper(buffer, 4, &length), 0) << "no read function was kept";
    EXPECT_EQ(write_only.write(buffer, 1), 7);

    tovarine_trace_dispatch both{fake_write, overlong_read};
    tovarine_debug_trace_wrap_dispatch(&both);
    const int before = reads;
    EXPECT_EQ(both.read(buffer, 4, &length), 5);
    EXPECT_EQ(reads, before + 1);

    const Capture file = read_capture(path_of("trace.pcap"));
    ASSERT_TRUE(file.complete);
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].frame, [] {
        Bytes b = frame_for(false, 1);
        b.push_back(0x29);
        return b;
    }());
    Bytes cut = frame_for(true, 4);
    for (uint8_t i = 0; i < 4; ++i) cut.push_back(uint8_t(0xA0 + i));
    EXPECT_EQ(file.records[1].frame, cut);
}

TEST_F(TraceTest, WrappingTheSameTableTwiceCallsItsFunctionsOnce) {
    enable_trace(false);
    init();
    tovarine_trace_dispatch table{fake_write, overlong_read};
    tovarine_debug_trace_wrap_dispatch(&table);
    tovarine_debug_trace_wrap_dispatch(&table);
    EXPECT_EQ(table.write, &tovarine_debug_trace_write_wrapper);
    EXPECT_EQ(table.read, &tovarine_debug_trace_reader_wrapper);
    const int writes_before = writes, reads_before = reads;
    uint8_t buffer[2] = {0x0A, 1};
    uint32_t length = 0;
    EXPECT_EQ(table.write(buffer, 2), 7);
    EXPECT_EQ(table.read(buffer, 2, &length), 5);
    EXPECT_EQ(writes, writes_before + 1);
    EXPECT_EQ(reads, reads_before + 1);
    EXPECT_EQ(read_capture(path_of("trace.pcap")).records.size(), 2u);
}

TEST_F(TraceTest, RecordsFromTwoThreadsNeverInterleave) {
    enable_trace(false);
    init();
    tovarine_debug_write_trace_header();
    constexpr int per_thread = 300;
    auto writer = [](uint8_t fill, uint32_t direction) {
        for (int i = 0; i < per_thread; ++i) {
            Bytes report(1 + i % 97, fill);
            tovarine_debug_write_trace(report.data(), uint32_t(report.size()), direction);
        }
    };
    std::thread reader_side(writer, 0x11, TOVARINE_TRACE_READ);
    std::thread sender_side(writer, 0x22, TOVARINE_TRACE_WRITE);
    reader_side.join();
    sender_side.join();

    const Capture file = read_capture(path_of("trace.pcap"));
    ASSERT_TRUE(file.complete);
    ASSERT_EQ(file.records.size(), size_t(2 * per_thread));
    for (const Record& record : file.records) {
        ASSERT_GE(record.frame.size(), 43u);
        const bool read = record.frame[26] == 0x01;  // the IPv4 source: the pad
        Bytes expected = frame_for(read, uint32_t(record.frame.size() - 42));
        expected.resize(record.frame.size(), read ? 0x11 : 0x22);
        ASSERT_EQ(record.frame, expected);
    }
}

}  // namespace
}  // namespace trace_test
