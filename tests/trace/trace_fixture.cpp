#include "trace_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/library.h"

namespace trace_test {

namespace {

uint32_t le32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Capture read_capture(const std::string& path) {
    Capture capture;
    const Bytes bytes = read_bytes(path);
    if (bytes.size() < 24) return capture;
    capture.header.assign(bytes.begin(), bytes.begin() + 24);
    size_t at = 24;
    while (at + 16 <= bytes.size()) {
        Record record;
        record.seconds = le32(bytes, at);
        record.microseconds = le32(bytes, at + 4);
        record.captured = le32(bytes, at + 8);
        record.original = le32(bytes, at + 12);
        at += 16;
        if (bytes.size() - at < record.captured) return capture;
        record.frame.assign(bytes.begin() + at, bytes.begin() + at + record.captured);
        at += record.captured;
        capture.records.push_back(record);
    }
    capture.complete = at == bytes.size();
    return capture;
}

Bytes frame_for(bool read, uint32_t length, uint16_t source_port) {
    const uint8_t a = read ? 0x01 : 0x02;
    const uint8_t b = read ? 0x02 : 0x01;
    // Ethernet: a read to 01:00:00:00:00:00 from 02:00:00:00:00:00, a
    // write to 02:00:00:00:00:00 from the unicast 02:00:00:00:00:01.
    const uint8_t destination_first = read ? 0x01 : 0x02;
    const uint8_t destination = 0x00;
    const uint8_t source = read ? 0x00 : 0x01;
    const uint32_t ip = length + 28;
    const uint32_t udp = length + 8;
    return {
        destination_first,
        0,
        0,
        0,
        0,
        destination,  // 16: destination
        0x02,
        0,
        0,
        0,
        0,
        source,  // 22: source
        0x08,
        0x00,  // 28: EtherType IPv4
        0x45,
        0x00,  // 30: version and header length, 31
        uint8_t(ip >> 8),
        uint8_t(ip),  // 32: total length, big-endian
        0x00,
        0x00,  // 34: identification
        0x40,
        0x00,  // 36: don't fragment, 37
        0x80,
        0x11,  // 38: time to live, 39: UDP
        0x00,
        0x00,  // 40: header checksum
        a,
        0,
        0,
        0,  // 42: first address
        b,
        0,
        0,
        0,  // 46: second address
        uint8_t(source_port >> 8),
        uint8_t(source_port),  // 50: source port
        0x03,
        0xE8,  // 52: destination port 1000
        uint8_t(udp >> 8),
        uint8_t(udp),  // 54: UDP length, big-endian
        0x00,
        0x00,  // 56: UDP checksum
    };
}

void TraceTest::SetUp() {
    environment_.clear();
    char pattern[] = "/tmp/tovarine-test-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    virtual_pad::Testbed::instance().reset();
}

void TraceTest::TearDown() {
    if (initialised_) tovarine_destroy();
    virtual_pad::Testbed::instance().reset();
    for (const auto& name : files()) unlink(path_of(name).c_str());
    rmdir(dir_.c_str());
    environment_.restore();
}

std::vector<std::string> TraceTest::files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(dir_.c_str())) {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void TraceTest::enable_trace(bool with_log) {
    if (with_log) {
        set("TOVARINE_DEBUG", "1");
        set("TOVARINE_DEBUG_FILE", "test.log");
    }
    set("TOVARINE_TRACE", "1");
    set("TOVARINE_TRACE_FILE", "trace.pcap");
    set("TOVARINE_DEBUG_LOCATION", dir_.c_str());
}

void TraceTest::init() {
    tovarine_init();
    initialised_ = true;
}

void PadTraceTest::open_pad() {
    pad_ = virtual_pad::Testbed::instance().add_pad();
    init();
    ASSERT_TRUE(test_support::open_listed_pad(pad_, &list_, &device_, tovarine_real_open_device));
    pad_.clear_log();
}

void PadTraceTest::TearDown() {
    if (device_ && device_->fd >= 0) tovarine_real_close_device(device_);
    device_ = nullptr;
    tovarine_free_device_list(list_);
    list_ = nullptr;
    TraceTest::TearDown();
}

}  // namespace trace_test
