// The trace file: a classic pcap header, then one record per report, each a
// synthetic Ethernet/IPv4/UDP frame whose addresses tell the direction.
//
// Every frame is one a packet analyser takes without a warning: the host's
// and the pad's Ethernet addresses are unicast ones, and a report too long
// for one datagram within the snapshot length goes out as several records
// in a row, each a whole datagram of the next part (the parts after the
// first from port 1001, so they are not taken for reports of their own).
// Records are stamped under the lock that orders them, so their times never
// go backwards. A magnetic-card report keeps its ID, format, track statuses
// and length but not its track characters, unless TOVARINE_TRACE_CARD_DATA
// asks for them: a trace is sent around for support, card numbers must not be.

#include "tovarine/trace.h"

#include <sys/stat.h>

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
constexpr uint16_t continuation_port = 1001;  // source port of a long report's later parts
constexpr uint32_t snapshot_length = 65535;
// The most report bytes one record carries: its frame within the snapshot length.
constexpr uint32_t max_part = snapshot_length - frame_header_size;
// Ethernet addresses: a read goes to 01:00:00:00:00:00 from
// 02:00:00:00:00:00, a write to 02:00:00:00:00:00 from 02:00:00:00:00:01.
// The write's source is not the read's destination because 01:... is a
// group address, which a frame may be sent to but never come from
// (Wireshark flags every such frame); reads keep their addresses.
constexpr uint8_t read_destination[6] = {0x01, 0, 0, 0, 0, 0};
constexpr uint8_t pad_mac[6] = {0x02, 0, 0, 0, 0, 0x00};
constexpr uint8_t host_source[6] = {0x02, 0, 0, 0, 0, 0x01};
// The magnetic-card input report: ID, format and three track statuses, then the tracks.
constexpr uint8_t card_report_id = 12;
constexpr uint32_t card_track_offset = 5;

// Reads run on a pad's reader thread and writes on the sender's thread: one
// lock keeps each record whole and in one piece on the stream.
std::mutex trace_lock;

void put_host32(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }
void put_host16(uint8_t* at, uint16_t value) { memcpy(at, &value, sizeof value); }
void put_be16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// The frame in front of `length` report bytes. At the IPv4 level the pad
// is 1.0.0.0 and the host 2.0.0.0, so a read goes from 1 to 2.
void fill_frame(uint8_t* frame, uint32_t length, uint32_t direction, uint16_t source_port) {
    const bool read = direction == TOVARINE_TRACE_READ;
    const uint8_t a = read ? 1 : 2;
    const uint8_t b = read ? 2 : 1;
    memset(frame, 0, frame_header_size);
    memcpy(frame, read ? read_destination : pad_mac, 6);  // destination
    memcpy(frame + 6, read ? pad_mac : host_source, 6);   // source
    frame[12] = 0x08;                                     // EtherType IPv4
    frame[14] = 0x45;                                     // version 4, 20-byte header
    put_be16(frame + 16, length + 28);
    frame[20] = 0x40;  // don't fragment
    frame[22] = 0x80;  // time to live
    frame[23] = 0x11;  // UDP
    frame[26] = a;
    frame[30] = b;
    put_be16(frame + 34, source_port);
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
    FILE* stream = tovarine::debug::open_private_file(
        tovarine::debug::file_path(tovarine_debug_get_debug_path(), tovarine_debug_get_trace_file()), "ab", "trace",
        true);
    if (!stream) return;
    tovarine_debug_set_trace_stream(stream);
    // A file this process traced into before (an earlier initialisation)
    // has its header: its records go on after those of that time.
    struct stat info {};
    if (fstat(fileno(stream), &info) == 0 && info.st_size > 0) return;
    uint8_t header[header_size] = {};
    put_host32(header, 0xA1B2C3D4u);
    put_host16(header + 4, 2);
    put_host16(header + 6, 4);
    put_host32(header + 16, snapshot_length);
    put_host32(header + 20, 1);  // Ethernet
    write_and_flush(stream, header, sizeof header);
}

void tovarine_debug_close_trace_stream(void) {
    std::lock_guard<std::mutex> guard(trace_lock);
    if (FILE* stream = tovarine_debug_get_trace_stream()) {
        tovarine::debug::close_private_file(stream);
        tovarine_debug_set_trace_stream(nullptr);
    }
}

void tovarine_debug_write_trace(const unsigned char* buffer, uint32_t length, uint32_t direction) {
    if (!tovarine_debug_trace_enabled()) return;
    if (!buffer) length = 0;
    const bool blank_tracks = direction == TOVARINE_TRACE_READ && length > card_track_offset &&
                              buffer[0] == card_report_id && !tovarine_debug_trace_card_data();

    // Each part: the record header, the frame, then its bytes of the report.
    const uint32_t parts = length == 0 ? 1 : uint32_t((uint64_t(length) + max_part - 1) / max_part);
    std::vector<uint8_t> records(size_t(parts) * (record_header_size + frame_header_size) + length);
    uint8_t* at = records.data();
    for (uint32_t part = 0, offset = 0; part < parts; ++part) {
        const uint32_t size = length - offset < max_part ? length - offset : max_part;
        put_host32(at + 8, size + frame_header_size);
        put_host32(at + 12, size + frame_header_size);
        fill_frame(at + record_header_size, size, direction, part == 0 ? udp_port : continuation_port);
        at += record_header_size + frame_header_size;
        if (size) memcpy(at, buffer + offset, size);
        if (blank_tracks) {
            const uint32_t from = offset < card_track_offset ? card_track_offset - offset : 0;
            if (from < size) memset(at + from, 0, size - from);
        }
        at += size;
        offset += size;
    }

    std::lock_guard<std::mutex> guard(trace_lock);
    FILE* stream = tovarine_debug_get_trace_stream();
    if (!stream) return;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Every part but the last is full, so part i starts i full records in.
    for (uint32_t part = 0; part < parts; ++part) {
        uint8_t* stamp = records.data() + size_t(part) * (record_header_size + frame_header_size + max_part);
        put_host32(stamp, static_cast<uint32_t>(now.tv_sec));
        put_host32(stamp + 4, static_cast<uint32_t>(now.tv_nsec / 1000));
    }
    write_and_flush(stream, records.data(), records.size());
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
