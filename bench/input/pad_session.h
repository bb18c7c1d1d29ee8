// What every input benchmark shares: one virtual pad, the library initialised
// against it, and the record of that pad from the library's device list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace bench_input {

class PadSession {
public:
    // Adds the pad and initialises the library; false (with `error()`) when
    // the library does not list exactly that one pad.
    bool start();
    void stop();
    // Starts the library again with the packet-capture trace on or off (the
    // capture in a directory of its own, removed by stop()); nothing happens
    // when it already is. False with `error()` when the start fails.
    bool trace(bool on);
    const std::string& error() const { return error_; }

    virtual_pad::Pad& pad() { return pad_; }
    tovarine_device* device() { return device_; }

    // Opens the pad, registers `callback` and starts the reader thread; the
    // new reader's thread id goes to `reader_tid`. False with `error()` set
    // when any step fails (the device is then closed again).
    bool open_and_read(tovarine_input_callback callback, pid_t* reader_tid);

private:
    virtual_pad::Pad pad_;
    tovarine_device* list_ = nullptr;
    tovarine_device* device_ = nullptr;
    std::string error_;
    bool tracing_ = false;
    std::string trace_dir_;
};

PadSession& session();

// True when the thread `tid` of this process sleeps in poll() or ppoll(),
// i.e. the reader waits for input. Polls /proc until `limit` has passed.
bool wait_until_blocked_in_poll(pid_t tid, std::chrono::milliseconds limit);

// Reads that the direct-read preload sent to a FIFO so far; -1 when this
// process does not run under that preload (reads go through umockdev).
long direct_reads();
const char* read_path_name();

}  // namespace bench_input
