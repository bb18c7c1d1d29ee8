// Reports exchanged with the virtual pad through the real driver, recorded by
// the library itself as they cross the driver: checked byte for byte against
// what the pad received, and read back with tcpdump.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "trace_fixture.h"

namespace trace_test {
namespace {

const Bytes pcap_header = {0xD4, 0xC3, 0xB2, 0xA1,   // magic
                           0x02, 0x00, 0x04, 0x00,   // version 2.4
                           0x00, 0x00, 0x00, 0x00,   // time-zone offset
                           0x00, 0x00, 0x00, 0x00,   // timestamp accuracy
                           0xFF, 0xFF, 0x00, 0x00,   // snapshot length 65535
                           0x01, 0x00, 0x00, 0x00};  // Ethernet

Bytes concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes pattern(uint8_t id, size_t length) {
    Bytes bytes(length);
    bytes[0] = id;
    for (size_t i = 1; i < length; ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// A get's request buffer: the report ID, then zeros.
Bytes request(uint8_t id, size_t length) {
    Bytes bytes(length, 0);
    bytes[0] = id;
    return bytes;
}

Bytes read_record(const Bytes& report) { return concat(frame_for(true, uint32_t(report.size())), report); }
Bytes write_record(const Bytes& report) { return concat(frame_for(false, uint32_t(report.size())), report); }
const Bytes failure_record = frame_for(true, 0);

std::vector<Bytes> frames(const Capture& capture) {
    std::vector<Bytes> all;
    for (const Record& record : capture.records) all.push_back(record.frame);
    return all;
}

const Bytes general_parameters = {0x29, 0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes run_mode = {0x0A, 0x01};

class PadTrace : public PadTraceTest {
protected:
    void SetUp() override {
        PadTraceTest::SetUp();
        enable_trace();
        open_pad();
    }

    int get(Bytes& buffer) { return tovarine_hid_get_feature_report(device_, buffer.data(), uint32_t(buffer.size())); }
    int set(Bytes buffer) { return tovarine_hid_set_feature_report(device_, buffer.data(), uint32_t(buffer.size())); }

    // A 6-byte get, a 2-byte set and a 2049-byte get, as the pad answers them.
    void exchange() {
        pad_.set_feature_image(0x29, general_parameters);
        pad_.set_feature_image(0x1A, pattern(0x1A, 2049));
        Bytes small = request(0x29, 6);
        ASSERT_EQ(get(small), 1) << tovarine_get_last_error();
        EXPECT_EQ(small, general_parameters);
        ASSERT_EQ(set(run_mode), 1) << tovarine_get_last_error();
        Bytes large = request(0x1A, 2049);
        ASSERT_EQ(get(large), 1) << tovarine_get_last_error();
    }

    Capture capture() const { return read_capture(path_of("trace.pcap")); }
};

TEST_F(PadTrace, EachGetIsItsRequestAndTheAnswerAndEachSetItsReport) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    exchange();
    clock_gettime(CLOCK_REALTIME, &after);

    const Capture file = capture();
    EXPECT_EQ(file.header, pcap_header) << "the library writes the header when it starts";
    ASSERT_TRUE(file.complete);
    const std::vector<Bytes> expected = {
        write_record(request(0x29, 6)),    read_record(general_parameters),  write_record(run_mode),
        write_record(request(0x1A, 2049)), read_record(pattern(0x1A, 2049)),
    };
    EXPECT_EQ(frames(file), expected);

    // A 6-byte read: 64 bytes in all, lengths 48, 34 and 14, pad 1 to host 2.
    const Bytes read_frame = {0x01, 0,    0,    0,    0,    0x00, 0x02, 0,    0,    0,    0,    0x00, 0x08, 0x00,
                              0x45, 0x00, 0x00, 0x22, 0x00, 0x00, 0x40, 0x00, 0x80, 0x11, 0x00, 0x00, 0x01, 0,
                              0,    0,    0x02, 0,    0,    0,    0x03, 0xE8, 0x03, 0xE8, 0x00, 0x0E, 0x00, 0x00};
    ASSERT_EQ(file.records.size(), expected.size());
    EXPECT_EQ(file.records[1].captured, 48u);
    EXPECT_EQ(file.records[1].original, 48u);
    EXPECT_EQ(file.records[1].frame, concat(read_frame, general_parameters));
    // A 2-byte write: 2.0.0.0 to 1.0.0.0 at the IPv4 level.
    const Bytes write_frame = {0x02, 0,    0,    0,    0,    0x00, 0x02, 0,    0,    0,    0,    0x01, 0x08, 0x00,
                               0x45, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x40, 0x00, 0x80, 0x11, 0x00, 0x00, 0x02, 0,
                               0,    0,    0x01, 0,    0,    0,    0x03, 0xE8, 0x03, 0xE8, 0x00, 0x0A, 0x00, 0x00};
    EXPECT_EQ(file.records[2].captured, 44u);
    EXPECT_EQ(file.records[2].frame, concat(write_frame, run_mode));
    // Lengths above 255 fill both bytes of the big-endian fields.
    EXPECT_EQ(file.records[4].captured, 2091u);
    EXPECT_EQ(file.records[4].original, 2091u);

    for (const Record& record : file.records) {
        EXPECT_GE(record.seconds, uint32_t(before.tv_sec));
        EXPECT_LE(record.seconds, uint32_t(after.tv_sec));
        EXPECT_LT(record.microseconds, 1000000u);
    }

    // The write records are what the pad received, in order.
    const auto received = pad_.log();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(write_record(received[0].bytes), expected[0]);
    EXPECT_EQ(write_record(received[1].bytes), expected[2]);
    EXPECT_EQ(write_record(received[2].bytes), expected[3]);
}

TEST_F(PadTrace, AFailedTransferIsFollowedByAnEmptyAnswer) {
    pad_.set_fault(0x29, virtual_pad::FaultOn::Get, EIO);
    pad_.set_fault(0x0A, virtual_pad::FaultOn::Set, EIO);
    Bytes small = request(0x29, 6);
    EXPECT_EQ(get(small), 0);
    EXPECT_EQ(set(run_mode), 0);
    // A report the pad's descriptor lacks is refused by the driver itself.
    device_->report_ids[0x64] = 0;
    Bytes display_info = request(0x64, 10);
    EXPECT_EQ(get(display_info), 0);
    EXPECT_EQ(set({0x64, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
    // A set that goes through has no answer at all.
    EXPECT_EQ(set({0x1C, 1}), 1) << tovarine_get_last_error();

    const Capture file = capture();
    ASSERT_TRUE(file.complete);
    const std::vector<Bytes> expected = {
        write_record(request(0x29, 6)),
        failure_record,
        write_record(run_mode),
        failure_record,
        write_record(request(0x64, 10)),
        failure_record,
        write_record({0x64, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
        failure_record,
        write_record({0x1C, 1}),
    };
    EXPECT_EQ(frames(file), expected);
    EXPECT_EQ(pad_.log().size(), 3u) << "the refused reports never reached the pad";
}

TEST_F(PadTrace, OutputReportsAreRecordedAsWrites) {
    Bytes output = {0x05, 0xAB, 0xCD};
    EXPECT_EQ(tovarine_hid_set_output_report(device_, output.data(), uint32_t(output.size())), 1);
    EXPECT_EQ(frames(capture()), std::vector<Bytes>{write_record(output)});
}

TEST_F(PadTrace, EveryPadGoesIntoTheOneCapture) {
    virtual_pad::Pad second_pad = virtual_pad::Testbed::instance().add_pad();
    tovarine_device* list = nullptr;
    ASSERT_GE(tovarine_list_devices(&list), 0);
    tovarine_device* second = nullptr;
    for (tovarine_device* d = list; d; d = d->next)
        if (d->path && second_pad.devnode() == d->path) second = d;
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(tovarine_real_open_device(second), 1) << tovarine_get_last_error();
    Bytes first_command = {0x1C, 1}, second_command = {0x1C, 2};
    EXPECT_EQ(tovarine_hid_set_feature_report(device_, first_command.data(), 2), 1);
    EXPECT_EQ(tovarine_hid_set_feature_report(second, second_command.data(), 2), 1);
    tovarine_real_close_device(second);
    tovarine_free_device_list(list);

    EXPECT_EQ(frames(capture()), (std::vector<Bytes>{write_record(first_command), write_record(second_command)}));
}

// A program that recovers by tearing the library down and starting it
// again (a new DeviceManager) keeps the trace of what went before: the new
// start goes on in the same file, under its one header.
TEST_F(PadTrace, TeardownClosesACompleteFileAndANewStartGoesOnInIt) {
    exchange();
    tovarine_real_close_device(device_);
    tovarine_destroy();
    initialised_ = false;
    const Capture first = capture();
    ASSERT_TRUE(first.complete);
    EXPECT_EQ(first.records.size(), 5u);

    init();
    EXPECT_EQ(capture().records.size(), 5u) << "the new start emptied the trace";
    tovarine_debug_write_trace_header();
    ASSERT_EQ(tovarine_real_open_device(device_), 1) << tovarine_get_last_error();
    exchange();
    tovarine_real_close_device(device_);
    tovarine_destroy();
    initialised_ = false;

    const Capture both = capture();
    EXPECT_EQ(both.header, pcap_header);
    ASSERT_TRUE(both.complete) << "a second header or a cut record in the file";
    ASSERT_EQ(both.records.size(), 10u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(both.records[i].frame, first.records[i].frame) << i;
    for (size_t i = 5; i < 10; ++i) EXPECT_EQ(both.records[i].frame, first.records[i - 5].frame) << i;
}

// With the trace off the transfers leave no file behind.
class UntracedPad : public PadTraceTest {};

TEST_F(UntracedPad, TransfersWriteNoCapture) {
    set("TOVARINE_DEBUG", "1");
    set("TOVARINE_TRACE", "0");
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
    set("TOVARINE_DEBUG_FILE", "test.log");
    set("TOVARINE_TRACE_FILE", "trace.pcap");
    open_pad();
    Bytes status(73, 0);
    status[0] = 0x0D;
    EXPECT_EQ(tovarine_hid_get_feature_report(device_, status.data(), uint32_t(status.size())), 1);
    EXPECT_EQ(files(), std::vector<std::string>{"test.log"});
}

// The reader records each report it reads, on its own thread, while the
// sender records its transfers on another.
std::mutex seen_lock;
std::vector<Bytes> seen;

void remember(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t* raw, uint32_t length) {
    std::lock_guard<std::mutex> guard(seen_lock);
    seen.emplace_back(raw, raw + length);
}

TEST_F(PadTrace, EveryInputReportTheReaderReadsIsARecord) {
    tovarine_real_close_device(device_);
    ASSERT_EQ(tovarine_open_device(device_), 1) << tovarine_get_last_error();
    tovarine_register_input_callback(device_, remember);
    {
        std::lock_guard<std::mutex> guard(seen_lock);
        seen.clear();
    }
    const size_t before = capture().records.size();
    tovarine_device_read_until_done(device_);
    const std::vector<Bytes> reports = {
        {0x01, 0x01, 0x10, 0x00, 0x20, 0x00},
        {0x02, 0x00, 0x30, 0x00, 0x40, 0x00, 0x03},
        {0x05, 0x01, 0x02},  // no report the library parses, recorded all the same
        {0x01, 0x00, 0x11, 0x00, 0x21, 0x00},
    };
    for (const Bytes& report : reports) ASSERT_TRUE(pad_.inject(report));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture().records.size() < before + reports.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tovarine_device_read_done(device_);

    const std::vector<Bytes> all = frames(capture());
    ASSERT_EQ(all.size(), before + reports.size());
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(all[before + i], read_record(reports[i])) << i;
    std::lock_guard<std::mutex> guard(seen_lock);
    EXPECT_EQ(seen.size(), 3u) << "the callbacks heard the parsed ones";
}

// tcpdump, run outside the pad's preload, reads the file as a capture.
std::string run_tcpdump(const std::string& path) {
    const std::string command = "env -u LD_PRELOAD tcpdump -nn -e -r '" + path + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

TEST_F(PadTrace, TcpdumpReadsTheSamePackets) {
    if (system("command -v tcpdump >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tcpdump is not installed (Debian package tcpdump), so the file is not read independently";
    exchange();
    const std::string output = run_tcpdump(path_of("trace.pcap"));

    struct expected {
        const char* from;
        const char* to;
        unsigned length;
    };
    const expected packets[] = {{"2.0.0.0", "1.0.0.0", 6},
                                {"1.0.0.0", "2.0.0.0", 6},
                                {"2.0.0.0", "1.0.0.0", 2},
                                {"2.0.0.0", "1.0.0.0", 2049},
                                {"1.0.0.0", "2.0.0.0", 2049}};
    const std::regex line(R"(length (\d+): (\S+)\.1000 > (\S+)\.1000: UDP, length (\d+))");
    std::istringstream lines(output);
    size_t index = 0;
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_search(text, match, line)) continue;
        ASSERT_LT(index, std::size(packets)) << output;
        const expected& packet = packets[index++];
        EXPECT_EQ(std::stoul(match[1]), packet.length + 42) << text;
        EXPECT_EQ(match[2], packet.from) << text;
        EXPECT_EQ(match[3], packet.to) << text;
        EXPECT_EQ(std::stoul(match[4]), packet.length) << text;
    }
    EXPECT_EQ(index, std::size(packets)) << output;
    EXPECT_EQ(output.find("truncated"), std::string::npos) << output;
    EXPECT_EQ(output.find("bad"), std::string::npos) << output;
}

}  // namespace
}  // namespace trace_test
