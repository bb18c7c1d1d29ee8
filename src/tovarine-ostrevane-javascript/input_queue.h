// The queue that carries parsed input reports from whoever read them (the
// JavaScript thread itself, or a pad's backstop reader) to their delivery on
// the JavaScript thread (see the lifetime notes in device.h).
#pragma once

#include <uv.h>

#include <cstddef>
#include <cstdint>

#include "tovarine/input.h"

namespace tovarine_js {

// One queued report: a single heap block holding the parsed record, the
// region entry of a button event (the copy's `button.region` points at
// `region`, so the event stays valid when the pad's region table is replaced
// or freed before delivery) and the raw bytes. Blocks are recycled through a
// small pool, so a steady stream allocates nothing.
struct input_report_ref {
    static constexpr uint32_t kRawCapacity = TOVARINE_INPUT_READ_SIZE;  // what one read of the pad takes

    input_report_ref* next;
    tovarine_device* device;
    uint64_t readTime;  // CLOCK_MONOTONIC nanoseconds, taken on the reader right after the read
    tovarine_input_report report;
    tovarine_device_region_info region;
    uint8_t reportType;
    uint32_t rawLength;
    uint8_t raw[kRawCapacity];
};

// Queued reports, oldest first, linked through `next`.
struct input_report_list {
    input_report_ref* head = nullptr;
    input_report_ref* tail = nullptr;
};

// Heap objects and plain handles only: nothing here has a destructor that
// could run at process exit while a reader thread still uses it.
extern input_report_list* deviceInputReports;
extern uv_mutex_t deviceInputMutex;
extern uv_async_t deviceInputEvents;

// Creates the queue, its mutex and its wake-up handle; once per process.
void CreateInputQueue(uv_loop_t* loop);

// The library input callback: runs on the thread that read the report.
void DeviceInputCallback(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t* raw,
                         uint32_t length);

// JavaScript thread: reads what `record` has waiting (at most `maxReports`)
// into the queue, without a wake-up; tovarine_device_read_available's result.
int ReadWaitingReports(tovarine_device* record, uint32_t maxReports);

// JavaScript thread: delivers every queued report, oldest first, then
// updates the loop's references.
void DeliverQueuedReports();

// Drops every report of `record` that is queued or taken for delivery but
// not yet delivered; returns how many. JavaScript thread only.
size_t DiscardQueuedReports(const tovarine_device* record);
// Drops the reports of `record` that wait in the queue, not those taken for
// delivery; any thread (the promise API's close() ends a pad's input on the
// pad's worker, while the JavaScript thread may be delivering).
size_t DiscardWaitingReports(const tovarine_device* record);
bool InputQueueEmpty();

bool IsButtonEvent(uint8_t reportId);

// CLOCK_MONOTONIC in nanoseconds, the clock of readTime.
uint64_t MonotonicNanoseconds();

}  // namespace tovarine_js
