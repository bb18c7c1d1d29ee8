// The serial queues, their workers and the settlement of their promises
// (lifetimes in pad_queue.h).
#include "pad_queue.h"

#include <node.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace tovarine_js {

const char* const kNotRun = "DeviceManager.destroy() was called before this call could run.";

// One call on its way: made and settled on the JavaScript thread, run on a
// worker. The worker reads `call`, `record` and the flags and writes
// `dropped`; the handles are the JavaScript thread's alone.
struct QueuedCall {
    uint64_t sequence = 0;  // order of the call among all calls
    PadCallPtr call;        // null for a refused call
    tovarine_device* record = nullptr;
    CallOwner* owner = nullptr;  // pinned until the settlement
    bool runsWhileDropping = false;
    bool dropped = false;
    PadQueue* queue = nullptr;
    bool abortedWhileQueued = false;  // taken out of its queue by its signal
    Nan::Global<v8::Promise::Resolver> resolver;
    Nan::Global<v8::Value> refusal;
    Nan::Global<v8::Object> signal;           // the call's AbortSignal, if any
    Nan::Global<v8::Function> abortListener;  // on `signal` until the settlement
};

namespace {

// ---- the queues of the process ---------------------------------------------------

// Heap objects that are never freed, so that no static destructor can run
// under a worker at exit.
std::mutex& registryMutex = *new std::mutex();
std::map<std::string, std::weak_ptr<PadQueue>>& padQueues = *new std::map<std::string, std::weak_ptr<PadQueue>>();
constexpr uint64_t kNoDropping = UINT64_MAX;
std::atomic<uint64_t> dropFrom{kNoDropping};  // the first call that is dropped
uint64_t nextSequence = 0;                    // JavaScript thread
bool stopped = false;                         // JavaScript thread

std::vector<std::shared_ptr<PadQueue>> LivePadQueues() {
    std::vector<std::shared_ptr<PadQueue>> live;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto& entry : padQueues)
        if (std::shared_ptr<PadQueue> queue = entry.second.lock()) live.push_back(std::move(queue));
    return live;
}

// ---- completion -----------------------------------------------------------------

std::mutex& completedMutex = *new std::mutex();
std::deque<QueuedCall*>& completed = *new std::deque<QueuedCall*>();
uv_async_t callsDone;
bool completionCreated = false;
size_t pendingCalls = 0;  // queued and not yet settled; JavaScript thread

Nan::Persistent<v8::Object> settleResource;
node::async_context settleContext;

void HoldLoop(bool hold) {
    uv_handle_t* handle = reinterpret_cast<uv_handle_t*>(&callsDone);
    if (hold)
        uv_ref(handle);
    else
        uv_unref(handle);
}

void CallTaken() {
    if (pendingCalls++ == 0) HoldLoop(true);
}

void CallGone() {
    if (--pendingCalls == 0) HoldLoop(false);
}

void PostCompleted(QueuedCall* item) {
    {
        std::lock_guard<std::mutex> lock(completedMutex);
        completed.push_back(item);
    }
    uv_async_send(&callsDone);
}

// The failure of a call as its interruption explains it: destroy() gives
// its own code, close() and the exit path the library's aborted wait.
Failure FailureOf(const PadCall& call) {
    Failure failure = call.GetFailure();
    if (call.Interrupted() == Interruption::Destroy) {
        failure.bindingCode = kDestroyed;
        failure.abort = false;
    }
    return failure;
}

v8::Local<v8::Value> Method(v8::Local<v8::Object> object, const char* name) {
    v8::Local<v8::Value> value;
    if (!Nan::Get(object, Nan::New(name).ToLocalChecked()).ToLocal(&value)) return v8::Local<v8::Value>();
    return value;
}

void CallMethod(v8::Local<v8::Object> object, const char* name, int argc, v8::Local<v8::Value>* argv) {
    v8::Local<v8::Value> method = Method(object, name);
    if (method.IsEmpty() || !method->IsFunction()) return;
    Nan::TryCatch ignored;  // a signal whose methods throw is left as it is
    Nan::Call(method.As<v8::Function>(), object, argc, argv).IsEmpty();
}

