// The serial queues of the promise API.
//
// Every pad (every device node path) has one queue, shared by all the Device
// objects of that pad, from either API and from any listing; DeviceManager's
// listing has one more. A queue runs its calls one at a time, in the order
// they were made, on a worker thread of its own, started by the first call
// and ended when the last Device of the pad goes; different pads therefore
// run in parallel. The synchronous API uses the same queue: a synchronous
// call waits until every call queued before it has run, then runs at once on
// the JavaScript thread. So calls on one pad run in the order they were made
// across both APIs.
//
// Lifetimes and threads:
// - The JavaScript thread makes every call, every promise and every
//   settlement. A worker only runs the library step of a call (PadCall::Run)
//   and hands the call back through a process-wide completion queue and its
//   libuv wake-up; it never touches a JavaScript value.
// - A queued call belongs to its queue until it has run, then to the
//   completion queue until it is settled; the settlement frees it. Its Device
//   is pinned from the call until the settlement (CallOwner), so a Device
//   with calls queued is never collected, and its record outlives them.
// - Promises settle in the order their calls ran, each in a callback scope
//   of its own, so the continuations of one run before the next settles.
// - DeviceManager.destroy() of either API takes its place after every call
//   made before it, on every queue: the waits of the running ones are
//   interrupted, the queued ones run, then the library goes down. The
//   promise destroy() waits for them on the manager's worker; a call made
//   after it and before it has finished is not run but rejected with
//   kNotRun, in its place.
// - At process exit the running calls are interrupted and waited for (an
//   interrupted library step still returns normally, so none touches what
//   the exit tears down), the calls that have not started never run, and
//   every worker is joined. Nothing is settled any more; what is left is
//   left to the exit.
// - A pending call holds the completion wake-up referenced, so the process
//   lives until its promises have settled, as with node's own fs/promises.
// - Interrupting: a call given an AbortSignal (a last argument { signal })
//   that aborts while it is queued leaves its queue and is rejected at once;
//   while it runs, its record's waits are interrupted
//   (tovarine_interrupt_device), so it ends within a few milliseconds, and
//   the worker clears the interrupt before the next call. close() of a
//   Device interrupts the call of that Device that runs now, destroy() every
//   running call, and the exit path every running call before it joins the
//   workers. An aborted call rejects with an AbortError; an interrupted
//   open() leaves the pad closed.
#pragma once

#include <nan.h>
#include <uv.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pad_call.h"

namespace tovarine_js {

// Told when a call of its own is queued and when that call has settled.
class CallOwner {
public:
    virtual void CallQueued() = 0;
    virtual void CallSettled() = 0;

protected:
    ~CallOwner() = default;
};

struct QueuedCall;

class PadQueue {
public:
    explicit PadQueue(std::string name);
    // Stops and joins the worker; the queue is empty by then (its Devices
    // are gone, so none of their calls is pending).
    ~PadQueue();
    PadQueue(const PadQueue&) = delete;
    PadQueue& operator=(const PadQueue&) = delete;

    // The queue of the pad at `path`, shared by every Device of that pad.
    static std::shared_ptr<PadQueue> ForPad(const std::string& path);
    // The queue of DeviceManager's listing and destroy().
    static PadQueue& Manager();

    // The promise API: queues `call` against `record` and returns its
    // promise. `owner` may be null.
    v8::Local<v8::Promise> Enqueue(PadCallPtr call, tovarine_device* record, CallOwner* owner,
                                   bool runsWhileDropping = false,
                                   v8::Local<v8::Object> signal = v8::Local<v8::Object>());
    // A call whose arguments were refused: its promise is rejected with
    // `exception` in its place in the order.
    v8::Local<v8::Promise> EnqueueRefusal(v8::Local<v8::Value> exception, CallOwner* owner);
    // The synchronous API: waits until every call queued so far has run,
    // then runs `call` on this (the JavaScript) thread.
    void RunNow(PadCall& call, tovarine_device* record);

    // Until every call taken before now has run.
    void WaitIdle();

    // Interrupts the call that runs now, when `owner` made it (any owner
    // when null).
    void InterruptRunning(CallOwner* owner, Interruption why);
    // The abort of a call's signal: out of the queue when it is still
    // queued, interrupted when it runs.
    void Abort(QueuedCall* item);

private:
    friend void StopEveryQueue();
    void Push(QueuedCall* item);
    void Serve();
    void Stop();
    void InterruptLocked(QueuedCall* item, Interruption why);

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedCall*> items_;
    bool running_ = false;
    QueuedCall* runningItem_ = nullptr;  // under mutex_
    bool stop_ = false;
    std::thread worker_;  // started and joined on the JavaScript thread only
};

// The message of a promise whose call was made while destroy() was on its way.
extern const char* const kNotRun;

// The completion queue's wake-up on the default loop; once per process.
void CreateCallCompletion(uv_loop_t* loop);

// The calls made from now until EndDropping() are dropped; except those
// queued with runsWhileDropping (destroy() itself).
void StartDropping();
void EndDropping();
// Waits until every pad queue (not the manager's) has run what it holds.
void WaitEveryPadQueueIdle();
// Interrupts the call that runs on every pad queue (destroy()).
void InterruptEveryRunningCall(Interruption why);
// The AbortSignal of a promise call: its last argument when that is an
// object whose `signal` is an AbortSignal; empty otherwise.
v8::Local<v8::Object> SignalOption(const Arguments& info);
// An AbortError for a signal that has aborted (its reason as the cause).
v8::Local<v8::Value> SignalAbortError(v8::Local<v8::Object> signal);
bool SignalAborted(v8::Local<v8::Object> signal);
// The exit path: waits for the running calls, runs nothing more, joins
// every worker. Safe to call more than once.
void StopEveryQueue();

// The synchronous API's end of a call that has run: its result, or its
// reason thrown as an Error.
void ReturnResult(const Arguments& info, PadCall& call);

// A promise already rejected with `reason`.
v8::Local<v8::Promise> RejectedPromise(v8::Local<v8::Value> reason);

}  // namespace tovarine_js
