// DeviceManager of both APIs: construction, listing, versions and destroy().
#include "device_manager.h"

#include "device.h"
#include "loop_references.h"
#include "pad_queue.h"

namespace tovarine_js {

Nan::Persistent<v8::Function> DeviceManager::constructor;
Nan::Persistent<v8::Function> DeviceManager::promiseConstructor;
bool DeviceManager::hasInited = false;
uint64_t DeviceManager::session = 0;
bool DeviceManager::destroying = false;

namespace {

const char* const kWrapperVersion = "1.2.75";
const int kWrapperVersionMajor = 1;
const int kWrapperVersionMinor = 2;
const int kWrapperVersionRelease = 75;
const char* const kWrapperBuildDate = "2022-08-30 23:37:34+0000";

void ReturnText(const Nan::FunctionCallbackInfo<v8::Value>& info, const char* text) {
    info.GetReturnValue().Set(Nan::New(text != nullptr ? text : "").ToLocalChecked());
}

// A listing as the library returns it; whatever no Device took is freed.
struct Listing {
    tovarine_device* list = nullptr;
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() { FreeChain(list); }
    // Frees every record of the chain from `record` on, one by one, so that
    // a record's `next` link is never followed into another Device's record.
    static void FreeChain(tovarine_device* record) {
        while (record != nullptr) {
            tovarine_device* next = record->next;
            record->next = nullptr;
            tovarine_free_device_list(record);
            record = next;
        }
    }
};

// One Device per record, of the API that listed them.
v8::Local<v8::Value> DevicesOf(Listing& listing, Api api) {
    uint32_t count = tovarine_count_device_list(listing.list);
    v8::Local<v8::Array> devices = Nan::New<v8::Array>(count);
    // Each Device owns exactly its record: cut the chain first, so that no
    // record points at another one that a collected Device freed.
    uint32_t index = 0;
    while (listing.list != nullptr) {
        tovarine_device* record = listing.list;
        listing.list = record->next;
        record->next = nullptr;
        v8::Local<v8::Object> device;
        if (!Device::NewInstance(record, api).ToLocal(&device)) {
            tovarine_free_device_list(record);
            return v8::Local<v8::Value>();  // the construction's exception is pending
        }
        Nan::Set(devices, index++, device);
    }
    return devices;
}

PadCallPtr ListDevices(Api api) {
    return MakeCall<Listing>(
        [](tovarine_device*, Listing& listing) { return tovarine_list_devices(&listing.list) == 1; },
        [api](Listing& listing) { return DevicesOf(listing, api); });
}

// One row per method: its function in the synchronous and in the promise API.
struct ManagerMethod {
    const char* name;
    Nan::FunctionCallback sync;
    Nan::FunctionCallback promise;
};

}  // namespace

void DeviceManager::Init(v8::Local<v8::Object> exports, v8::Local<v8::Object> promiseExports) {
    const ManagerMethod methods[] = {
        {"getAttachedDevices", GetAttachedDevices, GetAttachedDevicesLater},
        {"addDeviceListener", AddDeviceListener, AddDeviceListener},
        {"removeDeviceListener", RemoveDeviceListener, RemoveDeviceListener},
        {"getWrapperVersion", GetWrapperVersion, GetWrapperVersion},
        {"getWrapperVersionMajor", GetWrapperVersionMajor, GetWrapperVersionMajor},
        {"getWrapperVersionMinor", GetWrapperVersionMinor, GetWrapperVersionMinor},
        {"getWrapperVersionRelease", GetWrapperVersionRelease, GetWrapperVersionRelease},
        {"getWrapperBuildDate", GetWrapperBuildDate, GetWrapperBuildDate},
        {"getLibraryVersion", GetLibraryVersion, GetLibraryVersion},
        {"getLibraryVersionMajor", GetLibraryVersionMajor, GetLibraryVersionMajor},
        {"getLibraryVersionMinor", GetLibraryVersionMinor, GetLibraryVersionMinor},
        {"getLibraryVersionRelease", GetLibraryVersionRelease, GetLibraryVersionRelease},
        {"getLibraryBuildDate", GetLibraryBuildDate, GetLibraryBuildDate},
        {"destroy", Destroy, DestroyLater},
    };
    for (Api api : {Api::Sync, Api::Promise}) {
        const bool promise = api == Api::Promise;
        v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(New, Nan::New(promise));
        tpl->SetClassName(Nan::New("DeviceManager").ToLocalChecked());
        tpl->InstanceTemplate()->SetInternalFieldCount(1);
        for (const ManagerMethod& method : methods)
            Nan::SetPrototypeMethod(tpl, method.name, promise ? method.promise : method.sync);
        v8::Local<v8::Function> function = Nan::GetFunction(tpl).ToLocalChecked();
        (promise ? promiseConstructor : constructor).Reset(function);
        Nan::Set(promise ? promiseExports : exports, Nan::New("DeviceManager").ToLocalChecked(), function);
    }
}

NAN_METHOD(DeviceManager::New) {
    if (!info.IsConstructCall()) {
        const Nan::Persistent<v8::Function>& own = info.Data()->IsTrue() ? promiseConstructor : constructor;
        v8::Local<v8::Object> object;
        if (Nan::NewInstance(Nan::New(own)).ToLocal(&object)) info.GetReturnValue().Set(object);
        return;
    }
    DeviceManager* self = new DeviceManager();
    self->Wrap(info.This());
    // Pinned until destroy(): the object stands for the library's lifetime.
    self->Ref();
    if (hasInited && destroying) {
        // A promise destroy() is on its way: finish it now, so that this
        // manager starts a session of its own rather than join one that is
        // about to end.
        PadQueue::Manager().WaitIdle();
        FinishSession();
    }
    if (!hasInited) InitialiseLibrary();
    info.GetReturnValue().Set(info.This());
}

NAN_METHOD(DeviceManager::GetAttachedDevices) {
    PadCallPtr call = ListDevices(Api::Sync);
    PadQueue::Manager().RunNow(*call, nullptr);
    ReturnResult(info, *call);
}

NAN_METHOD(DeviceManager::GetAttachedDevicesLater) {
    info.GetReturnValue().Set(PadQueue::Manager().Enqueue(ListDevices(Api::Promise), nullptr, nullptr));
}

NAN_METHOD(DeviceManager::GetWrapperVersion) { ReturnText(info, kWrapperVersion); }
NAN_METHOD(DeviceManager::GetWrapperVersionMajor) { info.GetReturnValue().Set(kWrapperVersionMajor); }
NAN_METHOD(DeviceManager::GetWrapperVersionMinor) { info.GetReturnValue().Set(kWrapperVersionMinor); }
NAN_METHOD(DeviceManager::GetWrapperVersionRelease) { info.GetReturnValue().Set(kWrapperVersionRelease); }
NAN_METHOD(DeviceManager::GetWrapperBuildDate) { ReturnText(info, kWrapperBuildDate); }
NAN_METHOD(DeviceManager::GetLibraryVersion) { ReturnText(info, tovarine_get_ostrevane_version()); }
NAN_METHOD(DeviceManager::GetLibraryVersionMajor) { info.GetReturnValue().Set(tovarine_get_ostrevane_version_major()); }
NAN_METHOD(DeviceManager::GetLibraryVersionMinor) { info.GetReturnValue().Set(tovarine_get_ostrevane_version_minor()); }
NAN_METHOD(DeviceManager::GetLibraryVersionRelease) {
    info.GetReturnValue().Set(tovarine_get_ostrevane_version_release());
}
NAN_METHOD(DeviceManager::GetLibraryBuildDate) { ReturnText(info, tovarine_get_ostrevane_build_date()); }

void DeviceManager::BeginDestroy() {
    destroying = true;
    StartDropping();
}

void DeviceManager::FinishSession() {
    if (!hasInited) return;
    // No reader may run while the library shuts its debug log down.
    EndEveryInput();
    tovarine_destroy();  // the monitor thread has ended when this returns
    hasInited = false;
    ReleaseHotplugState();
    destroying = false;
    EndDropping();
}

// A synchronous call like any other: it waits until every promise call
// made before it has run, on every pad, then ends the library.
NAN_METHOD(DeviceManager::Destroy) {
    DeviceManager* self = ObjectWrap::Unwrap<DeviceManager>(info.Holder());
    if (hasInited) {
        // A call that waits on its pad would hold destroy() for seconds.
        InterruptEveryRunningCall(Interruption::Destroy);
        PadQueue::Manager().WaitIdle();
        WaitEveryPadQueueIdle();
        FinishSession();
    }
    UpdateLoopReferences();
    // A second destroy() on the same object has no pin left to release.
    if (self != nullptr && self->refs_ > 0) self->Unref();
}

// The same, with the waiting on the manager's worker; the calls made
// meanwhile are dropped.
NAN_METHOD(DeviceManager::DestroyLater) {
    DeviceManager* self = ObjectWrap::Unwrap<DeviceManager>(info.Holder());
    if (hasInited) {
        BeginDestroy();
        InterruptEveryRunningCall(Interruption::Destroy);
    }
    const uint64_t ending = session;
    PadCallPtr call = MakeCall<bool>(
        [](tovarine_device*, bool&) {
            WaitEveryPadQueueIdle();
            return true;
        },
        [ending](bool&) -> v8::Local<v8::Value> {
            if (session == ending) FinishSession();
            UpdateLoopReferences();
            return Nan::Undefined();
        });
    info.GetReturnValue().Set(PadQueue::Manager().Enqueue(std::move(call), nullptr, nullptr, true));
    if (self != nullptr && self->refs_ > 0) self->Unref();
}

}  // namespace tovarine_js