NAN_METHOD(OnAbort) {
    QueuedCall* item = static_cast<QueuedCall*>(info.Data().As<v8::External>()->Value());
    item->queue->Abort(item);
}

// Called before the settlement, which frees the item the listener names.
void StopListening(QueuedCall& item) {
    if (item.signal.IsEmpty()) return;
    v8::Local<v8::Value> argv[] = {Nan::New("abort").ToLocalChecked(), Nan::New(item.abortListener)};
    CallMethod(Nan::New(item.signal), "removeEventListener", 2, argv);
    item.signal.Reset();
    item.abortListener.Reset();
}

void ListenForAbort(QueuedCall* item, v8::Local<v8::Object> signal) {
    v8::Local<v8::Function> listener;
    if (!Nan::GetFunction(Nan::New<v8::FunctionTemplate>(OnAbort, Nan::New<v8::External>(item))).ToLocal(&listener))
        return;
    item->signal.Reset(signal);
    item->abortListener.Reset(listener);
    v8::Local<v8::Object> once = Nan::New<v8::Object>();
    Nan::Set(once, Nan::New("once").ToLocalChecked(), Nan::True()).IsJust();
    v8::Local<v8::Value> argv[] = {Nan::New("abort").ToLocalChecked(), listener, once};
    CallMethod(signal, "addEventListener", 3, argv);
}

// Fulfils or rejects the promise; a promise cannot fail to settle except
// while the isolate terminates, when nothing is to be done about it.
void Conclude(v8::Local<v8::Promise::Resolver> resolver, bool fulfilled, v8::Local<v8::Value> value) {
    v8::Local<v8::Context> context = Nan::GetCurrentContext();
    v8::Maybe<bool> settled = fulfilled ? resolver->Resolve(context, value) : resolver->Reject(context, value);
    settled.IsJust();
}

void Settle(QueuedCall& item) {
    v8::Local<v8::Promise::Resolver> resolver = Nan::New(item.resolver);
    v8::Local<v8::Object> signal = item.signal.IsEmpty() ? v8::Local<v8::Object>() : Nan::New(item.signal);
    StopListening(item);
    if (!item.refusal.IsEmpty()) {
        Conclude(resolver, false, Nan::New(item.refusal));
    } else if (item.dropped) {
        Conclude(resolver, false, CodedError(kNotRun, kDestroyed));
    } else if (item.abortedWhileQueued || item.call->Interrupted() == Interruption::Signal) {
        // Whatever the call did before the abort stopped it, it ends as aborted.
        Conclude(resolver, false, SignalAbortError(signal));
    } else if (item.call->Failed()) {
        Conclude(resolver, false, FailureError(FailureOf(*item.call)));
    } else {
        v8::Local<v8::Value> value;
        v8::Local<v8::Value> exception;
        {
            // Settled after the catch has ended: settling runs JavaScript
            // (promise hooks), which must not run while it holds an exception.
            Nan::TryCatch failure;
            value = item.call->Result();
            if (failure.HasCaught()) exception = failure.Exception();
        }
        if (!exception.IsEmpty())
            Conclude(resolver, false, exception);
        else
            Conclude(resolver, true, value.IsEmpty() ? Nan::Undefined().As<v8::Value>() : value);
    }
}

void SettleCompleted(uv_async_t*) {
    std::deque<QueuedCall*> taken;
    {
        std::lock_guard<std::mutex> lock(completedMutex);
        taken.swap(completed);
    }
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    for (QueuedCall* item : taken) {
        {
            Nan::HandleScope scope;
            // The continuations of this promise run when the scope closes,
            // before the next one settles.
            node::CallbackScope callback(isolate, Nan::New(settleResource), settleContext);
            Settle(*item);
        }
        CallOwner* owner = item->owner;
        delete item;
        // Last: the owner may become collectable.
        if (owner != nullptr) owner->CallSettled();
        CallGone();
    }
}

