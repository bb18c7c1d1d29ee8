// One call of a method that talks to a pad, split where it crosses threads.
//
//   prepare  (JavaScript thread)  checks and converts the arguments into plain
//                                 data, or throws the method's message
//   Run      (any thread)         the library calls; touches no JavaScript
//   Result   (JavaScript thread)  turns what Run obtained into the method's value
//
// The synchronous API does all three at once on the JavaScript thread; the
// promise API runs Run on the pad's worker (pad_queue.h). So both APIs share
// one body, and a failure carries the same text in both: the last-error text
// of the thread that ran the call, read right after the failing library call,
// or the binding's own reason given to Run's work; and the same code beside
// it (errors.h).
#pragma once

#include <nan.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "errors.h"
#include "tovarine/core.h"

namespace tovarine_js {

class Device;
using Arguments = Nan::FunctionCallbackInfo<v8::Value>;

// Why a call's waits on the pad were interrupted (pad_queue.h).
enum class Interruption { None, Signal, Close, Destroy, Exit };

class PadCall {
public:
    virtual ~PadCall() = default;

    void Run(tovarine_device* device) {
        failed_ = !Work(device);
        if (!failed_) return;
        if (reason_.empty()) {
            failure_ = Failure::FromThread();
        } else {
            failure_.message = reason_;
            failure_.code = reasonCode_;
        }
    }
    bool Failed() const { return failed_; }
    const std::string& Reason() const { return failure_.message; }
    const Failure& GetFailure() const { return failure_; }
    // Any thread: the first interruption counts.
    void Interrupt(Interruption why) {
        int none = static_cast<int>(Interruption::None);
        interruption_.compare_exchange_strong(none, static_cast<int>(why));
    }
    Interruption Interrupted() const { return static_cast<Interruption>(interruption_.load()); }
    // Only after a successful Run.
    virtual v8::Local<v8::Value> Result() { return Nan::Undefined(); }

protected:
    // False on failure; `reason_` may be set to a reason of the binding's own.
    virtual bool Work(tovarine_device* device) = 0;
    std::string reason_;
    tovarine_error_code reasonCode_ = TOVARINE_ERROR_FAILED;

private:
    bool failed_ = false;
    Failure failure_;
    std::atomic<int> interruption_{static_cast<int>(Interruption::None)};
};

using PadCallPtr = std::unique_ptr<PadCall>;

namespace pad_call_detail {

// Work as `bool(device, value)`, or `bool(device, value, reason)` when it
// may fail for a reason of the binding's own.
template <typename WorkFn, typename Value>
bool Invoke(WorkFn& work, tovarine_device* device, Value& value, std::string& reason) {
    if constexpr (std::is_invocable_r_v<bool, WorkFn&, tovarine_device*, Value&, std::string&>)
        return work(device, value, reason);
    else
        return work(device, value);
}

template <typename Value, typename WorkFn, typename ShowFn>
class ValueCall final : public PadCall {
public:
    ValueCall(WorkFn work, ShowFn show) : work_(std::move(work)), show_(std::move(show)) {}
    v8::Local<v8::Value> Result() override { return show_(value_); }

private:
    bool Work(tovarine_device* device) override { return Invoke(work_, device, value_, reason_); }
    WorkFn work_;
    ShowFn show_;
    Value value_{};
};

template <typename WorkFn>
class PlainCall final : public PadCall {
public:
    explicit PlainCall(WorkFn work) : work_(std::move(work)) {}

private:
    bool Work(tovarine_device* device) override { return work_(device); }
    WorkFn work_;
};

}  // namespace pad_call_detail

// A call whose work fills a Value that `show` turns into the result.
template <typename Value, typename WorkFn, typename ShowFn>
PadCallPtr MakeCall(WorkFn work, ShowFn show) {
    return std::make_unique<pad_call_detail::ValueCall<Value, WorkFn, ShowFn>>(std::move(work), std::move(show));
}

// A call that only succeeds or fails (`bool(device)`); its result is undefined.
template <typename WorkFn>
PadCallPtr MakeCall(WorkFn work) {
    return std::make_unique<pad_call_detail::PlainCall<WorkFn>>(std::move(work));
}

// A library result of 1 or 0 as a work step's outcome.
inline bool Succeeded(int result) { return result == 1; }

// One record read afresh and shown by `show`; a record whose report ID is 0
// is a failed read.
template <typename Record, Record (*Read)(tovarine_device*), typename ShowFn>
PadCallPtr ReadRecord(ShowFn show) {
    return MakeCall<Record>(
        [](tovarine_device* device, Record& record) {
            record = Read(device);
            return record.report_id != 0;
        },
        std::move(show));
}

}  // namespace tovarine_js
