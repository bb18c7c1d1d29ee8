// The shared pad, the library's view of it, and the probes the benchmarks use
// to know what the reader thread is doing.
#include "pad_session.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace bench_input {

namespace {

// Sets up one virtual pad, starts the library against it and tells the benchmarks which thread
// reads it. start() fills the testbed and the device list, stop() takes both down, and trace()
// runs the two around a change of environment. open_and_read() finds the reader by comparing the
// process's thread ids before and after the start; wait_until_blocked_in_poll() then watches that
// id through /proc. The session must be started before a pad can be opened.
std::set<pid_t> thread_ids() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(pid_t(atoi(entry->d_name)));
        closedir(dir);
    }
    return ids;
}

// The reader waits in poll() on its hidraw descriptor and its wake-up eventfd:
// syscall poll (or ppoll) with two descriptors.
bool in_reader_poll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number, fds, count;
    // A thread that is not blocked shows the single word "running", and one that has ended has no
    // file; both fail here for want of three fields.
    if (!(in >> number >> fds >> count)) return false;
    const bool poll_call = number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll);
    // The kernel prints arguments in hex, so "0x2" parses to 2.
    return poll_call && std::strtoul(count.c_str(), nullptr, 16) == 2;
}

}  // namespace

PadSession& session() {
    static PadSession instance;
    return instance;
}

bool PadSession::start() {
    auto& bed = virtual_pad::Testbed::instance();
    // Pads left from an earlier start would make the count below differ from 1.
    bed.reset();
    pad_ = bed.add_pad();
    tovarine_init();
    int count = tovarine_list_devices(&list_);
    if (count != 1 || !list_) {
        error_ = "the library lists " + std::to_string(count) + " pads, not the one virtual pad";
        return false;
    }
    // Points into list_, which owns the record; it is not freed separately.
    device_ = list_;
    return true;
}

// Also cleans up after a failed start(), when device_ is null but list_ may not be. The device is
// closed before the list that holds it is freed.
void PadSession::stop() {
    if (device_) {
        tovarine_device_read_done(device_);
        // read_done normally closes the device too, so this close covers only one still open.
        if (device_->is_open) tovarine_close_device(device_);
    }
    if (list_) tovarine_free_device_list(list_);
    list_ = device_ = nullptr;
    // The testbed keeps the device until it is destroyed itself; this
    // function-local static may outlive the testbed's.
    pad_ = virtual_pad::Pad();
    tovarine_destroy();
    virtual_pad::Testbed::instance().reset();
    if (!trace_dir_.empty()) {
        unlink((trace_dir_ + "/input.pcap").c_str());
        // rmdir removes only an empty directory, so the capture goes first.
        rmdir(trace_dir_.c_str());
        trace_dir_.clear();
    }
}

bool PadSession::trace(bool on) {
    if (on == tracing_) return true;
    stop();
    if (on) {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/tovarine-bench-trace-XXXXXX";
        if (!mkdtemp(pattern)) {
            error_ = "cannot make a directory for the trace";
            return false;
        }
        trace_dir_ = pattern;
        setenv("TOVARINE_DEBUG_LOCATION", trace_dir_.c_str(), 1);
        setenv("TOVARINE_TRACE_FILE", "input.pcap", 1);
    }
    // Set between stop() and start(), so the next tovarine_init() runs with the new values in
    // place.
    setenv("TOVARINE_TRACE", on ? "1" : "0", 1);
    tracing_ = on;
    return start();
}

bool PadSession::open_and_read(tovarine_input_callback callback, pid_t* reader_tid) {
    if (tovarine_open_device(device_) != 1) {
        error_ = std::string("tovarine_open_device failed: ") + tovarine_get_last_error();
        return false;
    }
    tovarine_register_input_callback(device_, callback);
    // Taken after the open, so a thread started by then is not mistaken for the reader.
    const std::set<pid_t> before = thread_ids();
    tovarine_device_read_until_done(device_);
    if (!device_->read_thread) {
        error_ = "tovarine_device_read_until_done started no reader";
        tovarine_close_device(device_);
        return false;
    }
    std::set<pid_t> started;
    for (pid_t tid : thread_ids())
        if (!before.count(tid)) started.insert(tid);
    // With {100, 101} before and {100, 101, 105} after, 105 is the reader; none or several new ids
    // leave it undecided.
    if (started.size() != 1) {
        error_ = "cannot tell the reader thread apart (" + std::to_string(started.size()) + " new threads)";
        // The reader is already running here, so it is ended through read_done rather than a bare
        // close.
        tovarine_device_read_done(device_);
        return false;
    }
    if (reader_tid) *reader_tid = *started.begin();
    return true;
}

bool wait_until_blocked_in_poll(pid_t tid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (in_reader_poll(tid)) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

long direct_reads() {
    using counter = unsigned long (*)();
    // Looked up once, but the counter is called afresh each time. A result of 0 means the preload
    // is present and has served no read yet.
    static void* symbol = dlsym(RTLD_DEFAULT, "tovarine_bench_direct_reads");
    if (!symbol) return -1;
    return long(reinterpret_cast<counter>(symbol)());
}

const char* read_path_name() { return direct_reads() < 0 ? "read through umockdev" : "read FIFO directly"; }

}  // namespace bench_input
