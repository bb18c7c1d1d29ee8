// The JavaScript DeviceManager class: library lifecycle, listing, versions
// and hotplug listeners. Every DeviceManager shares the process-wide state
// below; destroy() on any of them ends it for all.
#pragma once

#include <nan.h>
#include <uv.h>

#include <deque>

#include "listeners.h"
#include "tovarine/core.h"

namespace tovarine_js {

// One hotplug event on its way from the monitor thread to JavaScript.
struct PendingHotplugEvent {
    uint32_t type;  // tovarine_hotplug_type
    char* path;     // heap copy, terminated
};

class DeviceManager : public Nan::ObjectWrap {
public:
    static void Init(v8::Local<v8::Object> exports, v8::Local<v8::Object> promiseExports);
    // Creates the hotplug mutex and wake-up handle; once per process.
    static void CreateHotplugPlumbing(uv_loop_t* loop);
    static bool HotplugListening();

    // The constructors of the synchronous and of the promise API.
    static Nan::Persistent<v8::Function> constructor;
    static Nan::Persistent<v8::Function> promiseConstructor;
    static bool hasInited;
    static ListenerList* hotplugCallbacks;
    static std::deque<PendingHotplugEvent*>* hotplugEvents;
    static uv_mutex_t hotplugMutex;
    static uv_async_t hotplugSync;
    static bool hotplugTaint;

    // The library's hotplug callback: runs on the hotplug monitor thread.
    static void DeviceHotplugCallback(tovarine_hotplug_type type, const char* path);

private:
    DeviceManager() = default;

    static NAN_METHOD(New);
    static NAN_METHOD(GetAttachedDevices);
    static NAN_METHOD(GetAttachedDevicesLater);
    static NAN_METHOD(AddDeviceListener);
    static NAN_METHOD(RemoveDeviceListener);
    static NAN_METHOD(GetWrapperVersion);
    static NAN_METHOD(GetWrapperVersionMajor);
    static NAN_METHOD(GetWrapperVersionMinor);
    static NAN_METHOD(GetWrapperVersionRelease);
    static NAN_METHOD(GetWrapperBuildDate);
    static NAN_METHOD(GetLibraryVersion);
    static NAN_METHOD(GetLibraryVersionMajor);
    static NAN_METHOD(GetLibraryVersionMinor);
    static NAN_METHOD(GetLibraryVersionRelease);
    static NAN_METHOD(GetLibraryBuildDate);
    static NAN_METHOD(Destroy);
    static NAN_METHOD(DestroyLater);

    static void InitialiseLibrary();
    // Ends the library session; only while no call runs on any queue.
    static void FinishSession();
    // The promise destroy(): the calls made from now until the session has
    // finished are dropped.
    static void BeginDestroy();
    // Bumped by every initialisation: a destroy() whose session is already
    // over finds nothing left to do.
    static uint64_t session;
    static bool destroying;
    static void ReleaseHotplugState();
    static void ProcessHotplugEvents(uv_async_t*);
    static void DeliverHotplugEvent(const PendingHotplugEvent& event);
    static ListenerList* HotplugListeners(void* generation);

    // Bumped by destroy(): a walk that began before it stops delivering.
    static uintptr_t hotplugGeneration;
};

}  // namespace tovarine_js
