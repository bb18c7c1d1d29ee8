/*
 * Keeps JavaScript functions in registration order and calls them for one event. The walk goes by
 * index and remembers the ids it has called, so it can start over after the list changes without
 * calling a listener twice.
 */
#include "listeners.h"

#include <algorithm>

namespace tovarine_js {

// Clear() does not reset nextId_, so a function removed and added again during a walk has a new id
// and counts as not yet called.
void ListenerList::Add(v8::Local<v8::Function> function, bool withDetails) {
    entries_.push_back(Entry{nextId_++, Nan::Global<v8::Function>(function), withDetails});
}

// Does not raise the walk's taint flag: the caller must do so when the result is above zero, as
// RemoveDeviceListener does.
size_t ListenerList::Remove(v8::Local<v8::Function> function) {
    size_t before = entries_.size();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return Nan::New(entry.function)->StrictEquals(function); }),
                   entries_.end());
    return before - entries_.size();
}

namespace {

// The ids of the listeners already called for one event. Few listeners per
// list, so a flat array beats a hash set; the first few live on the stack,
// as every report makes one of these.
class CalledSet {
public:
    bool Contains(uint64_t id) const {
        // count_ covers both stores, hence the cap: after 10 additions, 8 ids are in local_ and 2
        // in more_.
        const uint64_t* end = local_ + std::min(count_, kLocal);
        if (std::find(local_, end, id) != end) return true;
        return std::find(more_.begin(), more_.end(), id) != more_.end();
    }
    void Add(uint64_t id) {
        if (count_ < kLocal)
            local_[count_] = id;
        else
            more_.push_back(id);
        ++count_;
    }

private:
    static constexpr size_t kLocal = 8;
    uint64_t local_[kLocal];
    size_t count_ = 0;
    std::vector<uint64_t> more_;
};

}  // namespace

bool CallListeners(ListenerListSource source, void* context, bool& taint, v8::Local<v8::Value> event,
                   Nan::AsyncResource& resource, const EventDetails* details) {
    ListenerList* list = source(context);
    if (list == nullptr) return true;
    taint = false;
    CalledSet called;
    v8::Local<v8::Value> madeDetails;
    v8::Local<v8::Object> receiver = Nan::GetCurrentContext()->Global();
    size_t index = 0;
    while ((list = source(context)) != nullptr && index < list->Size()) {
        const ListenerList::Entry& entry = list->At(index);
        if (!called.Contains(entry.id)) {
            called.Add(entry.id);
            const bool withDetails = entry.withDetails && details != nullptr;
            // In the walk's scope, not the listener's: later listeners get the same value.
            if (withDetails && madeDetails.IsEmpty()) madeDetails = details->make(details->context);
            Nan::HandleScope scope;
            v8::Local<v8::Function> function = Nan::New(entry.function);
            v8::Local<v8::Value> argv[] = {event, madeDetails};
            const int argc = withDetails && !madeDetails.IsEmpty() ? 2 : 1;
            Nan::TryCatch tryCatch;
            resource.runInAsyncScope(receiver, function, argc, argv);
            // Tested before HasCaught(), because a terminating isolate cannot run the handlers
            // that FatalException would call.
            if (!tryCatch.CanContinue()) return false;
            if (tryCatch.HasCaught()) Nan::FatalException(tryCatch);
            if (source(context) == nullptr) break;
        }
        // A removal shifts later entries down. With A, B, C, if B at index 1 removes A, C moves to
        // index 1 and a plain step to 2 would miss it; from 0, B is skipped as called and C gets
        // its turn.
        if (taint) {
            taint = false;
            index = 0;
        } else {
            ++index;
        }
    }
    return true;
}

}  // namespace tovarine_js
