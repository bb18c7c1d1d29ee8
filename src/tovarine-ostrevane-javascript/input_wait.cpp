// The JavaScript thread's own wait for a pad's input.
//
// An open pad's input is read on the JavaScript thread: the loop polls a
// duplicate of the pad's descriptor (a uv_poll handle) and, when it is
// readable, reads what waits with tovarine_device_read_available and
// delivers it at once. One thread wakes per report, and a quiet pad costs
// nothing. The pad's reader runs beside it as a backstop
// (tovarine_device_read_behind): it reads only input the loop has left
// waiting, when JavaScript keeps the thread busy, and queues it for the
// next turn of the loop, which a hidraw node's short queue would not
// survive. Both read inside the record's reader exclusion
// and append to the one input queue, so reports keep their order.
//
// The handle never holds the loop (deviceInputEvents does that, while input
// can arrive: loop_references.h), but it tells the loop when a pad goes
// away: an unplugged pad's descriptor polls as hung up, the read fails and
// closes the record (or the backstop already did), and the wait ends.
//
// The handle lives on the heap, apart from its Device: a Device destroyed
// during a delivery only detaches it, and libuv frees it after its close.
#include <unistd.h>
#include <uv.h>

#include "device.h"
#include "input_queue.h"
#include "loop_references.h"
#include "tovarine/core.h"

namespace tovarine_js {

// How long the backstop leaves a loop that has shown it keeps up alone: 20
// reports at the pad's 1,000 a second, well inside the 64 a hidraw
// descriptor keeps should the loop fall busy meanwhile, and long enough that
// the backstop wakes only a few dozen times a second while reports flow.
const uint32_t kBackstopMs = 20;

// Reads per turn of the loop: a pad in full flow cannot starve timers and
// other I/O, and the next turn finds the descriptor still readable.
constexpr uint32_t kReportsPerTurn = 64;

struct InputWait {
    uv_poll_t handle;
    int descriptor;
    Device* device;  // null once the wait has ended
};

namespace {

void Freed(uv_handle_t* handle) { delete static_cast<InputWait*>(handle->data); }

// The descriptor goes at once, not after the handle's close: until then the
// pad would keep queueing reports for a descriptor nobody reads. Closing
// the handle has taken it out of the loop's poll set by then.
void End(InputWait* wait) {
    wait->device = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(&wait->handle), Freed);
    close(wait->descriptor);
    wait->descriptor = -1;
}

void Readable(uv_poll_t* handle, int status, int) {
    auto* wait = static_cast<InputWait*>(handle->data);
    Device* device = wait->device;
    if (device == nullptr) return;
    const int read = status < 0 ? -1 : ReadWaitingReports(device->record(), kReportsPerTurn);
    // What this read queued, after what the backstop queued before it.
    DeliverQueuedReports();
    // A listener may have closed the pad or ended the wait meanwhile, and a
    // destroyed Device has detached it.
    if (read < 0 && wait->device != nullptr) {
        Nan::HandleScope scope;
        Device* ended = wait->device;
        v8::Local<v8::Object> keepAlive = ended->handle();
        ended->StopInputWait();
        ended->InputEndedUnasked();
        (void)keepAlive;
    }
}

}  // namespace

void Device::StartInputWait(int descriptor) {
    StopInputWait();
    if (descriptor < 0) return;  // the backstop alone delivers then
    auto* wait = new InputWait();
    wait->descriptor = descriptor;
    wait->device = this;
    wait->handle.data = wait;
    if (uv_poll_init(deviceInputEvents.loop, &wait->handle, descriptor) != 0) {
        close(descriptor);
        delete wait;
        return;
    }
    uv_unref(reinterpret_cast<uv_handle_t*>(&wait->handle));
    uv_poll_start(&wait->handle, UV_READABLE | UV_DISCONNECT, Readable);
    inputWait = wait;
}

void Device::StopInputWait() {
    if (inputWait == nullptr) return;
    End(inputWait);
    inputWait = nullptr;
    UpdateLoopReferences();
}

}  // namespace tovarine_js
