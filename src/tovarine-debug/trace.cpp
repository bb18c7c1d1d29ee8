// The trace file: a classic pcap header, then one record per report, each a
// synthetic Ethernet/IPv4/UDP frame whose addresses tell the direction.

#include "tovarine/trace.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "tovarine-debug/state.h"
#include "tovarine-debug/trace_hook.h"

namespace {

constexpr size_t header_size = 24;
constexpr size_t record_header_size = 16;
constexpr size_t frame_header_size = 42;  // Ethernet 14, IPv4 20, UDP 8
constexpr uint16_t udp_port = 1000;

// Reads run on a pad's reader thread and writes on the sender's thread: one
// lock keeps each record whole and in one piece on the stream.
std::mutex trace_lock;

void put_host32(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }
void put_host16(uint8_t* at, uint16_t value) { memcpy(at, &value, sizeof value); }
void put_be16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// The frame in front of a report of `length` bytes. The pad is 1 and the
// host 2; the same pair (a, b) fills the Ethernet destination and source and
// the IPv4 source and destination.
void fill_frame(uint8_t* frame, uint32_t length, uint32_t direction) {
    const uint8_t a = direction == TOVARINE_TRACE_READ ? 1 : 2;
    const uint8_t b = direction == TOVARINE_TRACE_READ ? 2 : 1;
    memset(frame, 0, frame_header_size);
    frame[0] = a;
    frame[6] = b;
    frame[12] = 0x08;  // EtherType IPv4
    frame[14] = 0x45;  // version 4, 20-byte header
    put_be16(frame + 16, length + 28);
    frame[20] = 0x40;  // don't fragment
    frame[22] = 0x80;  // time to live
    frame[23] = 0x11;  // UDP
    frame[26] = a;
    frame[30] = b;
    put_be16(frame + 34, udp_port);
    put_be16(frame + 36, udp_port);
    put_be16(frame + 38, length + 8);
}

void write_and_flush(FILE* stream, const uint8_t* bytes, size_t size) {
    // Errors on the trace stream are ignored: the trace never disturbs the transfer.
    if (fwrite(bytes, 1, size, stream) == size) fflush(stream);
}

}  // namespace

extern "C" {

void tovarine_debug_write_trace_header(void) {
    if (!tovarine_debug_trace_enabled() || !tovarine_debug_is_initialized()) return;
    std::lock_guard<std::mutex> guard(trace_lock);
    // The library writes the header itself when it starts the trace; a
    // second header in the middle of the file would end it for every reader.
    if (tovarine_debug_get_trace_stream()) return;
    const char* directory = tovarine_debug_get_debug_path();
    const char* name = tovarine_debug_get_trace_file();
    FILE* stream = tovarine::debug::open_private_file(
        std::string(directory ? directory : "") + '/' + (name ? name : ""), "wb", "trace");
    if (!stream) return;
    tovarine_debug_set_trace_stream(stream);
    uint8_t header[header_size] = {};
    put_host32(header, 0xA1B2C3D4u);
    put_host16(header + 4, 2);
    put_host16(header + 6, 4);
    put_host32(header + 16, 65535);
    put_host32(header + 20, 1);  // Ethernet
    write_and_flush(stream, header, sizeof header);
}

void tovarine_debug_close_trace_stream(void) {
    std::lock_guard<std::mutex> guard(trace_lock);
    if (FILE* stream = tovarine_debug_get_trace_stream()) {
        fclose(stream);
        tovarine_debug_set_trace_stream(nullptr);
    }
}

void tovarine_debug_write_trace(const unsigned char* buffer, uint32_t length, uint32_t direction) {
    if (!tovarine_debug_trace_enabled()) return;
    if (!buffer) length = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);

    std::vector<uint8_t> record(record_header_size + frame_header_size + length);
    put_host32(record.data(), static_cast<uint32_t>(now.tv_sec));
    put_host32(record.data() + 4, static_cast<uint32_t>(now.tv_nsec / 1000));
    put_host32(record.data() + 8, length + frame_header_size);
    put_host32(record.data() + 12, length + frame_header_size);
    fill_frame(record.data() + record_header_size, length, direction);
    if (length) memcpy(record.data() + record_header_size + frame_header_size, buffer, length);

    std::lock_guard<std::mutex> guard(trace_lock);
    if (FILE* stream = tovarine_debug_get_trace_stream()) write_and_flush(stream, record.data(), record.size());
}

}  // extern "C"

namespace tovarine::debug {

std::atomic<bool> trace_recording{false};

void start_trace() {
    tovarine_debug_write_trace_header();
    std::lock_guard<std::mutex> guard(trace_lock);
    trace_recording = tovarine_debug_get_trace_stream() != nullptr;
}

void stop_trace() {
    trace_recording = false;
    tovarine_debug_close_trace_stream();
}

}  // namespace tovarine::debug
