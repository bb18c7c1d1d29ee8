// Helpers shared by the Linux driver's files.
#pragma once

#include "tovarine/core.h"

// A zero-filled device record with its reader lock and wake-up descriptor
// set up and no hidraw descriptor (fd -1).
tovarine_device* tovarine_linux_new_device(void);

// Wake whoever waits on an eventfd; drain it after waking.
void tovarine_linux_wake(int wake_fd);
void tovarine_linux_drain(int wake_fd);