v8::Local<v8::Promise> Watch(QueuedCall* item) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Promise::Resolver> resolver = v8::Promise::Resolver::New(Nan::GetCurrentContext()).ToLocalChecked();
    item->resolver.Reset(resolver);
    item->sequence = nextSequence++;
    if (item->owner != nullptr) item->owner->CallQueued();
    CallTaken();
    return scope.Escape(resolver->GetPromise());
}

}  // namespace

void CreateCallCompletion(uv_loop_t* loop) {
    if (completionCreated) return;
    completionCreated = true;
    uv_async_init(loop, &callsDone, SettleCompleted);
    uv_unref(reinterpret_cast<uv_handle_t*>(&callsDone));
    v8::Local<v8::Object> resource = Nan::New<v8::Object>();
    settleResource.Reset(resource);
    settleContext = node::EmitAsyncInit(v8::Isolate::GetCurrent(), resource, "TovarinePadCall");
}

void ReturnResult(const Arguments& info, PadCall& call) {
    if (call.Failed())
        Nan::ThrowError(FailureError(FailureOf(call)));
    else
        info.GetReturnValue().Set(call.Result());
}

v8::Local<v8::Promise> RejectedPromise(v8::Local<v8::Value> reason) {
    Nan::EscapableHandleScope scope;
    v8::Local<v8::Promise::Resolver> resolver = v8::Promise::Resolver::New(Nan::GetCurrentContext()).ToLocalChecked();
    Conclude(resolver, false, reason);
    return scope.Escape(resolver->GetPromise());
}

// ---- one queue ------------------------------------------------------------------

PadQueue::PadQueue(std::string name) : name_(std::move(name)) {}

PadQueue::~PadQueue() {
    Stop();
    std::lock_guard<std::mutex> lock(registryMutex);
    auto entry = padQueues.find(name_);
    if (entry != padQueues.end() && entry->second.expired()) padQueues.erase(entry);
}

std::shared_ptr<PadQueue> PadQueue::ForPad(const std::string& path) {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::weak_ptr<PadQueue>& entry = padQueues[path];
    std::shared_ptr<PadQueue> queue = entry.lock();
    if (!queue) {
        queue = std::make_shared<PadQueue>(path);
        entry = queue;
    }
    return queue;
}

PadQueue& PadQueue::Manager() {
    static PadQueue& manager = *new PadQueue("");
    return manager;
}

v8::Local<v8::Promise> PadQueue::Enqueue(PadCallPtr call, tovarine_device* record, CallOwner* owner,
                                         bool runsWhileDropping, v8::Local<v8::Object> signal) {
    QueuedCall* item = new QueuedCall();
    item->call = std::move(call);
    item->record = record;
    item->owner = owner;
    item->runsWhileDropping = runsWhileDropping;
    item->queue = this;
    v8::Local<v8::Promise> promise = Watch(item);
    // Only this thread runs the listener or settles the call, so the order
    // of these two does not matter.
    if (!signal.IsEmpty()) ListenForAbort(item, signal);
    Push(item);
    return promise;
}

v8::Local<v8::Promise> PadQueue::EnqueueRefusal(v8::Local<v8::Value> exception, CallOwner* owner) {
    QueuedCall* item = new QueuedCall();
    item->owner = owner;
    item->refusal.Reset(exception);
    v8::Local<v8::Promise> promise = Watch(item);
    Push(item);
    return promise;
}

void PadQueue::Push(QueuedCall* item) {
    if (stopped) return;  // the process is exiting: nothing runs or settles any more
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    changed_.notify_all();
    if (!worker_.joinable()) worker_ = std::thread(&PadQueue::Serve, this);
}

void PadQueue::Serve() {
    pthread_setname_np(pthread_self(), "tovarine-calls");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !items_.empty(); });
        if (stop_) return;
        QueuedCall* item = items_.front();
        items_.pop_front();
        running_ = true;
        runningItem_ = item;
        lock.unlock();
        if (item->call) {
            if (item->sequence >= dropFrom.load() && !item->runsWhileDropping)
                item->dropped = true;
            else
                item->call->Run(item->record);
        }
        lock.lock();
        runningItem_ = nullptr;
        // Before the next call: its waits must not fail for this one's interrupt.
        if (item->call && item->call->Interrupted() != Interruption::None && item->record != nullptr)
            tovarine_clear_device_interrupt(item->record);
        lock.unlock();
        PostCompleted(item);
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

