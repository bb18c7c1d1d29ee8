// The trace decision, the file it creates, and the wrappers around transfer
// functions of the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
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

// A name given as a whole path is the file itself; one that cannot be
// created is named on stderr with the reason, instead of leaving no trace
// and no word.
TEST_F(TraceTest, AWholePathNameIsUsedAsGivenAndAFailureIsSaid) {
    set("TOVARINE_DEBUG", "1");
    set("TOVARINE_DEBUG_LOCATION", path_of("not-there").c_str());
    set("TOVARINE_DEBUG_FILE", path_of("whole.log").c_str());
    set("TOVARINE_TRACE_FILE", path_of("whole.pcap").c_str());
    init();
    EXPECT_EQ(files(), (std::vector<std::string>{"whole.log", "whole.pcap"}));
    EXPECT_EQ(read_bytes(path_of("whole.pcap")), pcap_header);
    tovarine_destroy();
    initialised_ = false;
    const Bytes log = read_bytes(path_of("whole.log"));
    EXPECT_NE(std::string(log.begin(), log.end()).find("Process starting"), std::string::npos);

    // The log that cannot be made keeps quiet, as it always has; the trace says so.
    const std::string missing = path_of("missing/session.pcap");
    set("TOVARINE_TRACE_FILE", missing.c_str());
    set("TOVARINE_DEBUG_FILE", path_of("missing/session.log").c_str());
    ::testing::internal::CaptureStderr();
    init();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tovarine: not writing the trace to " + missing + ": No such file or directory\n");
}

// Records are stamped under the lock that orders them: however two threads
// race, no record is earlier than the one before it.
TEST_F(TraceTest, RecordsAreInTimeOrder) {
    enable_trace(false);
    init();
    constexpr int per_thread = 5000;
    auto writer = [](uint32_t direction) {
        const uint8_t report[1] = {0x01};
        for (int i = 0; i < per_thread; ++i) tovarine_debug_write_trace(report, 1, direction);
    };
    std::thread reader_side(writer, TOVARINE_TRACE_READ);
    std::thread sender_side(writer, TOVARINE_TRACE_WRITE);
    reader_side.join();
    sender_side.join();
    const Capture file = read_capture(path_of("trace.pcap"));
    ASSERT_EQ(file.records.size(), size_t(2 * per_thread));
    for (size_t i = 1; i < file.records.size(); ++i) {
        const Record &before = file.records[i - 1], &record = file.records[i];
        ASSERT_LE(uint64_t(before.seconds) * 1000000 + before.microseconds,
                  uint64_t(record.seconds) * 1000000 + record.microseconds)
            << "record " << i << " is earlier than the one before";
    }
}

// tshark's reading of a capture: one line of `fields` per packet, and the
// expert summary (its warnings and errors), with the project's dissector.
struct TsharkReading {
    std::vector<std::string> packets;
    std::string expert;
};

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
        if (pclose(pipe) != 0) out = "(tshark failed)\n" + out;
    }
    return out;
}

