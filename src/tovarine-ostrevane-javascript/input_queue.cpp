// The input queue: filled by whoever reads a pad (the JavaScript thread
// itself, or a pad's backstop reader while that thread is busy: see
// input_wait.cpp), drained on the JavaScript thread (ownership rules in
// device.h).
//
// A reader takes deviceInputMutex once per report: it takes a spare block
// from the pool, fills it, appends it and, on a backstop reader, wakes the
// JavaScript thread only when the queue was empty (a non-empty queue has a
// wake-up pending or is about to be taken). The JavaScript thread takes the whole queue in one
// lock, delivers it, and gives the blocks back in one more.
#include "input_queue.h"

#include <nan.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "device.h"
#include "loop_references.h"

namespace tovarine_js {

input_report_list* deviceInputReports = nullptr;
uv_mutex_t deviceInputMutex;
uv_async_t deviceInputEvents;

namespace {

// Spare blocks kept for reuse, under deviceInputMutex. Enough for the bursts
// a pad sends between two turns of the loop; a larger backlog is freed.
constexpr size_t kSpareBlocksKept = 256;
input_report_ref* spareBlocks = nullptr;
size_t spareCount = 0;

// The reports taken out of the queue and not yet delivered. JavaScript
// thread only, so that a Device destroyed during a delivery (from a
// listener, or by the collector) can drop its reports from here too.
input_report_list delivering;

void Append(input_report_list& list, input_report_ref* block) {
    block->next = nullptr;
    if (list.tail != nullptr)
        list.tail->next = block;
    else
        list.head = block;
    list.tail = block;
}

// Moves every report of `from` to the end of `to`.
void Splice(input_report_list& to, input_report_list& from) {
    if (from.head == nullptr) return;
    if (to.tail != nullptr)
        to.tail->next = from.head;
    else
        to.head = from.head;
    to.tail = from.tail;
    from = input_report_list();
}

input_report_ref* PopOldest(input_report_list& list) {
    input_report_ref* block = list.head;
    if (block != nullptr) {
        list.head = block->next;
        if (list.head == nullptr) list.tail = nullptr;
        block->next = nullptr;
    }
    return block;
}

// Moves the reports of `record` from `list` onto the chain `dropped`.
size_t Unlink(input_report_list& list, const tovarine_device* record, input_report_ref*& dropped) {
    size_t count = 0;
    input_report_list kept;
    while (input_report_ref* block = PopOldest(list)) {
        if (block->device == record) {
            block->next = dropped;
            dropped = block;
            ++count;
        } else {
            Append(kept, block);
        }
    }
    list = kept;
    return count;
}

// A spare block, or null when the pool is empty. Under deviceInputMutex.
input_report_ref* TakeSpareLocked() {
    input_report_ref* block = spareBlocks;
    if (block != nullptr) {
        spareBlocks = block->next;
        --spareCount;
    }
    return block;
}

// Gives a chain of spent blocks back to the pool; what the pool does not
// keep is freed after the lock is released.
void Recycle(input_report_ref* chain) {
    if (chain == nullptr) return;
    uv_mutex_lock(&deviceInputMutex);
    while (chain != nullptr && spareCount < kSpareBlocksKept) {
        input_report_ref* next = chain->next;
        chain->next = spareBlocks;
        spareBlocks = chain;
        ++spareCount;
        chain = next;
    }
    uv_mutex_unlock(&deviceInputMutex);
    while (chain != nullptr) {
        input_report_ref* next = chain->next;
        delete chain;
        chain = next;
    }
}

void Fill(input_report_ref* block, tovarine_device* device, const tovarine_input_report* report, uint8_t type,
          const uint8_t* raw, uint32_t length, uint64_t readTime) {
    block->device = device;
    block->readTime = readTime;
    block->report = *report;
    if (IsButtonEvent(report->report_id) && report->button.region != nullptr) {
        block->region = *report->button.region;
        block->report.button.region = &block->region;
    }
    block->reportType = type;
    block->rawLength = raw != nullptr ? std::min(length, input_report_ref::kRawCapacity) : 0;
    if (block->rawLength > 0) std::memcpy(block->raw, raw, block->rawLength);
}

void ProcessDeviceInputEvents(uv_async_t*);

// Set while the JavaScript thread itself reads a pad: what it queues is
// delivered as soon as the read returns, so no wake-up is sent for it.
thread_local bool readingOnLoop = false;

}  // namespace

void CreateInputQueue(uv_loop_t* loop) {
    if (deviceInputReports == nullptr) deviceInputReports = new input_report_list();
    uv_mutex_init(&deviceInputMutex);
    uv_async_init(loop, &deviceInputEvents, ProcessDeviceInputEvents);
    uv_unref(reinterpret_cast<uv_handle_t*>(&deviceInputEvents));
}

bool IsButtonEvent(uint8_t reportId) {
    return reportId >= TOVARINE_INPUT_BUTTON_DOWN && reportId <= TOVARINE_INPUT_BUTTON_PRESS;
}

uint64_t MonotonicNanoseconds() {
    // uv_hrtime reads CLOCK_MONOTONIC, the clock of process.hrtime and
    // performance.now(), and may be called from any thread.
    return uv_hrtime();
}

void DeviceInputCallback(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t* raw,
                         uint32_t length) {
    if (report == nullptr) return;
    const uint64_t readTime = MonotonicNanoseconds();
    uv_mutex_lock(&deviceInputMutex);
    input_report_ref* block = TakeSpareLocked();
    if (block == nullptr) {
        // The pool is empty only while a backlog grows: allocate outside the lock.
        uv_mutex_unlock(&deviceInputMutex);
        block = new (std::nothrow) input_report_ref;
        if (block == nullptr) return;
        uv_mutex_lock(&deviceInputMutex);
    }
    Fill(block, device, report, type, raw, length, readTime);
    const bool wake = deviceInputReports->head == nullptr && !readingOnLoop;
    Append(*deviceInputReports, block);
    uv_mutex_unlock(&deviceInputMutex);
    if (wake) uv_async_send(&deviceInputEvents);
}

int ReadWaitingReports(tovarine_device* record, uint32_t maxReports) {
    readingOnLoop = true;
    const int read = tovarine_device_read_available(record, maxReports);
    readingOnLoop = false;
    return read;
}

size_t DiscardWaitingReports(const tovarine_device* record) {
    input_report_ref* dropped = nullptr;
    uv_mutex_lock(&deviceInputMutex);
    size_t count = Unlink(*deviceInputReports, record, dropped);
    uv_mutex_unlock(&deviceInputMutex);
    Recycle(dropped);
    return count;
}

size_t DiscardQueuedReports(const tovarine_device* record) {
    size_t count = DiscardWaitingReports(record);
    input_report_ref* dropped = nullptr;
    count += Unlink(delivering, record, dropped);
    Recycle(dropped);
    return count;
}

bool InputQueueEmpty() {
    uv_mutex_lock(&deviceInputMutex);
    bool empty = deviceInputReports->head == nullptr;
    uv_mutex_unlock(&deviceInputMutex);
    return empty && delivering.head == nullptr;
}

void DeliverQueuedReports() {
    Nan::HandleScope scope;
    // Deliver what is queued now; reports that arrive meanwhile wake the
    // loop again, so a fast pad cannot starve timers and I/O.
    uv_mutex_lock(&deviceInputMutex);
    Splice(delivering, *deviceInputReports);
    uv_mutex_unlock(&deviceInputMutex);
    input_report_ref* spent = nullptr;
    while (input_report_ref* queued = PopOldest(delivering)) {
        Device* device = static_cast<Device*>(queued->device->user_data);
        if (device != nullptr) {
            Nan::HandleScope inner;
            v8::Local<v8::Object> keepAlive = device->handle();
            device->NotifyListeners(queued);
            (void)keepAlive;
        }
        queued->next = spent;
        spent = queued;
    }
    Recycle(spent);
    UpdateLoopReferences();
}

namespace {

void ProcessDeviceInputEvents(uv_async_t*) { DeliverQueuedReports(); }

}  // namespace

}  // namespace tovarine_js
