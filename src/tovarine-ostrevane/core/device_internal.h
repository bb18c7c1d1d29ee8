// Core steps shared by open, close and the Linux driver's reader.
#pragma once

#include <pthread.h>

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

}  // namespace tovarine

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
