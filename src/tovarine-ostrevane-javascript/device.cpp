// Device: construction, the factory used by listing, accessors, the basic
// state methods and destruction by the garbage collector.
#include "device.h"

#include "loop_references.h"
#include "marshal.h"
#include "tovarine/core.h"

namespace tovarine_js {

Nan::Persistent<v8::Function> Device::constructor;

namespace {

Nan::Persistent<v8::FunctionTemplate> deviceTemplate;

// The prototype's methods in the order of the published method table.
const char* const kMethodOrder[] = {
        "open",
        "close",
        "getUuid",
        "getUuidString",
        "isOpen",
        "isButtonDown",
        "addInputListener",
        "removeInputListener",
        "getCapabilities",
        "getDisplayInfo",
        "getDisplaySettings",
        "getCoordinateRange",
        "getVersionInfo",
        "getRegions",
        "getErrorCorrectionTable",
        "getSerialNumber",
        "getPowerState",
        "getOperatingModes",
        "getGeneralParameters",
        "getFrequencyAmplitude",
        "getAsicRegister",
        "getPenParameters",
        "getOutputConfiguration",
        "getPeripheralConfiguration",
        "getCalibrationData",
        "getDeviceStatus",
        "getTouchParameters",
        "getCalibrationState",
        "getContactCountMaximum",
        "getConfiguration",
        "getDefaultRegions",
        "getDriverName",
        "setOutputConfiguration",
        "setPeripheralConfiguration",
        "setCalibrationData",
        "setRunMode",
        "setSerialNumber",
        "clearScreen",
        "deleteRegion",
        "setDisplaySettings",
        "setDeviceConfiguration",
        "setFrequencyAmplitude",
        "setPowerState",
        "setFirmwarePage",
        "setFirmwareComplete",
        "setErrorCorrectionTable",
        "setStartupMode",
        "setGeneralParameters",
        "asicReset",
        "setAsicRegister",
        "setPenParameters",
        "setTouchParameters",
        "setPrimaryRegion",
        "writeDisplayChunk",
        "setRegion",
        "updateRegion",
        "saveRegions",
        "calibrate",
        "drawText",
        "getTextWidth",
        "getTextHeight",
        "clearLastError",
        "getResourceIndex",
        "setResourceIndex",
        "getResourceInfo",
        "getResourceAvailability",
        "getResource",
        "setResource",
        "deleteResource",
        "getRegionIndex",
        "setRegionIndex",
        "getDeviceRegion",
        "getDeviceRegions",
        "setDeviceRegion",
        "deleteDeviceRegion",
        "getScreenIndex",
        "setScreenIndex",
        "getScreen",
        "setScreen",
        "deleteScreen",
        "modifyScreen",
        "getScreenRegionInfo",
        "getActiveScreen",
        "setActiveScreen",
        "saveScreensRegions",
};

const char* const kNoRecord =
    "This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.";

}  // namespace

void Device::Init(v8::Local<v8::Object> exports) {
    v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(New);
    tpl->SetClassName(Nan::New("Device").ToLocalChecked());
    tpl->InstanceTemplate()->SetInternalFieldCount(1);

    v8::Local<v8::ObjectTemplate> instance = tpl->InstanceTemplate();
    Nan::SetAccessor(instance, Nan::New("path").ToLocalChecked(), GetPath);
    Nan::SetAccessor(instance, Nan::New("model").ToLocalChecked(), GetModel);
    Nan::SetAccessor(instance, Nan::New("manufacturer").ToLocalChecked(), GetManufacturer);
    Nan::SetAccessor(instance, Nan::New("vendorId").ToLocalChecked(), GetVendorId);
    Nan::SetAccessor(instance, Nan::New("productId").ToLocalChecked(), GetProductId);

    MethodTable methods;
    AddMethod(methods, "open", Open);
    AddMethod(methods, "close", Close);
    AddMethod(methods, "isOpen", IsOpen);
    AddMethod(methods, "isButtonDown", IsButtonDown);
    AddMethod(methods, "addInputListener", AddInputListener);
    AddMethod(methods, "removeInputListener", RemoveInputListener);
    AddMethod(methods, "getDriverName", GetDriverName);
    AddMethod(methods, "clearLastError", ClearLastError);
    RegisterIdentityMethods(methods);
    RegisterRegionMethods(methods);
    RegisterDrawingMethods(methods);
    RegisterCommandMethods(methods);
    RegisterParameterMethods(methods);
    for (const char* name : kMethodOrder) {
        auto method = methods.find(name);
        if (method == methods.end()) continue;
        Nan::SetPrototypeMethod(tpl, name, method->second);
        methods.erase(method);
    }
    for (const auto& method : methods) Nan::SetPrototypeMethod(tpl, method.first.c_str(), method.second);

    deviceTemplate.Reset(tpl);
    v8::Local<v8::Function> function = Nan::GetFunction(tpl).ToLocalChecked();
    constructor.Reset(function);
    Nan::Set(exports, Nan::New("Device").ToLocalChecked(), function);
}

NAN_METHOD(Device::New) {
    if (!info.IsConstructCall()) {
        v8::Local<v8::Object> object;
        if (Nan::NewInstance(Nan::New(constructor)).ToLocal(&object)) info.GetReturnValue().Set(object);
        return;
    }
    Device* self = new Device();
    self->Wrap(info.This());
    info.GetReturnValue().Set(info.This());
}

v8::MaybeLocal<v8::Object> Device::NewInstance(tovarine_device* record) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object;
    if (!Nan::NewInstance(Nan::New(constructor)).ToLocal(&object)) return v8::MaybeLocal<v8::Object>();
    Device* self = ObjectWrap::Unwrap<Device>(object);
    self->device = record;
    self->path = record->path != nullptr ? record->path : "";
    self->model = record->product != nullptr ? record->product : "";
    self->manufacturer = record->manufacturer != nullptr ? record->manufacturer : "";
    self->productId = record->product_id;
    self->vendorId = record->vendor_id;
    return scope.Escape(object);
}

