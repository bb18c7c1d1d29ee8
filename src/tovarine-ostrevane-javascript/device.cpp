// Device: the method table put on the prototypes of both APIs, construction,
// the factory used by listing, accessors, the basic state methods, the pins
// and destruction by the garbage collector.
#include "device.h"

#include <initializer_list>
#include <utility>

#include "device_methods.h"
#include "loop_references.h"
#include "marshal.h"
#include "tovarine-ostrevane/core/exclusion_guard.h"
#include "tovarine/core.h"

namespace tovarine_js {

Nan::Persistent<v8::Function> Device::constructor;
Nan::Persistent<v8::Function> Device::promiseConstructor;

namespace {

// Both APIs' templates: an accessor works on an instance of either.
Nan::Persistent<v8::FunctionTemplate> syncTemplate;
Nan::Persistent<v8::FunctionTemplate> promiseTemplate;

const char* const kNoRecord =
    "This Device wraps no pad: use the Device objects that DeviceManager.getAttachedDevices() returns.";

// One row of the method table: a name and its body of either kind.
struct MethodRow {
    const char* name;
    const PadMethod* pad;
    const LocalMethod* local;
};

#define TOVARINE_PAD_ROW(name) {#name, &methods::name, nullptr},
#define TOVARINE_LOCAL_ROW(name) {#name, nullptr, &methods::name},
const MethodRow kMethodTable[] = {TOVARINE_DEVICE_METHODS(TOVARINE_PAD_ROW, TOVARINE_LOCAL_ROW)};
#undef TOVARINE_PAD_ROW
#undef TOVARINE_LOCAL_ROW
// The 85 methods of the published table, and setTextFont after them.
static_assert(sizeof kMethodTable / sizeof kMethodTable[0] == 86, "the method table has 86 methods");

const PadMethod& MethodOf(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    return *static_cast<const PadMethod*>(info.Data().As<v8::External>()->Value());
}

// A pad method of the synchronous API: the whole call, here and now.
NAN_METHOD(CallNow) {
    Device* self = Device::Receiver(info);
    if (self == nullptr) return;
    PadCallPtr call = MethodOf(info).prepare(info, self);
    if (!call) return;
    self->RunNow(*call);
    ReturnResult(info, *call);
}

// A pad method of the promise API: the arguments now, the call on the pad's
// worker. A refusal rejects the promise, in its place among the pad's calls.
// A last argument { signal } gives the call an AbortSignal (pad_queue.h);
// a signal that has already aborted rejects the call before anything is done.
NAN_METHOD(CallLater) {
    Device* self = nullptr;
    PadCallPtr call;
    v8::Local<v8::Value> refusal;
    v8::Local<v8::Object> signal;
    bool abortedBefore = false;
    {
        // The promise is made after the catch has ended: making it runs
        // JavaScript (promise hooks), which must not run while the catch
        // holds an exception, or the exception escapes as uncaught.
        Nan::TryCatch caught;
        self = Device::Receiver(info);
        if (self != nullptr) signal = SignalOption(info);
        abortedBefore = !signal.IsEmpty() && SignalAborted(signal);
        if (self != nullptr && !abortedBefore && !caught.HasCaught()) call = MethodOf(info).prepare(info, self);
        if (caught.HasCaught()) refusal = caught.Exception();
    }
    if (self == nullptr)
        info.GetReturnValue().Set(RejectedPromise(refusal));
    else if (abortedBefore && refusal.IsEmpty())
        info.GetReturnValue().Set(RejectedPromise(SignalAbortError(signal)));
    else if (!call)
        info.GetReturnValue().Set(self->EnqueueRefusal(refusal.IsEmpty() ? Nan::Undefined().As<v8::Value>() : refusal));
    else
        info.GetReturnValue().Set(self->Enqueue(std::move(call), signal));
}

void SetMethod(v8::Local<v8::FunctionTemplate> tpl, const char* name, Nan::FunctionCallback callback,
               v8::Local<v8::Value> data) {
    v8::Local<v8::FunctionTemplate> method =
        Nan::New<v8::FunctionTemplate>(callback, data, Nan::New<v8::Signature>(tpl));
    v8::Local<v8::String> key = Nan::New(name).ToLocalChecked();
    method->SetClassName(key);
    tpl->PrototypeTemplate()->Set(key, method);
}

using Accessors = std::initializer_list<std::pair<const char*, Nan::GetterCallback>>;

// The accessors are read-only: an assignment is ignored. Without a setter,
// V8 14 (Node 26) would let the assignment put a data property in the
// accessor's place.
void IgnoreAssignment(v8::Local<v8::String>, v8::Local<v8::Value>, const Nan::PropertyCallbackInfo<void>&) {}

v8::Local<v8::FunctionTemplate> MakeTemplate(Nan::FunctionCallback construct, Api api, const Accessors& accessors) {
    v8::Local<v8::FunctionTemplate> tpl = Nan::New<v8::FunctionTemplate>(construct, Nan::New(api == Api::Promise));
    Nan::FunctionCallback padCall = api == Api::Promise ? CallLater : CallNow;
    tpl->SetClassName(Nan::New("Device").ToLocalChecked());
    tpl->InstanceTemplate()->SetInternalFieldCount(1);
    for (const auto& accessor : accessors)
        Nan::SetAccessor(tpl->InstanceTemplate(), Nan::New(accessor.first).ToLocalChecked(), accessor.second,
                         IgnoreAssignment);
    for (const MethodRow& row : kMethodTable) {
        if (row.pad != nullptr)
            SetMethod(tpl, row.name, padCall,
                      Nan::New<v8::External>(const_cast<PadMethod*>(row.pad)));  // never written through
        else
            SetMethod(tpl, row.name, row.local->call, v8::Local<v8::Value>());
    }
    return tpl;
}

}  // namespace

void Device::Init(v8::Local<v8::Object> exports, v8::Local<v8::Object> promiseExports) {
    const Accessors accessors = {
        {"path", GetPath},         {"model", GetModel},         {"manufacturer", GetManufacturer},
        {"vendorId", GetVendorId}, {"productId", GetProductId},
    };
    v8::Local<v8::FunctionTemplate> sync = MakeTemplate(New, Api::Sync, accessors);
    v8::Local<v8::FunctionTemplate> promise = MakeTemplate(New, Api::Promise, accessors);
    syncTemplate.Reset(sync);
    promiseTemplate.Reset(promise);

    v8::Local<v8::Function> function = Nan::GetFunction(sync).ToLocalChecked();
    constructor.Reset(function);
    Nan::Set(exports, Nan::New("Device").ToLocalChecked(), function);
    v8::Local<v8::Function> promiseFunction = Nan::GetFunction(promise).ToLocalChecked();
    promiseConstructor.Reset(promiseFunction);
    Nan::Set(promiseExports, Nan::New("Device").ToLocalChecked(), promiseFunction);
    // For the promise API's 'close' event: whether a closed pad went away.
    v8::Local<v8::Function> unplugged = Nan::GetFunction(Nan::New<v8::FunctionTemplate>(PadWentAway)).ToLocalChecked();
    promiseExports
        ->DefineOwnProperty(Nan::GetCurrentContext(), Nan::New("unplugged").ToLocalChecked(), unplugged, v8::DontEnum)
        .Check();
    // And the one hook told when a pad's input ended without its close().
    v8::Local<v8::Function> hook = Nan::GetFunction(Nan::New<v8::FunctionTemplate>(SetInputEndHook)).ToLocalChecked();
    promiseExports
        ->DefineOwnProperty(Nan::GetCurrentContext(), Nan::New("onInputEnd").ToLocalChecked(), hook, v8::DontEnum)
        .Check();
}

namespace {
// The promise API's hook (lib/promises/emitters.js); JavaScript thread only.
Nan::Global<v8::Function>* inputEndHook = nullptr;
}  // namespace

NAN_METHOD(Device::SetInputEndHook) {
    if (info.Length() < 1 || !info[0]->IsFunction()) return;
    if (inputEndHook == nullptr) inputEndHook = new Nan::Global<v8::Function>();
    inputEndHook->Reset(info[0].As<v8::Function>());
}

void Device::InputEndedUnasked() {
    if (inputEndHook == nullptr || inputEndHook->IsEmpty()) return;
    Nan::HandleScope scope;
    v8::Local<v8::Object> object = handle();
    if (!Nan::New(promiseTemplate)->HasInstance(object)) return;
    v8::Local<v8::Value> argv[] = {object};
    Nan::TryCatch tryCatch;
    Nan::AsyncResource resource("TovarineInputEnd");
    resource.runInAsyncScope(Nan::GetCurrentContext()->Global(), Nan::New(*inputEndHook), 1, argv);
    if (tryCatch.HasCaught()) Nan::FatalException(tryCatch);
}

NAN_METHOD(Device::PadWentAway) {
    if (info.Length() < 1 || !info[0]->IsObject()) return;
    v8::Local<v8::Object> object = info[0].As<v8::Object>();
    if (object->InternalFieldCount() < 1 || !Nan::New(promiseTemplate)->HasInstance(object)) return;
    Device* self = ObjectWrap::Unwrap<Device>(object);
    const bool gone =
        self != nullptr && self->device != nullptr && __atomic_load_n(&self->device->unplugged, __ATOMIC_ACQUIRE) != 0;
    info.GetReturnValue().Set(gone);
}

NAN_METHOD(Device::New) {
    if (!info.IsConstructCall()) {
        const Nan::Persistent<v8::Function>& own = info.Data()->IsTrue() ? promiseConstructor : constructor;
        v8::Local<v8::Object> object;
        if (Nan::NewInstance(Nan::New(own)).ToLocal(&object)) info.GetReturnValue().Set(object);
        return;
    }
    Device* self = new Device();
    self->Wrap(info.This());
    info.GetReturnValue().Set(info.This());
}

v8::MaybeLocal<v8::Object> Device::NewInstance(tovarine_device* record, Api api) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Object> object;
    const Nan::Persistent<v8::Function>& own = api == Api::Promise ? promiseConstructor : constructor;
    if (!Nan::NewInstance(Nan::New(own)).ToLocal(&object)) return v8::MaybeLocal<v8::Object>();
    Device* self = ObjectWrap::Unwrap<Device>(object);
    self->device = record;
    self->path = record->path != nullptr ? record->path : "";
    self->model = record->product != nullptr ? record->product : "";
    self->manufacturer = record->manufacturer != nullptr ? record->manufacturer : "";
    self->productId = record->product_id;
    self->vendorId = record->vendor_id;
    self->queue = PadQueue::ForPad(self->path);
    return scope.Escape(object);
}

