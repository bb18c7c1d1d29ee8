// The queue that carries parsed input reports from the reader threads to the
// JavaScript thread (see the lifetime notes in device.h).
#pragma once

#include <uv.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "tovarine/input.h"

namespace tovarine_js {

// One queued report. A button event's region entry is copied into `region`
// and the copy's `button.region` points there, so the event stays valid when
// the pad's region table is replaced or freed before delivery.
struct input_report_ref {
    tovarine_device* device;
    tovarine_input_report report;
    tovarine_device_region_info region;
    uint8_t reportType;
    std::vector<uint8_t> raw;
};

// Heap objects and plain handles only: nothing here has a destructor that
// could run at process exit while a reader thread still uses it.
extern std::deque<input_report_ref*>* deviceInputReports;
extern uv_mutex_t deviceInputMutex;
extern uv_async_t deviceInputEvents;

// Creates the queue, its mutex and its wake-up handle; once per process.
void CreateInputQueue(uv_loop_t* loop);

// The library input callback: runs on a reader thread.
void DeviceInputCallback(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t* raw,
                         uint32_t length);

// Drops every queued report of `record`; returns how many.
size_t DiscardQueuedReports(const tovarine_device* record);
bool InputQueueEmpty();

bool IsButtonEvent(uint8_t reportId);

}  // namespace tovarine_js
