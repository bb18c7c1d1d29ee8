#include "listeners.h"

#include <algorithm>

namespace tovarine_js {

void ListenerList::Add(v8::Local<v8::Function> function) {
    entries_.push_back(Entry{nextId_++, Nan::Global<v8::Function>(function)});
}

size_t ListenerList::Remove(v8::Local<v8::Function> function) {
    size_t before = entries_.size();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return Nan::New(entry.function)->StrictEquals(function); }),
                   entries_.end());
    return before - entries_.size();
}

namespace {

// Few listeners per list, so a flat vector beats a hash set here.
bool AlreadyCalled(const std::vector<uint64_t>& called, uint64_t id) {
    return std::find(called.begin(), called.end(), id) != called.end();
}

}  // namespace

bool CallListeners(ListenerListSource source, void* context, bool& taint, v8::Local<v8::Value> event,
                   Nan::AsyncResource& resource) {
    ListenerList* list = source(context);
    if (list == nullptr) return true;
    taint = false;
    std::vector<uint64_t> called;
    size_t index = 0;
    while ((list = source(context)) != nullptr && index < list->Size()) {
        const ListenerList::Entry& entry = list->At(index);
        if (!AlreadyCalled(called, entry.id)) {
            called.push_back(entry.id);
            Nan::HandleScope scope;
            v8::Local<v8::Function> function = Nan::New(entry.function);
            v8::Local<v8::Value> argv[] = {event};
            Nan::TryCatch tryCatch;
            resource.runInAsyncScope(Nan::GetCurrentContext()->Global(), function, 1, argv);
            if (!tryCatch.CanContinue()) return false;
            if (tryCatch.HasCaught()) Nan::FatalException(tryCatch);
            if (source(context) == nullptr) break;
        }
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
