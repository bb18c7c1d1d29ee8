#include "loop_references.h"

#include <uv.h>

#include <mutex>
#include <set>
#include <vector>

#include "device.h"
#include "device_manager.h"
#include "input_queue.h"
#include "pad_queue.h"
#include "tovarine/core.h"

namespace tovarine_js {

namespace {

// Heap-allocated and never freed: it must outlive every static destructor
// that could run at exit.
std::set<Device*>* readingDevices = new std::set<Device*>();
std::mutex& readingMutex = *new std::mutex();
bool shutDown = false;

std::vector<Device*> ReadingDevices() {
    std::lock_guard<std::mutex> lock(readingMutex);
    return std::vector<Device*>(readingDevices->begin(), readingDevices->end());
}

// Input can still arrive from a pad whose input runs and which is still open.
bool InputCanArrive(const std::vector<Device*>& reading) {
    for (Device* device : reading)
        if (tovarine_device_is_open(device->record())) return true;
    return false;
}

void SetReferenced(uv_async_t* handle, bool referenced) {
    uv_handle_t* h = reinterpret_cast<uv_handle_t*>(handle);
    if (referenced)
        uv_ref(h);
    else
        uv_unref(h);
}

}  // namespace

void SetReadingDevice(Device* device, bool reading) {
    std::lock_guard<std::mutex> lock(readingMutex);
    if (reading)
        readingDevices->insert(device);
    else
        readingDevices->erase(device);
}

void EndEveryInput() {
    // A copy: ending a Device's input takes it out of the set.
    for (Device* device : ReadingDevices()) {
        device->EndInput();
        device->DiscardTakenReports();
        device->StopInputWait();
        device->InputEndedUnasked();
    }
}

void UpdateLoopReferences() {
    if (shutDown || deviceInputReports == nullptr) return;
    const std::vector<Device*> reading = ReadingDevices();
    SetReferenced(&deviceInputEvents, InputCanArrive(reading) || !InputQueueEmpty());
    SetReferenced(&DeviceManager::hotplugSync, DeviceManager::HotplugListening());
}

void ShutdownForExit() {
    if (shutDown) return;
    shutDown = true;
    // The calls first: a running one still uses its pad and the library.
    StopEveryQueue();
    for (Device* device : ReadingDevices()) device->StopReader();
    if (DeviceManager::hasInited) {
        DeviceManager::hasInited = false;
        tovarine_destroy();
    }
}

}  // namespace tovarine_js