Device::~Device() {
    // Runs from the collector's weak callback, so no JavaScript handles are
    // made here. A collected Device is unpinned, hence closed and without a
    // pending call; stopping a reader that ended by itself is for
    // completeness.
    StopInputWait();
    if (device != nullptr) {
        tovarine_device_read_done(device);
        SetReading(false);
        DiscardQueuedReports(device);
        device->next = nullptr;
        device->user_data = nullptr;
        tovarine_free_device_list(device);
        device = nullptr;
    }
    inputCallbacks.Clear();
    UpdateLoopReferences();
    queue.reset();  // joins the pad's worker when this was its last Device
}

Device* Device::Receiver(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    // The prototype methods carry the class's signature, so the receiver is
    // always a wrapped Device; what remains is the Device that has no pad.
    Device* self = ObjectWrap::Unwrap<Device>(info.Holder());
    if (self == nullptr || self->device == nullptr) {
        ThrowCoded(kNoRecord, kInvalidArgument);
        return nullptr;
    }
    return self;
}

Device* Device::Holder(const Nan::PropertyCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Object> holder = info.Holder();
    if (holder->InternalFieldCount() < 1 ||
        !(Nan::New(syncTemplate)->HasInstance(holder) || Nan::New(promiseTemplate)->HasInstance(holder)))
        return nullptr;
    return ObjectWrap::Unwrap<Device>(holder);
}

