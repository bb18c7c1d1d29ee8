// What a thread is doing when it calls back into the library from inside a
// callback, and the calls refused there (the rules are in tovarine/core.h).
//
// A thread that runs a record's input callbacks holds that record's reader
// exclusion: taking it again would deadlock, and closing the record or
// replacing its callback list or region table would free what the running
// dispatch uses. A thread that runs the hotplug callbacks holds the hotplug
// registry lock. Each kind is marked in a thread-local variable for the
// length of the dispatch.
#include "device_internal.h"
#include "tovarine-debug/log.h"

namespace {

thread_local tovarine_device* dispatching_device = nullptr;
thread_local bool running_hotplug_callbacks = false;

}  // namespace

namespace tovarine {

input_callbacks_scope::input_callbacks_scope(tovarine_device* device) : previous_(dispatching_device) {
    dispatching_device = device;
}
input_callbacks_scope::~input_callbacks_scope() { dispatching_device = previous_; }

hotplug_callbacks_scope::hotplug_callbacks_scope() : previous_(running_hotplug_callbacks) {
    running_hotplug_callbacks = true;
}
hotplug_callbacks_scope::~hotplug_callbacks_scope() { running_hotplug_callbacks = previous_; }

reader_exclusion::reader_exclusion(tovarine_device* device) {
    if (dispatching_device != device) held_.emplace(device);
}

}  // namespace tovarine

bool tovarine_refused_in_input_callback(const char* function, const char* file, uint32_t line) {
    if (!dispatching_device) return false;
    tovarine_fail_at(function, file, line, "%s cannot be called from an input callback.", function);
    return true;
}

bool tovarine_refused_on_another_device(const char* function, const char* file, uint32_t line,
                                        const tovarine_device* device) {
    if (!dispatching_device || dispatching_device == device) return false;
    tovarine_fail_at(function, file, line, "%s cannot be called from an input callback of another device.", function);
    return true;
}

bool tovarine_refused_in_hotplug_callback(const char* function, const char* file, uint32_t line) {
    if (!running_hotplug_callbacks) return false;
    tovarine_fail_at(function, file, line, "%s cannot be called from a hotplug callback.", function);
    return true;
}