Device::~Device() {
    // Runs from the collector's weak callback, so no JavaScript handles are
    // made here. A collected Device is unpinned, hence closed; stopping a
    // reader that ended by itself is for completeness.
    if (device != nullptr) {
        tovarine_device_read_done(device);
        if (reading) RemoveReadingDevice(this);
        DiscardQueuedReports(device);
        device->next = nullptr;
        device->user_data = nullptr;
        tovarine_free_device_list(device);
        device = nullptr;
    }
    inputCallbacks.Clear();
    UpdateLoopReferences();
}

Device* Device::Receiver(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    // The prototype methods carry the class's signature, so the receiver is
    // always a wrapped Device; what remains is the Device that has no pad.
    Device* self = ObjectWrap::Unwrap<Device>(info.Holder());
    if (self == nullptr || self->device == nullptr) {
        Nan::ThrowError(kNoRecord);
        return nullptr;
    }
    return self;
}

Device* Device::Holder(const Nan::PropertyCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> holder = info.Holder();
    if (holder->InternalFieldCount() < 1 || !Nan::New(deviceTemplate)->HasInstance(holder)) return nullptr;
    return ObjectWrap::Unwrap<Device>(holder);
}

NAN_GETTER(Device::GetPath) {
    if (Device* self = Holder(info)) info.GetReturnValue().Set(Nan::New(self->path).ToLocalChecked());
}

NAN_GETTER(Device::GetModel) {
    if (Device* self = Holder(info)) info.GetReturnValue().Set(Nan::New(self->model).ToLocalChecked());
}

NAN_GETTER(Device::GetManufacturer) {
    if (Device* self = Holder(info)) info.GetReturnValue().Set(Nan::New(self->manufacturer).ToLocalChecked());
}

NAN_GETTER(Device::GetVendorId) {
    if (Device* self = Holder(info)) info.GetReturnValue().Set(self->vendorId);
}

NAN_GETTER(Device::GetProductId) {
    if (Device* self = Holder(info)) info.GetReturnValue().Set(self->productId);
}

NAN_METHOD(Device::IsOpen) {
    if (Device* self = Receiver(info)) info.GetReturnValue().Set(tovarine_device_is_open(self->device) != 0);
}

NAN_METHOD(Device::IsButtonDown) {
    Device* self = Receiver(info);
    if (self == nullptr) return;
    // The reader writes the flag inside its exclusive step: read it there too.
    pthread_mutex_lock(&self->device->reader_lock);
    bool down = self->device->button_down != 0;
    pthread_mutex_unlock(&self->device->reader_lock);
    info.GetReturnValue().Set(down);
}

NAN_METHOD(Device::GetDriverName) {
    Device* self = Receiver(info);
    if (self == nullptr) return;
    if (self->device->driver == nullptr || self->device->driver->get_driver_name == nullptr) {
        Nan::ThrowError("Device driver is null!");
        return;
    }
    const char* name = self->device->driver->get_driver_name();
    info.GetReturnValue().Set(Nan::New(name != nullptr ? name : "").ToLocalChecked());
}

NAN_METHOD(Device::ClearLastError) {
    Device* self = Receiver(info);
    if (self == nullptr) return;
    if (tovarine_clear_last_error(self->device) != 1) ThrowLastError();
}

}  // namespace tovarine_js
