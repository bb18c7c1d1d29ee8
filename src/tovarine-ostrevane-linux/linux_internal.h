// Helpers shared by the Linux driver's files.
#pragma once

#include "tovarine/core.h"

// A zero-filled device record with its reader lock and wake-up descriptor
// set up and no hidraw descriptor (fd -1).
tovarine_device* tovarine_linux_new_device(void);

// Wake whoever waits on an eventfd; drain it after waking.
void tovarine_linux_wake(int wake_fd);
void tovarine_linux_drain(int wake_fd);

// The readers' shared pieces (reader.cpp).
enum class wait_result { readable, woken, timed_out };
// `closed`: the read failed and closed the record; `not_open`: it was closed before.
enum class read_outcome { report, nothing, closed, not_open };

// Waits until `fd` is readable or `wake_fd` was signalled (then drains it),
// at most `timeout_ms` (-1: no limit).
wait_result tovarine_linux_wait_for_input(int fd, int wake_fd, int timeout_ms);

// Whether `fd` has input waiting now (a poll that does not wait).
bool tovarine_linux_input_waits(int fd);

// One read inside the reader exclusion: the caller holds reader_lock and
// has seen the record open. A descriptor with nothing waiting is not read;
// a report is counted in reports_read, parsed and dispatched to the input
// callbacks; a failed read is reported under `function` and closes the
// record, after which the caller releases the lock and calls
// tovarine_forget_open_device.
read_outcome tovarine_linux_read_locked(const char* function, tovarine_device* device);

// A reader's step: one such read in one take of the exclusion (after any
// other thread that waits for it, exclusion_guard.h), and the record out of
// the registry when the read closed it. `fd`, when given, gets the
// descriptor the step saw, to wait on next.
read_outcome tovarine_linux_read_step(const char* function, tovarine_device* device, int* fd);

// Starts `body` as the record's reader thread, unless it has one, with the
// record's backstop_ms set; logs and reports under `function`, the public
// entry that asked.
void tovarine_linux_start_reader(const char* function, tovarine_device* device, void* (*body)(void*),
                                 uint32_t backstop_ms);
