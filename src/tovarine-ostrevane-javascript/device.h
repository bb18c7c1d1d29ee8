// The JavaScript Device class: one pad, its input listeners and its input.
//
// Lifetimes: who owns what, and who frees it when.
//
// - A Device owns exactly one tovarine_device record, from the listing that
//   made it (getAttachedDevices cuts the list's `next` links at once) until
//   its destructor, which frees that record alone. A Device made with
//   `new Device()` owns none, and every method of it throws before touching
//   anything.
// - open() pins the JavaScript object (Ref) and sets the record's user_data
//   to the native Device; close() ends the reader and releases the pin. So a
//   Device whose reader runs can never be collected, and user_data is valid
//   whenever a report of the record is looked up. A pad unplugged while open
//   is closed by its own reader; the Device stays pinned until close(), but
//   stops holding the event loop once its pad is seen closed (below).
// - A reader thread owns nothing of the binding. It copies each parsed report
//   (with the region entry a button event names) into a heap
//   input_report_ref from the queue's pool, appends it under
//   deviceInputMutex and signals the async handle when the queue was empty.
//   The queue owns the copies; the JavaScript thread takes the whole queue
//   at once, delivers it in order and gives the blocks back to the pool.
// - During a delivery the Device's JavaScript object is held by a local
//   handle, so a listener may close() it, drop every reference to it or
//   remove listeners: it stays alive until the delivery returns. close()
//   drops the reports still queued for its pad, so none reaches a listener
//   after close() returns (the report being delivered, if close() came from
//   one of its listeners, still goes to the listeners after it).
// - A collected Device (necessarily closed) discards its queued reports under
//   deviceInputMutex before it frees its record, so no queued report outlives
//   its record.
// - Listener lists hold strong handles to the functions; removal, close of
//   the list by destruction, or DeviceManager.destroy() (hotplug) releases them.
// - At process exit, with pads still open, ShutdownForExit ends every reader
//   and the hotplug monitor before static destructors run; the queue state is
//   plain memory that is never destroyed, so a late report is harmless.
// - DeviceManager.destroy() likewise closes the pads that are still open and
//   joins their readers before it shuts the library down: the library's debug
//   log is torn down unlocked and must not be written by a running reader.
//   Those Devices stay pinned until their own close().
#pragma once

#include <nan.h>

#include <map>
#include <string>

#include "input_queue.h"
#include "listeners.h"
#include "tovarine/input.h"
#include "tovarine/regions.h"

namespace tovarine_js {

// Methods by name, gathered before they are put on the Device prototype.
using MethodTable = std::map<std::string, Nan::FunctionCallback>;
inline void AddMethod(MethodTable& methods, const char* name, Nan::FunctionCallback callback) {
    methods[name] = callback;
}

class Device : public Nan::ObjectWrap {
public:
    static void Init(v8::Local<v8::Object> exports);
    // The native factory used by listing: a new, unpinned Device owning `record`.
    static v8::MaybeLocal<v8::Object> NewInstance(tovarine_device* record);

    static Nan::Persistent<v8::Function> constructor;

    // Delivers one queued report to this Device's listeners.
    void NotifyListeners(const input_report_ref* queued);

    static v8::Local<v8::Object> convertInputReport(const input_report_ref* queued);
    static const char* getCardTrackStatusLabel(uint32_t status);
    static v8::Local<v8::Object> convertRegion(const tovarine_device_region_info* region);

    tovarine_device* record() const { return device; }
    bool IsReading() const { return reading; }
    // Ends the reader of an open pad; used by the exit path.
    void StopReader();
    // Ends the reader and the input of this Device and drops the reports
    // still queued for it; the pin stays until close().
    void EndInput();

    // The receiver of a method, or null with an Error thrown when it wraps no record.
    static Device* Receiver(const Nan::FunctionCallbackInfo<v8::Value>& info);

    // The method groups over the library, one file each. Each adds its
    // methods to the table; Init puts them on the prototype in the order of
    // the published method table.
    static void RegisterIdentityMethods(MethodTable& methods);   // device_identity.cpp
    static void RegisterRegionMethods(MethodTable& methods);     // device_regions.cpp
    static void RegisterDrawingMethods(MethodTable& methods);    // device_drawing.cpp
    static void RegisterCommandMethods(MethodTable& methods);    // device_commands.cpp
    static void RegisterParameterMethods(MethodTable& methods);  // device_parameters.cpp

private:
    Device() = default;
    ~Device() override;

    static NAN_METHOD(New);
    static NAN_GETTER(GetPath);
    static NAN_GETTER(GetModel);
    static NAN_GETTER(GetManufacturer);
    static NAN_GETTER(GetVendorId);
    static NAN_GETTER(GetProductId);

    static NAN_METHOD(Open);
    static NAN_METHOD(Close);
    static NAN_METHOD(IsOpen);
    static NAN_METHOD(IsButtonDown);
    static NAN_METHOD(AddInputListener);
    static NAN_METHOD(RemoveInputListener);
    static NAN_METHOD(GetDriverName);
    static NAN_METHOD(ClearLastError);

    static Device* Holder(const Nan::PropertyCallbackInfo<v8::Value>& info);
    static ListenerList* InputListeners(void* context);

    void SetReading(bool value);

    std::string path;
    std::string model;
    std::string manufacturer;
    int32_t productId = 0;
    int32_t vendorId = 0;
    tovarine_device* device = nullptr;
    ListenerList inputCallbacks;
    bool inputTaint = false;
    bool reading = false;  // between a successful open() and close()
};

}  // namespace tovarine_js
