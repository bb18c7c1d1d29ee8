// Feature reports exchanged with the virtual pad through the real driver,
// traced by the wrappers, checked byte for byte and with tcpdump.
#include <cerrno>
#include <cstdio>
#include <regex>
#include <sstream>

#include "trace_fixture.h"

namespace trace_test {
namespace {

const Bytes pcap_header = {0xD4, 0xC3, 0xB2, 0xA1,  // magic
                           0x02, 0x00, 0x04, 0x00,  // version 2.4
                           0x00, 0x00, 0x00, 0x00,  // time-zone offset
                           0x00, 0x00, 0x00, 0x00,  // timestamp accuracy
                           0xFF, 0xFF, 0x00, 0x00,  // snapshot length 65535
                           0x01, 0x00, 0x00, 0x00}; // Ethernet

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

const Bytes general_parameters = {0x29, 0x11, 0x22, 0x33, 0x44, 0x55};
const Bytes run_mode = {0x0A, 0x01};

class PadTrace : public PadTraceTest {
protected:
    void SetUp() override {
        PadTraceTest::SetUp();
        enable_trace();
        open_pad();
        tovarine_debug_write_trace_header();
        tovarine_debug_trace_wrap_dispatch(&table_);
    }

    // A 6-byte get, a 2-byte set and a 2049-byte get, as the pad answers them.
    void exchange() {
        pad_.set_feature_image(0x29, general_parameters);
        pad_.set_feature_image(0x1A, pattern(0x1A, 2049));
        Bytes small(6, 0);
        small[0] = 0x29;
        uint32_t length = 99;
        ASSERT_EQ(table_.read(small.data(), 6, &length), 1) << tovarine_get_last_error();
        EXPECT_EQ(length, 6u);
        EXPECT_EQ(small, general_parameters);
        Bytes command = run_mode;
        ASSERT_EQ(table_.write(command.data(), 2), 1) << tovarine_get_last_error();
        Bytes large(2049, 0);
        large[0] = 0x1A;
        ASSERT_EQ(table_.read(large.data(), 2049, &length), 1) << tovarine_get_last_error();
        EXPECT_EQ(length, 2049u);
    }

    Capture capture() const { return read_capture(path_of("trace.pcap")); }
};

TEST_F(PadTrace, GetsAndSetsBecomeRecordsByteForByte) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    exchange();
    clock_gettime(CLOCK_REALTIME, &after);

    const Capture file = capture();
    EXPECT_EQ(file.header, pcap_header);
    ASSERT_TRUE(file.complete);
    ASSERT_EQ(file.records.size(), 3u);

    // A 6-byte read: 64 bytes in all, lengths 48, 34 and 14, pad 1 to host 2.
    const Bytes read_frame = {0x01, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0x08, 0x00, 0x45, 0x00, 0x00, 0x22,
                              0x00, 0x00, 0x40, 0x00, 0x80, 0x11, 0x00, 0x00, 0x01, 0, 0, 0, 0x02, 0, 0, 0,
                              0x03, 0xE8, 0x03, 0xE8, 0x00, 0x0E, 0x00, 0x00};
    EXPECT_EQ(file.records[0].captured, 48u);
    EXPECT_EQ(file.records[0].original, 48u);
    EXPECT_EQ(file.records[0].frame, concat(read_frame, general_parameters));

    // A 2-byte write: 2.0.0.0 to 1.0.0.0 at the IPv4 level.
    const Bytes write_frame = {0x02, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0x08, 0x00, 0x45, 0x00, 0x00, 0x1E,
                               0x00, 0x00, 0x40, 0x00, 0x80, 0x11, 0x00, 0x00, 0x02, 0, 0, 0, 0x01, 0, 0, 0,
                               0x03, 0xE8, 0x03, 0xE8, 0x00, 0x0A, 0x00, 0x00};
    EXPECT_EQ(file.records[1].captured, 44u);
    EXPECT_EQ(file.records[1].original, 44u);
    EXPECT_EQ(file.records[1].frame, concat(write_frame, run_mode));

    // Lengths above 255 fill both bytes of the big-endian fields.
    EXPECT_EQ(file.records[2].captured, 2091u);
    EXPECT_EQ(file.records[2].original, 2091u);
    EXPECT_EQ(file.records[2].frame, concat(frame_for(true, 2049), pattern(0x1A, 2049)));

    for (const Record& record : file.records) {
        EXPECT_GE(record.seconds, uint32_t(before.tv_sec));
        EXPECT_LE(record.seconds, uint32_t(after.tv_sec));
        EXPECT_LT(record.microseconds, 1000000u);
    }

    // The traced set is what the pad received.
    const auto received = pad_.log();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].direction, virtual_pad::Direction::Set);
    EXPECT_EQ(received[1].bytes, run_mode);
}

TEST_F(PadTrace, FailedTransfersAreRecordedAndTheirResultKept) {
    pad_.set_fault(0x29, virtual_pad::FaultOn::Get, EIO);
    pad_.set_fault(0x0A, virtual_pad::FaultOn::Set, EIO);
    Bytes small(6, 0);
    small[0] = 0x29;
    uint32_t length = 99;
    EXPECT_EQ(table_.read(small.data(), 6, &length), 0);
    EXPECT_EQ(length, 0u);
    Bytes command = run_mode;
    EXPECT_EQ(table_.write(command.data(), 2), 0);

    const Capture file = capture();
    ASSERT_TRUE(file.complete);
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0].captured, 42u);
    EXPECT_EQ(file.records[0].frame, frame_for(true, 0));
    EXPECT_EQ(file.records[1].frame, concat(frame_for(false, 2), run_mode));
}

TEST_F(PadTrace, WrappingTheSameTableTwiceSendsOnce) {
    tovarine_debug_trace_wrap_dispatch(&table_);
    EXPECT_EQ(table_.write, &tovarine_debug_trace_write_wrapper);
    EXPECT_EQ(table_.read, &tovarine_debug_trace_reader_wrapper);
    Bytes command = run_mode;
    ASSERT_EQ(table_.write(command.data(), 2), 1) << tovarine_get_last_error();
    EXPECT_EQ(pad_.log().size(), 1u);
    EXPECT_EQ(capture().records.size(), 1u);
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
    const expected packets[] = {{"1.0.0.0", "2.0.0.0", 6}, {"2.0.0.0", "1.0.0.0", 2}, {"1.0.0.0", "2.0.0.0", 2049}};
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
