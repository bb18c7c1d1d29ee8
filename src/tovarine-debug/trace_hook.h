// The trace of the library's own report traffic. Every report that crosses
// the boundary between the core and a pad's driver goes through one of
// these helpers (the transfer dispatch and the input dispatch of the core),
// so each pad's feature gets, feature sets, output reports and input reports
// land in the one capture, in the order they were exchanged:
//
//   get     a write record of the request buffer, then a read record of the
//           pad's answer; the answer is empty when the get failed
//   set     a write record of the report, written before it is sent; an
//           empty read record follows when the driver refused it
//   input   a read record of each report the reader read
//
// An empty read record therefore always marks the failure of the transfer
// just before it. The trace is recording from the moment the library's
// initialisation has written the file's header until teardown closes the
// file; while it is not, each helper costs one comparison.
#pragma once

#include <atomic>
#include <cstdint>

#include "tovarine/core.h"

namespace tovarine::debug {

extern std::atomic<bool> trace_recording;

using report_transfer = int (*)(tovarine_device* device, uint8_t* buffer, uint32_t length);

// Out of line: only called while recording.
int record_get(report_transfer get, tovarine_device* device, uint8_t* buffer, uint32_t length);
int record_set(report_transfer send, tovarine_device* device, uint8_t* buffer, uint32_t length);
void record_input(const uint8_t* buffer, uint32_t length);

inline bool recording() { return trace_recording.load(std::memory_order_relaxed); }

inline int traced_get(report_transfer get, tovarine_device* device, uint8_t* buffer, uint32_t length) {
    return recording() ? record_get(get, device, buffer, length) : get(device, buffer, length);
}

inline int traced_set(report_transfer send, tovarine_device* device, uint8_t* buffer, uint32_t length) {
    return recording() ? record_set(send, device, buffer, length) : send(device, buffer, length);
}

inline void traced_input(const uint8_t* buffer, uint32_t length) {
    if (recording()) record_input(buffer, length);
}

// Called by the library's initialisation once the log is set up: when the
// trace is on, creates its file, writes the header and starts recording.
void start_trace();
// Called by the log's teardown: stops recording and closes the file, after
// any record being written has gone out whole.
void stop_trace();

}  // namespace tovarine::debug
