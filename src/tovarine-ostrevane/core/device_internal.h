// Core steps shared by open, close and the Linux driver's reader.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "tovarine/core.h"

namespace tovarine {

// Holds one of a record's mutexes for a scope.
class record_lock {
public:
    explicit record_lock(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~record_lock() { pthread_mutex_unlock(&mutex_); }
    record_lock(const record_lock&) = delete;
    record_lock& operator=(const record_lock&) = delete;

private:
    pthread_mutex_t& mutex_;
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
    ~reader_exclusion();
    reader_exclusion(const reader_exclusion&) = delete;
    reader_exclusion& operator=(const reader_exclusion&) = delete;

private:
    pthread_mutex_t* taken_;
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

// Closing, for a caller that already holds device->reader_lock: checks
// is_open, releases what open obtained and closes the driver's handle.
// Returns the driver's close result, or 0 when the device was not open.
// The caller then releases the lock and calls tovarine_forget_open_device.
int tovarine_close_device_locked(tovarine_device* device);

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
