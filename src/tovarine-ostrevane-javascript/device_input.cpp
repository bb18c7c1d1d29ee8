// Device: open and close, the input listeners, and delivery of one report
// (ownership rules in device.h).
#include "device.h"
#include "device_methods.h"
#include "input_convert.h"
#include "input_queue.h"
#include "js_object.h"
#include "loop_references.h"
#include "marshal.h"
#include "tovarine/core.h"

namespace tovarine_js {

namespace {

Nan::AsyncResource* inputResource = nullptr;

Nan::AsyncResource& InputResource() {
    // One resource for every input delivery, kept for the life of the process.
    if (inputResource == nullptr) inputResource = new Nan::AsyncResource("TovarineInputEvent");
    return *inputResource;
}

bool FunctionArgument(const Nan::FunctionCallbackInfo<v8::Value>& info, const char* message) {
    if (info.Length() >= 1 && info[0]->IsFunction()) return true;
    Nan::ThrowError(message);
    return false;
}

// The listener options: { hostTime: true } asks for the second argument
// { hostTime }. Anything but an object is no options. False when reading
// the option threw.
bool WantsHostTime(const Nan::FunctionCallbackInfo<v8::Value>& info, bool* hostTime) {
    *hostTime = false;
    if (info.Length() < 2 || !info[1]->IsObject()) return true;
    v8::Local<v8::Value> value;
    if (!Nan::Get(info[1].As<v8::Object>(), Key("hostTime")).ToLocal(&value)) return false;
    *hostTime = value->BooleanValue(v8::Isolate::GetCurrent());
    return true;
}

}  // namespace

void Device::SetReading(bool value) { SetReadingDevice(this, value); }

void Device::StopReader() {
    if (device != nullptr) tovarine_device_read_done(device);
}

void Device::EndInput() {
    StopReader();
    SetReading(false);
    // The reader has ended: nothing more of this pad can be queued, and what
    // is queued was read before the close, so it is not delivered.
    if (device != nullptr) DiscardQueuedReports(device);
}

// open() pins the object at once, also for a call that is still queued: the
// pin stays even when the open fails, until close().
const PadMethod methods::open{[](const Arguments&, Device* self) {
    self->PinForOpen();
    // The work may run on the pad's worker: the descriptor the loop waits
    // on is taken there, while no other call of this pad can close it.
    return MakeCall<int>(
        [self](tovarine_device* record, int& descriptor) {
            descriptor = -1;
            // The open waits for a reader that ended by itself (the pad was unplugged).
            if (tovarine_open_device(record) != 1) return false;
            record->user_data = self;
            tovarine_register_input_callback(record, DeviceInputCallback);
            self->SetReading(true);
            tovarine_device_read_behind(record, kBackstopMs);
            descriptor = tovarine_device_input_descriptor(record);
            return true;
        },
        [self](int& descriptor) -> v8::Local<v8::Value> {
            self->StartInputWait(descriptor);
            descriptor = -1;
            UpdateLoopReferences();
            return Nan::Undefined();
        });
}};

// close() never fails.
const PadMethod methods::close{[](const Arguments&, Device* self) {
    return MakeCall<bool>(
        [self](tovarine_device*, bool&) {
            self->EndInput();
            return true;
        },
        [self](bool&) -> v8::Local<v8::Value> {
            self->StopInputWait();
            UpdateLoopReferences();
            // Last: the object may be collected once the pin is gone.
            self->ReleaseOpenPin();
            return Nan::Undefined();
        });
}};

NAN_METHOD(Device::AddInputListener) {
    Device* self = Receiver(info);
    if (self == nullptr || !FunctionArgument(info, "Argument one to addInputListener must be a callback function."))
        return;
    bool hostTime = false;
    if (!WantsHostTime(info, &hostTime)) return;
    if (hostTime) StartHostClock();
    self->inputCallbacks.Add(info[0].As<v8::Function>(), hostTime);
    self->inputTaint = true;
}

NAN_METHOD(Device::RemoveInputListener) {
    Device* self = Receiver(info);
    if (self == nullptr || !FunctionArgument(info, "Argument one to removeInputListener must be a callback function."))
        return;
    if (self->inputCallbacks.Remove(info[0].As<v8::Function>()) > 0) self->inputTaint = true;
}

ListenerList* Device::InputListeners(void* context) { return &static_cast<Device*>(context)->inputCallbacks; }

const LocalMethod methods::addInputListener{Device::AddInputListener};
const LocalMethod methods::removeInputListener{Device::RemoveInputListener};

void Device::NotifyListeners(const input_report_ref* queued) {
    Nan::HandleScope scope;
    v8::Local<v8::Object> event = convertInputReport(queued);
    if (event.IsEmpty()) return;  // JavaScript can no longer run
    const EventDetails details{
        [](const void* report) { return InputDetails(static_cast<const input_report_ref*>(report)->readTime); },
        queued};
    CallListeners(InputListeners, this, inputTaint, event, InputResource(), &details);
}

}  // namespace tovarine_js
