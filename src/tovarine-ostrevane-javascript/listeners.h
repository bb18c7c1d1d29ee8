// Listener lists of the binding and the one walk that calls them.
//
// Both the hotplug listeners of DeviceManager and the input listeners of a
// Device are JavaScript functions kept in registration order, and both are
// called by the same walk: every listener present during a dispatch is
// called at most once per event, a listener removed before its turn is not
// called, one added meanwhile is called when the walk reaches it. The walk
// never holds a reference into the list across a call into JavaScript: a
// listener may add, remove, clear or (for hotplug) free the whole list.
#pragma once

#include <nan.h>

#include <cstdint>
#include <vector>

namespace tovarine_js {

class ListenerList {
public:
    struct Entry {
        uint64_t id;  // unique per addition, so one function added twice is called twice
        Nan::Global<v8::Function> function;
        bool withDetails;  // called with the event's details as a second argument
    };

    void Add(v8::Local<v8::Function> function, bool withDetails = false);
    // Removes every entry of the same function (identity), whatever it was
    // added with; returns how many went.
    size_t Remove(v8::Local<v8::Function> function);
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }
    const Entry& At(size_t index) const { return entries_[index]; }

private:
    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
};

// The second argument of the listeners added with details, made when the
// first of them is called (so not at all for an event none of them hears).
struct EventDetails {
    v8::Local<v8::Value> (*make)(const void* context);
    const void* context;
};

// Gives the list to walk, or null once it is gone (a listener destroyed the
// manager); asked again after every call into JavaScript.
using ListenerListSource = ListenerList* (*)(void* context);

// Calls every listener of the list with `event` as the only argument and the
// global object as receiver, through the host's callback entry within
// `resource`, so that microtasks and next-tick callbacks run after each
// listener as they do after node's own callbacks. `taint` is the list's flag
// that its changes set; the walk starts again from the head when it is set.
// An exception thrown by a listener goes to the host as an uncaught
// exception (the process's 'uncaughtException' handlers, or its end) and
// never unwinds into native code; the walk goes on with the next listener.
// Entries added with details get the value `details` makes as a second
// argument (when there are details to make); the others get the event alone.
// Returns false when JavaScript can no longer run (the isolate terminates).
bool CallListeners(ListenerListSource source, void* context, bool& taint, v8::Local<v8::Value> event,
                   Nan::AsyncResource& resource, const EventDetails* details = nullptr);

}  // namespace tovarine_js
