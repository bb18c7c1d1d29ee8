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
// - A promise call pins the object too, from the call until its promise has
//   settled (pad_queue.h): a Device with calls queued or running is never
//   collected, so the record those calls use outlives them. One Ref stands
//   for both pins (UpdatePin).
// - The Device of the promise API is the same native class made from a
//   second constructor whose pad methods return promises; the record, the
//   listeners and the input are handled alike. Each Device shares its pad's
//   serial queue with every other Device of the same node path. In the
//   promise API open() and close() run on that queue's worker, which sets
//   user_data and starts or joins the reader there; the set of reading
//   Devices has a lock of its own for that.
// - Whoever reads a pad owns nothing of the binding: the JavaScript thread
//   itself (input_wait.cpp) or, while that thread is busy, the pad's backstop
//   reader. Each copies a parsed report (with the region entry a button
//   event names) into a heap input_report_ref from the queue's pool and
//   appends it under deviceInputMutex; the backstop also signals the async
//   handle when the queue was empty.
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
// - At process exit, with pads still open, ShutdownForExit waits for the call
//   each pad's worker runs and joins the workers, then ends every reader and
//   the hotplug monitor before static destructors run; the queue state is
//   plain memory that is never destroyed, so a late report is harmless.
// - DeviceManager.destroy() likewise waits for the calls made before it, then
//   closes the pads that are still open and joins their readers before it
//   shuts the library down: the library's debug log is torn down unlocked and
//   must not be written by a running reader or call. Those Devices stay
//   pinned until their own close().
#pragma once

#include <nan.h>

#include <memory>
#include <string>

#include "input_queue.h"
#include "listeners.h"
#include "pad_queue.h"
#include "tovarine/input.h"
#include "tovarine/regions.h"

namespace tovarine_js {

// Which of the two APIs an object belongs to.
enum class Api { Sync, Promise };

struct InputWait;
extern const uint32_t kBackstopMs;  // input_wait.cpp

class Device : public Nan::ObjectWrap, public CallOwner {
public:
    static void Init(v8::Local<v8::Object> exports, v8::Local<v8::Object> promiseExports);
    // The native factory used by listing: a new, unpinned Device owning `record`.
    static v8::MaybeLocal<v8::Object> NewInstance(tovarine_device* record, Api api);

    // The constructors of the synchronous and of the promise API.
    static Nan::Persistent<v8::Function> constructor;
    static Nan::Persistent<v8::Function> promiseConstructor;

    // Delivers one queued report to this Device's listeners.
    void NotifyListeners(const input_report_ref* queued);

    static v8::Local<v8::Object> convertInputReport(const input_report_ref* queued);
    static const char* getCardTrackStatusLabel(uint32_t status);
    static v8::Local<v8::Object> convertRegion(const tovarine_device_region_info* region);

    tovarine_device* record() const { return device; }
    // Ends the reader of an open pad; used by the exit path.
    void StopReader();
    // Any thread: ends the reader and the input of this Device and drops the
    // reports still queued for it; the pin stays until close().
    void EndInput();
    // JavaScript thread: drops this pad's reports already taken for delivery.
    void DiscardTakenReports();
    // Any thread: whether open() started the input and close() has not ended it.
    void SetReading(bool value);
    // JavaScript thread: the loop's wait for this pad's input on `descriptor`
    // (a duplicate of the pad's, taken over; input_wait.cpp), and its end.
    void StartInputWait(int descriptor);
    void StopInputWait();
    // JavaScript thread: the loop's wait found the pad closed under it (the
    // pad was unplugged, or a destroy() closed it); tells the promise API's
    // events (the hook of SetInputEndHook) for a Device of that API.
    void InputEndedUnasked();

    // The pin that open() takes and close() releases.
    void PinForOpen();
    void ReleaseOpenPin();

    // The receiver of a method, or null with an Error thrown when it wraps no record.
    static Device* Receiver(const Nan::FunctionCallbackInfo<v8::Value>& info);

    // A pad method's call, made now (synchronous API) or queued (promise API).
    void RunNow(PadCall& call);
    v8::Local<v8::Promise> Enqueue(PadCallPtr call, v8::Local<v8::Object> signal = v8::Local<v8::Object>());
    // Interrupts the call of this Device that its pad's worker runs now.
    void InterruptOwnCall(Interruption why);
    v8::Local<v8::Promise> EnqueueRefusal(v8::Local<v8::Value> exception);

    // The local methods of device.cpp and device_input.cpp.
    static NAN_METHOD(IsOpen);
    static NAN_METHOD(IsButtonDown);
    static NAN_METHOD(AddInputListener);
    static NAN_METHOD(RemoveInputListener);
    static NAN_METHOD(GetDriverName);

private:
    Device() = default;
    ~Device() override;

    void CallQueued() override;
    void CallSettled() override;
    void UpdatePin();

    static NAN_METHOD(New);
    static NAN_METHOD(PadWentAway);
    static NAN_METHOD(SetInputEndHook);
    static NAN_GETTER(GetPath);
    static NAN_GETTER(GetModel);
    static NAN_GETTER(GetManufacturer);
    static NAN_GETTER(GetVendorId);
    static NAN_GETTER(GetProductId);

    static Device* Holder(const Nan::PropertyCallbackInfo<v8::Value>& info);
    static ListenerList* InputListeners(void* context);

    std::string path;
    std::string model;
    std::string manufacturer;
    int32_t productId = 0;
    int32_t vendorId = 0;
    tovarine_device* device = nullptr;
    ListenerList inputCallbacks;
    bool inputTaint = false;
    std::shared_ptr<PadQueue> queue;  // the pad's, set with the record
    InputWait* inputWait = nullptr;   // the loop's wait while the pad is open
    bool openPin = false;
    uint32_t pendingCalls = 0;
    bool pinned = false;
};

}  // namespace tovarine_js
