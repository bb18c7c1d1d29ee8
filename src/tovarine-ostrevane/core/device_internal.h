// Core steps shared by open, close and the Linux driver's reader.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <optional>

#include "core/exclusion_guard.h"
#include "core/mutex_guard.h"
#include "tovarine/core.h"

namespace tovarine {

// The process-wide registry locks, which the C interface exposes as lock and
// unlock calls, held for a scope.
class registry_guard {
public:
    registry_guard(void (*lock)(void), void (*unlock)(void)) : unlock_(unlock) { lock(); }
    ~registry_guard() { unlock_(); }
    registry_guard(const registry_guard&) = delete;
    registry_guard& operator=(const registry_guard&) = delete;

private:
    void (*unlock_)(void);
};

// open_mutex: the open-device registry.
struct open_devices_guard : registry_guard {
    open_devices_guard() : registry_guard(tovarine_lock_open_devices, tovarine_unlock_open_devices) {}
};
// The hotplug registry lock: the hotplug callback list.
struct hotplug_registry_guard : registry_guard {
    hotplug_registry_guard() : registry_guard(tovarine_lock_device_callbacks, tovarine_unlock_device_callbacks) {}
};

// Marks the calling thread as running `device`'s input callbacks inside its
// reader exclusion, for as long as the scope lasts (the reader's step).
class input_callbacks_scope {
public:
    explicit input_callbacks_scope(tovarine_device* device);
    ~input_callbacks_scope();
    input_callbacks_scope(const input_callbacks_scope&) = delete;
    input_callbacks_scope& operator=(const input_callbacks_scope&) = delete;

private:
    tovarine_device* previous_;
};

// Marks the calling thread as running the hotplug callbacks under the
// hotplug registry lock (the monitor's dispatch).
class hotplug_callbacks_scope {
public:
    hotplug_callbacks_scope();
    ~hotplug_callbacks_scope();
    hotplug_callbacks_scope(const hotplug_callbacks_scope&) = delete;
    hotplug_callbacks_scope& operator=(const hotplug_callbacks_scope&) = delete;

private:
    bool previous_;
};

// The reader exclusion for a change of the region table: taken, or found
// already held when the calling thread runs this record's own input
// callbacks. Callers first refuse the other records' callbacks
// (TOVARINE_REFUSED_ON_ANOTHER_DEVICE).
class reader_exclusion {
public:
    explicit reader_exclusion(tovarine_device* device);
    reader_exclusion(const reader_exclusion&) = delete;
    reader_exclusion& operator=(const reader_exclusion&) = delete;

private:
    std::optional<exclusion_guard> held_;
};

}  // namespace tovarine

// The rules of tovarine/core.h for calls made from inside callbacks. Each
// returns true, having failed the call by the reporting convention under
// the caller's name ("<function> cannot be called from ..."), when the
// calling thread runs callbacks in which the call is not allowed.
bool tovarine_refused_in_input_callback(const char* function, const char* file, uint32_t line);
bool tovarine_refused_on_another_device(const char* function, const char* file, uint32_t line,
                                        const tovarine_device* device);
bool tovarine_refused_in_hotplug_callback(const char* function, const char* file, uint32_t line);

#define TOVARINE_REFUSED_IN_INPUT_CALLBACK() tovarine_refused_in_input_callback(__func__, __FILE__, __LINE__)
#define TOVARINE_REFUSED_ON_ANOTHER_DEVICE(device) \
    tovarine_refused_on_another_device(__func__, __FILE__, __LINE__, device)
#define TOVARINE_REFUSED_IN_HOTPLUG_CALLBACK() tovarine_refused_in_hotplug_callback(__func__, __FILE__, __LINE__)

// Closing, for the reader whose read failed (its pad went away), which
// already holds device->reader_lock: checks is_open, releases what open
// obtained, marks the record unplugged and closes the driver's handle.
// Returns the driver's close result, or 0 when the device was not open.
// The caller then releases the lock and calls tovarine_forget_open_device.
int tovarine_close_device_locked(tovarine_device* device);

// The code of a call that fails because the record is closed: UNPLUGGED
// when its pad went away while it was open, else NOT_OPEN.
tovarine_error_code tovarine_closed_code(const tovarine_device* device);
// `code` for a record that is open; for one that is not, its closed code:
// checks against the open pad's cached geometry fail on a never-opened pad
// with their usual texts, but not for the caller's values.
tovarine_error_code tovarine_code_unless_closed(const tovarine_device* device, tovarine_error_code code);

// The record's interrupt (tovarine_interrupt_device): made for a listed
// record, freed with it.
void tovarine_prepare_interrupt(tovarine_device* device);
void tovarine_release_interrupt(tovarine_device* device);
// Sleeps `milliseconds` unless the record's interrupt is set or becomes
// set meanwhile; false when it was interrupted.
bool tovarine_interruptible_sleep(tovarine_device* device, unsigned milliseconds);

// Waits for the record's reader thread, when it has one, and clears
// `read_thread`: the one place a reader is joined. The caller holds
// device->lifecycle_lock and has closed the record (or found it closed), so
// the reader is ending or has ended. Does nothing on the reader itself.
void tovarine_join_reader(tovarine_device* device);

// Adds the device to the open-device registry under open_mutex, creating
// the registry on first use.
void tovarine_remember_open_device(tovarine_device* device);

// Removes the device from the open-device registry under open_mutex.
void tovarine_forget_open_device(tovarine_device* device);

namespace tovarine {

// Releases the record's text font (display/text_font.cpp), before the
// driver frees the record.
void release_text_font(tovarine_device* device);

}  // namespace tovarine
