#include "loop_references.h"

#include <uv.h>

#include <set>
#include <vector>

#include "device.h"
#include "device_manager.h"
#include "input_queue.h"

namespace tovarine_js {

namespace {

// Heap-allocated and never freed: it must outlive every static destructor
// that could run at exit.
std::set<Device*>* readingDevices = new std::set<Device*>();
bool shutDown = false;

void SetReferenced(uv_async_t* handle, bool referenced) {
    uv_handle_t* h = reinterpret_cast<uv_handle_t*>(handle);
    if (referenced)
        uv_ref(h);
    else
        uv_unref(h);
}

}  // namespace

void AddReadingDevice(Device* device) { readingDevices->insert(device); }
void RemoveReadingDevice(Device* device) { readingDevices->erase(device); }

void EndEveryInput() {
    // A copy: ending a Device's input takes it out of the set.
    std::vector<Device*> devices(readingDevices->begin(), readingDevices->end());
    for (Device* device : devices) device->EndInput();
}

void UpdateLoopReferences() {
    if (shutDown || deviceInputReports == nullptr) return;
    SetReferenced(&deviceInputEvents, !readingDevices->empty() || !InputQueueEmpty());
    SetReferenced(&DeviceManager::hotplugSync, DeviceManager::HotplugListening());
}

void ShutdownForExit() {
    if (shutDown) return;
    shutDown = true;
    for (Device* device : *readingDevices) device->StopReader();
    if (DeviceManager::hasInited) {
        DeviceManager::hasInited = false;
        tovarine_destroy();
    }
}

}  // namespace tovarine_js