// ---- pins and calls ---------------------------------------------------------------

void Device::UpdatePin() {
    const bool wanted = openPin || pendingCalls > 0;
    if (wanted && !pinned) {
        pinned = true;
        Ref();
    } else if (!wanted && pinned) {
        pinned = false;
        Unref();  // the object may be collected from here on
    }
}

void Device::PinForOpen() {
    openPin = true;
    UpdatePin();
}

void Device::ReleaseOpenPin() {
    openPin = false;
    UpdatePin();
}

void Device::CallQueued() {
    ++pendingCalls;
    UpdatePin();
}

void Device::CallSettled() {
    --pendingCalls;
    UpdatePin();
}

void Device::RunNow(PadCall& call) { queue->RunNow(call, device); }

v8::Local<v8::Promise> Device::Enqueue(PadCallPtr call, v8::Local<v8::Object> signal) {
    return queue->Enqueue(std::move(call), device, this, false, signal);
}

void Device::InterruptOwnCall(Interruption why) { queue->InterruptRunning(this, why); }

v8::Local<v8::Promise> Device::EnqueueRefusal(v8::Local<v8::Value> exception) {
    return queue->EnqueueRefusal(exception, this);
}

// ---- accessors and the basic methods ----------------------------------------------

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
    bool down;
    {
        tovarine::exclusion_guard exclusion(self->device);
        down = self->device->button_down != 0;
    }
    info.GetReturnValue().Set(down);
}

NAN_METHOD(Device::GetDriverName) {
    Device* self = Receiver(info);
    if (self == nullptr) return;
    if (self->device->driver == nullptr || self->device->driver->get_driver_name == nullptr) {
        ThrowCoded("Device driver is null!", CodeName(TOVARINE_ERROR_FAILED));
        return;
    }
    const char* name = self->device->driver->get_driver_name();
    info.GetReturnValue().Set(Nan::New(name != nullptr ? name : "").ToLocalChecked());
}

const LocalMethod methods::isOpen{Device::IsOpen};
const LocalMethod methods::isButtonDown{Device::IsButtonDown};
const LocalMethod methods::getDriverName{Device::GetDriverName};

const PadMethod methods::clearLastError{[](const Arguments&, Device*) {
    return MakeCall([](tovarine_device* device) { return Succeeded(tovarine_clear_last_error(device)); });
}};

}  // namespace tovarine_js
