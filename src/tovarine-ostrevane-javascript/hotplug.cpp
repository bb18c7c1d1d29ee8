// Hotplug events: queued by the library's monitor thread, delivered to the
// DeviceManager listeners on the JavaScript thread.
//
// Ownership: the monitor thread allocates each PendingHotplugEvent and hands
// it to hotplugEvents under hotplugMutex; from then on the queue owns it, and
// the JavaScript thread frees it after its delivery, or destroy() frees it
// unseen. tovarine_destroy() has joined the monitor before destroy() drops the
// queue, so no callback can append to a freed queue. The mutex and the
// wake-up handle live for the whole process: a later DeviceManager reuses
// them, and a wake-up still pending after destroy() finds no queue.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "device_manager.h"
#include "js_object.h"
#include "loop_references.h"
#include "marshal.h"

namespace tovarine_js {

ListenerList* DeviceManager::hotplugCallbacks = nullptr;
std::deque<PendingHotplugEvent*>* DeviceManager::hotplugEvents = nullptr;
uv_mutex_t DeviceManager::hotplugMutex;
uv_async_t DeviceManager::hotplugSync;
bool DeviceManager::hotplugTaint = false;
uintptr_t DeviceManager::hotplugGeneration = 0;

namespace {

Nan::AsyncResource* hotplugResource = nullptr;

Nan::AsyncResource& HotplugResource() {
    if (hotplugResource == nullptr) hotplugResource = new Nan::AsyncResource("TovarineHotplugEvent");
    return *hotplugResource;
}

void FreeEvent(PendingHotplugEvent* event) {
    std::free(event->path);
    delete event;
}

const char* HotplugTypeLabel(uint32_t type) {
    switch (type) {
        case TOVARINE_HOTPLUG_ATTACHED: return "ATTACHED";
        case TOVARINE_HOTPLUG_DETACHED: return "DETACHED";
        default: return "UNKNOWN";
    }
}

bool FunctionArgument(const Nan::FunctionCallbackInfo<v8::Value>& info, const char* message) {
    if (info.Length() >= 1 && info[0]->IsFunction()) return true;
    Refuse(message);
    return false;
}

// The listeners added with { keepAlive: false } (the promise API's
// EventEmitter adds its own so): they hear events, but do not keep the
// process alive. Never freed, like the other process-wide state.
std::vector<Nan::Global<v8::Function>>& quietListeners = *new std::vector<Nan::Global<v8::Function>>();

// False when the options say { keepAlive: false }; false too when reading them threw.
bool KeepsAlive(const Nan::FunctionCallbackInfo<v8::Value>& info, bool* keepAlive) {
    *keepAlive = true;
    if (info.Length() < 2 || !info[1]->IsObject()) return true;
    v8::Local<v8::Value> value;
    if (!Nan::Get(info[1].As<v8::Object>(), Key("keepAlive")).ToLocal(&value)) return false;
    *keepAlive = !value->IsFalse();
    return true;
}

void ForgetQuiet(v8::Local<v8::Function> function) {
    quietListeners.erase(
        std::remove_if(quietListeners.begin(), quietListeners.end(),
                       [&](const Nan::Global<v8::Function>& quiet) { return Nan::New(quiet)->StrictEquals(function); }),
        quietListeners.end());
}

}  // namespace

void DeviceManager::CreateHotplugPlumbing(uv_loop_t* loop) {
    uv_mutex_init(&hotplugMutex);
    uv_async_init(loop, &hotplugSync, ProcessHotplugEvents);
    uv_unref(reinterpret_cast<uv_handle_t*>(&hotplugSync));
}

void DeviceManager::InitialiseLibrary() {
    hasInited = true;
    ++session;
    tovarine_init();
    hotplugCallbacks = new ListenerList();
    uv_mutex_lock(&hotplugMutex);
    hotplugEvents = new std::deque<PendingHotplugEvent*>();
    uv_mutex_unlock(&hotplugMutex);
    tovarine_register_hotplug_callback(DeviceHotplugCallback);
}

void DeviceManager::ReleaseHotplugState() {
    ++hotplugGeneration;
    uv_mutex_lock(&hotplugMutex);
    std::deque<PendingHotplugEvent*>* events = hotplugEvents;
    hotplugEvents = nullptr;
    uv_mutex_unlock(&hotplugMutex);
    if (events != nullptr) {
        for (PendingHotplugEvent* event : *events) FreeEvent(event);
        delete events;
    }
    delete hotplugCallbacks;  // releases the listeners' handles
    hotplugCallbacks = nullptr;
    quietListeners.clear();
}

bool DeviceManager::HotplugListening() {
    return hasInited && hotplugCallbacks != nullptr && hotplugCallbacks->Size() > quietListeners.size();
}

void DeviceManager::DeviceHotplugCallback(tovarine_hotplug_type type, const char* path) {
    std::unique_ptr<PendingHotplugEvent> event(
        new (std::nothrow) PendingHotplugEvent{static_cast<uint32_t>(type), strdup(path != nullptr ? path : "")});
    if (!event || event->path == nullptr) {
        if (event) FreeEvent(event.release());
        return;
    }
    uv_mutex_lock(&hotplugMutex);
    if (hotplugEvents != nullptr) hotplugEvents->push_back(event.release());
    uv_mutex_unlock(&hotplugMutex);
    if (event) FreeEvent(event.release());  // no queue: the library is being torn down
    uv_async_send(&hotplugSync);
}

ListenerList* DeviceManager::HotplugListeners(void* generation) {
    if (!hasInited || reinterpret_cast<uintptr_t>(generation) != hotplugGeneration) return nullptr;
    return hotplugCallbacks;
}

void DeviceManager::DeliverHotplugEvent(const PendingHotplugEvent& pending) {
    Nan::HandleScope scope;
    v8::Local<v8::Object> event = Nan::New<v8::Object>();
    SetText(event, "type", HotplugTypeLabel(pending.type));
    SetText(event, "path", pending.path);
    CallListeners(HotplugListeners, reinterpret_cast<void*>(hotplugGeneration), hotplugTaint, event, HotplugResource());
}

void DeviceManager::ProcessHotplugEvents(uv_async_t*) {
    // Take the whole queue, so that listeners run without the mutex held.
    std::deque<PendingHotplugEvent*> taken;
    uv_mutex_lock(&hotplugMutex);
    if (hotplugEvents != nullptr) taken.swap(*hotplugEvents);
    uv_mutex_unlock(&hotplugMutex);

    Nan::HandleScope scope;
    uintptr_t generation = hotplugGeneration;
    for (PendingHotplugEvent* event : taken) {
        // A listener may have called destroy(): the rest belong to a library
        // session that is over.
        if (hasInited && generation == hotplugGeneration) DeliverHotplugEvent(*event);
        FreeEvent(event);
    }
}

NAN_METHOD(DeviceManager::AddDeviceListener) {
    if (!FunctionArgument(info, "Argument one to addDeviceListener must be a callback function.")) return;
    bool keepAlive = true;
    if (!KeepsAlive(info, &keepAlive)) return;
    if (hotplugCallbacks == nullptr) return;  // destroyed: no list to add to
    hotplugCallbacks->Add(info[0].As<v8::Function>());
    if (!keepAlive) quietListeners.emplace_back(info[0].As<v8::Function>());
    UpdateLoopReferences();
}

NAN_METHOD(DeviceManager::RemoveDeviceListener) {
    if (!FunctionArgument(info, "Argument one to removeDeviceListener must be a callback function.")) return;
    if (hotplugCallbacks == nullptr) return;
    if (hotplugCallbacks->Remove(info[0].As<v8::Function>()) > 0) hotplugTaint = true;
    ForgetQuiet(info[0].As<v8::Function>());
    UpdateLoopReferences();
}

}  // namespace tovarine_js