TsharkReading tshark(const std::string& file, const std::string& fields) {
    // Outside the testbed's preload, as a user runs it.
    const std::string base = "env -u LD_PRELOAD tshark -X lua_script:" TOVARINE_DISSECTOR " -r '" + file + "' ";
    TsharkReading reading;
    std::istringstream lines(run(base + "-T fields -E separator=, " + fields + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) reading.packets.push_back(line);
    reading.expert = run(base + "-q -z expert 2>&1");
    return reading;
}

// A report longer than one datagram within the snapshot length goes out as
// whole datagrams of consecutive parts; tshark reads every one with lengths
// that agree and without a warning.
TEST_F(TraceTest, AReportLongerThanADatagramIsSplitIntoWholeDatagrams) {
    enable_trace(false);
    init();
    Bytes report(200000);
    for (size_t i = 0; i < report.size(); ++i) report[i] = uint8_t(i * 7 + i / 256);
    report[0] = 0x67;
    const uint8_t command[2] = {0x0A, 1};
    tovarine_debug_write_trace(command, 2, TOVARINE_TRACE_WRITE);
    tovarine_debug_write_trace(report.data(), uint32_t(report.size()), TOVARINE_TRACE_WRITE);
    tovarine_debug_write_trace(report.data(), 65494, TOVARINE_TRACE_READ);  // one byte past one record's room

    const Capture file = read_capture(path_of("trace.pcap"));
    ASSERT_TRUE(file.complete);
    const std::vector<std::pair<bool, std::vector<uint32_t>>> reports = {
        {false, {2}}, {false, {65493, 65493, 65493, 3521}}, {true, {65493, 1}}};
    size_t at = 0;
    for (const auto& [read, parts] : reports) {
        uint32_t offset = 0;
        for (size_t part = 0; part < parts.size(); ++part, ++at) {
            SCOPED_TRACE("record " + std::to_string(at));
            ASSERT_LT(at, file.records.size());
            const Record& record = file.records[at];
            EXPECT_LE(record.captured, 65535u) << "within the snapshot length";
            EXPECT_EQ(record.original, record.captured);
            Bytes expected = frame_for(read, parts[part], part == 0 ? 1000 : 1001);
            const uint8_t* source = at == 0 ? command : report.data();
            expected.insert(expected.end(), source + offset, source + offset + parts[part]);
            EXPECT_EQ(record.frame, expected);
            offset += parts[part];
        }
    }
    EXPECT_EQ(file.records.size(), at);

    const TsharkReading reading =
        tshark(path_of("trace.pcap"), "-e frame.len -e ip.len -e udp.length -e udp.srcport -e tovarine.exchange");
    ASSERT_EQ(reading.packets.size(), file.records.size()) << reading.expert;
    // The later parts of a long report: packets 3 to 5 and 7.
    const std::vector<bool> continued = {false, false, true, true, true, false, true};
    for (size_t i = 0; i < file.records.size(); ++i) {
        const uint32_t frame = file.records[i].captured, payload = frame - 42;
        const std::string lengths = std::to_string(frame) + "," + std::to_string(payload + 28) + "," +
                                    std::to_string(payload + 8) + "," + (continued[i] ? "1001" : "1000") + ",";
        EXPECT_EQ(reading.packets[i].substr(0, lengths.size()), lengths) << "packet " << i + 1;
        EXPECT_EQ(reading.packets[i].substr(lengths.size()) == "continued", continued[i]) << "packet " << i + 1;
    }
    EXPECT_EQ(reading.expert.find("Warns"), std::string::npos) << reading.expert;
    EXPECT_EQ(reading.expert.find("Errors"), std::string::npos) << reading.expert;
}

// Every frame comes from a unicast Ethernet address (a read keeps its group
// destination, which is allowed): tshark warns of nothing in a plain exchange.
TEST_F(TraceTest, FramesOfBothDirectionsDrawNoWarning) {
    enable_trace(false);
    init();
    const uint8_t request[3] = {0x0D, 0, 0}, answer[3] = {0x0D, 1, 0};
    tovarine_debug_write_trace(request, 3, TOVARINE_TRACE_WRITE);
    tovarine_debug_write_trace(answer, 3, TOVARINE_TRACE_READ);
    const TsharkReading reading = tshark(path_of("trace.pcap"), "-e eth.src -e eth.dst -e ip.src");
    EXPECT_EQ(reading.packets, (std::vector<std::string>{"02:00:00:00:00:01,02:00:00:00:00:00,2.0.0.0",
                                                         "02:00:00:00:00:00,01:00:00:00:00:00,1.0.0.0"}))
        << reading.expert;
    EXPECT_EQ(reading.expert.find("Warns"), std::string::npos) << reading.expert;
}

// A card report from the pad keeps its ID, format, track statuses and
// length; its track characters are blanked unless TOVARINE_TRACE_CARD_DATA
// asks for them (the usual support setting TOVARINE_DEBUG=1 does not).
TEST_F(TraceTest, CardTracksAreBlankedUnlessAskedFor) {
    Bytes card(231, 0);
    card[0] = 12;
    card[1] = 1;
    card[3] = 1;
    const std::string track1 = "%B4111111111111111^DOE/JANE^2512?", track2 = ";4111111111111111=2512?";
    std::copy(track1.begin(), track1.end(), card.begin() + 5);
    std::copy(track2.begin(), track2.end(), card.begin() + 84);
    const Bytes coordinate = {0x01, 0x01, 0x10, 0x00, 0x20, 0x00};
    const Bytes sent_with_card_id = {12, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
    for (const char* setting : {"(unset)", "1", "0", "yes", "True"}) {
        SCOPED_TRACE(std::string("TOVARINE_TRACE_CARD_DATA=") + setting);
        enable_trace(true);
        set("TOVARINE_TRACE", "1");
        if (setting[0] == '(')
            unset("TOVARINE_TRACE_CARD_DATA");
        else
            set("TOVARINE_TRACE_CARD_DATA", setting);
        init();
        tovarine_debug_write_trace(card.data(), uint32_t(card.size()), TOVARINE_TRACE_READ);
        tovarine_debug_write_trace(coordinate.data(), uint32_t(coordinate.size()), TOVARINE_TRACE_READ);
        tovarine_debug_write_trace(sent_with_card_id.data(), uint32_t(sent_with_card_id.size()), TOVARINE_TRACE_WRITE);
        tovarine_destroy();
        initialised_ = false;

        const bool kept = std::string(setting) == "1" || std::string(setting) == "yes";
        const Capture file = read_capture(path_of("trace.pcap"));
        ASSERT_EQ(file.records.size(), 3u);
        Bytes expected_card = card;
        if (!kept) std::fill(expected_card.begin() + 5, expected_card.end(), 0);
        EXPECT_EQ(Bytes(file.records[0].frame.begin() + 42, file.records[0].frame.end()), expected_card);
        EXPECT_EQ(Bytes(file.records[1].frame.begin() + 42, file.records[1].frame.end()), coordinate);
        EXPECT_EQ(Bytes(file.records[2].frame.begin() + 42, file.records[2].frame.end()), sent_with_card_id);
        for (const auto& name : files()) unlink(path_of(name).c_str());
    }
}

}  // namespace
}  // namespace trace_test