void PadQueue::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || (items_.empty() && !running_); });
}

void PadQueue::RunNow(PadCall& call, tovarine_device* record) {
    // Only the JavaScript thread adds calls, and it is here: once the queue
    // is idle nothing else runs on it until this call returns.
    WaitIdle();
    call.Run(record);
}

void PadQueue::InterruptLocked(QueuedCall* item, Interruption why) {
    if (!item->call) return;
    item->call->Interrupt(why);
    if (item->record != nullptr) tovarine_interrupt_device(item->record);
}

void PadQueue::InterruptRunning(CallOwner* owner, Interruption why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (runningItem_ != nullptr && (owner == nullptr || runningItem_->owner == owner))
        InterruptLocked(runningItem_, why);
}

void PadQueue::Abort(QueuedCall* item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runningItem_ == item) {
            InterruptLocked(item, Interruption::Signal);
            return;
        }
        auto queued = std::find(items_.begin(), items_.end(), item);
        if (queued == items_.end()) return;  // it has run and waits for its settlement
        items_.erase(queued);
        item->abortedWhileQueued = true;
    }
    changed_.notify_all();  // WaitIdle may be waiting for this one
    PostCompleted(item);
}

void PadQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// ---- the whole process ----------------------------------------------------------

void StartDropping() {
    if (dropFrom.load() == kNoDropping) dropFrom.store(nextSequence);
}

void EndDropping() { dropFrom.store(kNoDropping); }

void WaitEveryPadQueueIdle() {
    for (const std::shared_ptr<PadQueue>& queue : LivePadQueues()) queue->WaitIdle();
}

void InterruptEveryRunningCall(Interruption why) {
    for (const std::shared_ptr<PadQueue>& queue : LivePadQueues()) queue->InterruptRunning(nullptr, why);
}

v8::Local<v8::Object> SignalOption(const Arguments& info) {
    if (info.Length() == 0) return v8::Local<v8::Object>();
    v8::Local<v8::Value> last = info[info.Length() - 1];
    if (!last->IsObject() || last->IsArray() || last->IsFunction()) return v8::Local<v8::Object>();
    v8::Local<v8::Value> signal = Method(last.As<v8::Object>(), "signal");
    if (signal.IsEmpty() || !signal->IsObject()) return v8::Local<v8::Object>();
    v8::Local<v8::Context> context = Nan::GetCurrentContext();
    v8::Local<v8::Value> type = Method(context->Global(), "AbortSignal");
    if (type.IsEmpty() || !type->IsFunction()) return v8::Local<v8::Object>();
    bool isSignal = false;
    if (!signal->InstanceOf(context, type.As<v8::Object>()).To(&isSignal) || !isSignal) return v8::Local<v8::Object>();
    return signal.As<v8::Object>();
}

bool SignalAborted(v8::Local<v8::Object> signal) {
    v8::Local<v8::Value> aborted = Method(signal, "aborted");
    return !aborted.IsEmpty() && aborted->IsTrue();
}

v8::Local<v8::Value> SignalAbortError(v8::Local<v8::Object> signal) {
    v8::Local<v8::Value> reason;
    if (!signal.IsEmpty()) reason = Method(signal, "reason");
    return AbortError(kAbortMessage, reason);
}

void StopEveryQueue() {
    if (stopped) return;
    stopped = true;
    // A running call may wait on its pad for seconds: end that wait first.
    InterruptEveryRunningCall(Interruption::Exit);
    // The pads first: a destroy() on the manager's queue may be waiting for them.
    for (const std::shared_ptr<PadQueue>& queue : LivePadQueues()) queue->Stop();
    PadQueue::Manager().Stop();
}

}  // namespace tovarine_js
