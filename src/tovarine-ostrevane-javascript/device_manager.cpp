// DeviceManager: construction, listing, versions and destroy().
#include "device_manager.h"

#include "device.h"
#include "loop_references.h"
#include "marshal.h"

namespace tovarine_js {

Nan::Persistent<v8::Function> DeviceManager::constructor;
bool DeviceManager::hasInited = false;

namespace {

const char* const kWrapperVersion = "1.2.75";
const int kWrapperVersionMajor = 1;
const int kWrapperVersionMinor = 2;
const int kWrapperVersionRelease = 75;
const char* const kWrapperBuildDate = "2022-08-30 23:37:34+0000";

void ReturnText(const Nan::FunctionCallbackInfo<v8::Value>& info, const char* text) {
    info.GetReturnValue().Set(Nan::New(text != nullptr ? text : "").ToLocalChecked());
}

}  // namespace

void DeviceManager::Init(v8::Local<v8::Object> exports) {
    v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(New);
    tpl->SetClassName(Nan::New("DeviceManager").ToLocalChecked());
    tpl->InstanceTemplate()->SetInternalFieldCount(1);

    Nan::SetPrototypeMethod(tpl, "getAttachedDevices", GetAttachedDevices);
    Nan::SetPrototypeMethod(tpl, "addDeviceListener", AddDeviceListener);
    Nan::SetPrototypeMethod(tpl, "removeDeviceListener", RemoveDeviceListener);
    Nan::SetPrototypeMethod(tpl, "getWrapperVersion", GetWrapperVersion);
    Nan::SetPrototypeMethod(tpl, "getWrapperVersionMajor", GetWrapperVersionMajor);
    Nan::SetPrototypeMethod(tpl, "getWrapperVersionMinor", GetWrapperVersionMinor);
    Nan::SetPrototypeMethod(tpl, "getWrapperVersionRelease", GetWrapperVersionRelease);
    Nan::SetPrototypeMethod(tpl, "getWrapperBuildDate", GetWrapperBuildDate);
    Nan::SetPrototypeMethod(tpl, "getLibraryVersion", GetLibraryVersion);
    Nan::SetPrototypeMethod(tpl, "getLibraryVersionMajor", GetLibraryVersionMajor);
    Nan::SetPrototypeMethod(tpl, "getLibraryVersionMinor", GetLibraryVersionMinor);
    Nan::SetPrototypeMethod(tpl, "getLibraryVersionRelease", GetLibraryVersionRelease);
    Nan::SetPrototypeMethod(tpl, "getLibraryBuildDate", GetLibraryBuildDate);
    Nan::SetPrototypeMethod(tpl, "destroy", Destroy);

    v8::Local<v8::Function> function = Nan::GetFunction(tpl).ToLocalChecked();
    constructor.Reset(function);
    Nan::Set(exports, Nan::New("DeviceManager").ToLocalChecked(), function);
}

NAN_METHOD(DeviceManager::New) {
    if (!info.IsConstructCall()) {
        v8::Local<v8::Object> object;
        if (Nan::NewInstance(Nan::New(constructor)).ToLocal(&object)) info.GetReturnValue().Set(object);
        return;
    }
    DeviceManager* self = new DeviceManager();
    self->Wrap(info.This());
    // Pinned until destroy(): the object stands for the library's lifetime.
    self->Ref();
    if (!hasInited) InitialiseLibrary();
    info.GetReturnValue().Set(info.This());
}

NAN_METHOD(DeviceManager::GetAttachedDevices) {
    tovarine_device* list = nullptr;
    if (tovarine_list_devices(&list) != 1) {
        ThrowLastError();
        return;
    }
    uint32_t count = tovarine_count_device_list(list);
    v8::Local<v8::Array> devices = Nan::New<v8::Array>(count);
    // Each Device owns exactly its record: cut the chain first, so that no
    // record points at another one that a collected Device freed.
    uint32_t index = 0;
    for (tovarine_device* record = list; record != nullptr; ++index) {
        tovarine_device* next = record->next;
        record->next = nullptr;
        v8::Local<v8::Object> device;
        if (!Device::NewInstance(record).ToLocal(&device)) {
            tovarine_free_device_list(record);
            for (tovarine_device* rest = next; rest != nullptr;) {
                tovarine_device* after = rest->next;
                rest->next = nullptr;
                tovarine_free_device_list(rest);
                rest = after;
            }
            return;  // the construction's exception is pending
        }
        Nan::Set(devices, index, device);
        record = next;
    }
    info.GetReturnValue().Set(devices);
}

NAN_METHOD(DeviceManager::GetWrapperVersion) { ReturnText(info, kWrapperVersion); }
NAN_METHOD(DeviceManager::GetWrapperVersionMajor) { info.GetReturnValue().Set(kWrapperVersionMajor); }
NAN_METHOD(DeviceManager::GetWrapperVersionMinor) { info.GetReturnValue().Set(kWrapperVersionMinor); }
NAN_METHOD(DeviceManager::GetWrapperVersionRelease) { info.GetReturnValue().Set(kWrapperVersionRelease); }
NAN_METHOD(DeviceManager::GetWrapperBuildDate) { ReturnText(info, kWrapperBuildDate); }
NAN_METHOD(DeviceManager::GetLibraryVersion) { ReturnText(info, tovarine_get_ostrevane_version()); }
NAN_METHOD(DeviceManager::GetLibraryVersionMajor) {
    info.GetReturnValue().Set(tovarine_get_ostrevane_version_major());
}
NAN_METHOD(DeviceManager::GetLibraryVersionMinor) {
    info.GetReturnValue().Set(tovarine_get_ostrevane_version_minor());
}
NAN_METHOD(DeviceManager::GetLibraryVersionRelease) {
    info.GetReturnValue().Set(tovarine_get_ostrevane_version_release());
}
NAN_METHOD(DeviceManager::GetLibraryBuildDate) { ReturnText(info, tovarine_get_ostrevane_build_date()); }

NAN_METHOD(DeviceManager::Destroy) {
    DeviceManager* self = ObjectWrap::Unwrap<DeviceManager>(info.Holder());
    if (hasInited) {
        // No reader may run while the library shuts its debug log down.
        EndEveryInput();
        tovarine_destroy();  // the monitor thread has ended when this returns
        hasInited = false;
        ReleaseHotplugState();
    }
    UpdateLoopReferences();
    // A second destroy() on the same object has no pin left to release.
    if (self != nullptr && self->refs_ > 0) self->Unref();
}

}  // namespace tovarine_js
