// Core steps shared by close and the Linux driver's reader.
#pragma once

#include "tovarine/core.h"

// Closing, for a caller that already holds device->reader_lock: checks
// is_open, releases what open obtained and closes the driver's handle.
// Returns the driver's close result, or 0 when the device was not open.
// The caller then releases the lock and calls tovarine_forget_open_device.
int tovarine_close_device_locked(tovarine_device* device);

// Adds the device to the open-device registry under open_mutex, creating
// the registry on first use.
void tovarine_remember_open_device(tovarine_device* device);

// Removes the device from the open-device registry under open_mutex.
void tovarine_forget_open_device(tovarine_device* device);
