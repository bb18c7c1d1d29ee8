// The input queue: filled by the reader threads, drained on the JavaScript
// thread (ownership rules in device.h).
#include "input_queue.h"

#include <nan.h>

#include <memory>
#include <new>

#include "device.h"
#include "loop_references.h"

namespace tovarine_js {

std::deque<input_report_ref*>* deviceInputReports = nullptr;
uv_mutex_t deviceInputMutex;
uv_async_t deviceInputEvents;

namespace {

void ProcessDeviceInputEvents(uv_async_t*);

}  // namespace

void CreateInputQueue(uv_loop_t* loop) {
    if (deviceInputReports == nullptr) deviceInputReports = new std::deque<input_report_ref*>();
    uv_mutex_init(&deviceInputMutex);
    uv_async_init(loop, &deviceInputEvents, ProcessDeviceInputEvents);
    uv_unref(reinterpret_cast<uv_handle_t*>(&deviceInputEvents));
}

bool IsButtonEvent(uint8_t reportId) {
    return reportId >= TOVARINE_INPUT_BUTTON_DOWN && reportId <= TOVARINE_INPUT_BUTTON_PRESS;
}

void DeviceInputCallback(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t* raw,
                         uint32_t length) {
    if (report == nullptr) return;
    std::unique_ptr<input_report_ref> queued(new (std::nothrow) input_report_ref());
    if (!queued) return;
    queued->device = device;
    queued->report = *report;
    if (IsButtonEvent(report->report_id) && report->button.region != nullptr) {
        queued->region = *report->button.region;
        queued->report.button.region = &queued->region;
    }
    queued->reportType = type;
    if (raw != nullptr && length > 0) queued->raw.assign(raw, raw + length);

    uv_mutex_lock(&deviceInputMutex);
    deviceInputReports->push_back(queued.release());
    uv_mutex_unlock(&deviceInputMutex);
    uv_async_send(&deviceInputEvents);
}

size_t DiscardQueuedReports(const tovarine_device* record) {
    size_t dropped = 0;
    uv_mutex_lock(&deviceInputMutex);
    for (auto it = deviceInputReports->begin(); it != deviceInputReports->end();) {
        if ((*it)->device == record) {
            delete *it;
            it = deviceInputReports->erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    uv_mutex_unlock(&deviceInputMutex);
    return dropped;
}

bool InputQueueEmpty() {
    uv_mutex_lock(&deviceInputMutex);
    bool empty = deviceInputReports->empty();
    uv_mutex_unlock(&deviceInputMutex);
    return empty;
}

namespace {

// The oldest queued report, taken out of the queue, or null.
input_report_ref* TakeOldest() {
    uv_mutex_lock(&deviceInputMutex);
    input_report_ref* queued = nullptr;
    if (!deviceInputReports->empty()) {
        queued = deviceInputReports->front();
        deviceInputReports->pop_front();
    }
    uv_mutex_unlock(&deviceInputMutex);
    return queued;
}

size_t QueuedCount() {
    uv_mutex_lock(&deviceInputMutex);
    size_t count = deviceInputReports->size();
    uv_mutex_unlock(&deviceInputMutex);
    return count;
}

void ProcessDeviceInputEvents(uv_async_t*) {
    Nan::HandleScope scope;
    // Deliver what is queued now; reports that arrive meanwhile get another
    // turn of the loop, so a fast pad cannot starve timers and I/O.
    for (size_t budget = QueuedCount(); budget > 0; --budget) {
        std::unique_ptr<input_report_ref> queued(TakeOldest());
        if (!queued) break;
        Device* device = static_cast<Device*>(queued->device->user_data);
        if (device == nullptr) continue;
        Nan::HandleScope inner;
        v8::Local<v8::Object> keepAlive = device->handle();
        device->NotifyListeners(queued.get());
        (void)keepAlive;
    }
    if (!InputQueueEmpty()) uv_async_send(&deviceInputEvents);
    UpdateLoopReferences();
}

}  // namespace

}  // namespace tovarine_js
