// Device: open and close, the input listeners, and delivery of one report
// (ownership rules in device.h).
#include <unistd.h>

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
    Refuse(message);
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
    // is queued was read before the close, so it is not delivered. This may
    // run on the pad's worker: the reports the JavaScript thread has taken
    // for delivery are dropped there, by DiscardTakenReports.
    if (device != nullptr) DiscardWaitingReports(device);
}

void Device::DiscardTakenReports() {
    if (device != nullptr) DiscardQueuedReports(device);
}

// Opening a pad. An open whose wait is interrupted fails with the library's
// text; one interrupted after its last wait is closed again before the
// input starts, so an interrupted open always leaves the pad closed.
//
// The work may run on the pad's worker: the descriptor the loop waits on is
// taken there, while no other call of this pad can close it, and handed to
// the loop's wait in the result, on the JavaScript thread. A call that never
// gets to its result (rejected after an abort) closes it again.
class OpenCall final : public PadCall {
public:
    explicit OpenCall(Device* self) : self_(self) {}
    ~OpenCall() override {
        if (descriptor_ >= 0) close(descriptor_);
    }
    v8::Local<v8::Value> Result() override {
        self_->StartInputWait(descriptor_);
        descriptor_ = -1;
        UpdateLoopReferences();
        return Nan::Undefined();
    }

private:
    bool Work(tovarine_device* record) override {
        // The open waits for a reader that ended by itself (the pad was unplugged).
        if (tovarine_open_device(record) != 1) return false;
        if (Interrupted() != Interruption::None) {
            tovarine_close_device(record);
            reason_ = "Opening was interrupted while the device was initialising.";
            reasonCode_ = TOVARINE_ERROR_ABORTED;
            return false;
        }
        record->user_data = self_;
        tovarine_register_input_callback(record, DeviceInputCallback);
        self_->SetReading(true);
        tovarine_device_read_behind(record, kBackstopMs);
        descriptor_ = tovarine_device_input_descriptor(record);
        return true;
    }
    Device* self_;
    int descriptor_ = -1;
};

// open() pins the object at once, also for a call that is still queued: the
// pin stays even when the open fails, until close().
const PadMethod methods::open{[](const Arguments&, Device* self) -> PadCallPtr {
    self->PinForOpen();
    return std::make_unique<OpenCall>(self);
}};

// close() never fails. In the promise API it first ends a wait of this
// Device's call that runs now (an open of a pad that stays initialising):
// that call is rejected, and the close runs right after it.
const PadMethod methods::close{[](const Arguments&, Device* self) {
    self->InterruptOwnCall(Interruption::Close);
    return MakeCall<bool>(
        [self](tovarine_device*, bool&) {
            self->EndInput();
            return true;
        },
        [self](bool&) -> v8::Local<v8::Value> {
            self->DiscardTakenReports();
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
