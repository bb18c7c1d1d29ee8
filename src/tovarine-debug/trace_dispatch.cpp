// Wrappers that trace a caller's pair of transfer functions. One pair is kept
// for the whole process, so one transfer table is wrapped at a time; the kept
// functions are never given back.
#include <atomic>

#include "tovarine-debug/state.h"
#include "tovarine/trace.h"

namespace {

// Read on the reader thread and the sender's thread while the wrapping is
// set up on another, hence atomic.
std::atomic<tovarine_trace_write_function> traceWriteFunc{nullptr};
std::atomic<tovarine_trace_read_function> traceReadFunc{nullptr};

}  // namespace

extern "C" {

void tovarine_debug_trace_wrap_dispatch(tovarine_trace_dispatch* dispatch) {
    if (!dispatch || !tovarine_debug_trace_enabled()) return;
    // A table wrapped a second time already holds the wrappers; keeping those
    // as the functions to call would make every transfer call itself.
    if (dispatch->read != tovarine_debug_trace_reader_wrapper) traceReadFunc = dispatch->read;
    if (dispatch->write != tovarine_debug_trace_write_wrapper) traceWriteFunc = dispatch->write;
    if (dispatch->read) dispatch->read = tovarine_debug_trace_reader_wrapper;
    if (dispatch->write) dispatch->write = tovarine_debug_trace_write_wrapper;
}

int tovarine_debug_trace_write_wrapper(uint8_t* buffer, uint32_t length) {
    tovarine_trace_write_function write = traceWriteFunc;
    if (!write) return 0;
    // Traced before it is sent, so a send that fails or hangs is still on record.
    tovarine_debug_write_trace(buffer, length, TOVARINE_TRACE_WRITE);
    return write(buffer, length);
}

int tovarine_debug_trace_reader_wrapper(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    tovarine_trace_read_function read = traceReadFunc;
    if (!read) return 0;
    int result = read(buffer, capacity, length);
    // A reported length beyond the buffer (or a failed read that left it
    // unset) must not make the trace read past the caller's buffer.
    uint32_t traced = length ? *length : 0;
    if (traced > capacity) traced = capacity;
    tovarine_debug_write_trace(buffer, traced, TOVARINE_TRACE_READ);
    return result;
}

}  // extern "C"
