// Opening and closing a pad.
//
// Who owns what: the device record belongs to its device list (or, in the
// binding, to its Device object); open gives it a callback list, a region
// table and a UUID, all owned by the record and released by close. Close and
// the reader's read-and-dispatch step exclude each other through the
// record's reader_lock, so the reader never touches a released callback
// list, region table or descriptor. Open holds the record's lifecycle_lock
// from its check of is_open to the moment it publishes the record open, so
// two opens of one record never both proceed (lock order in tovarine/core.h).
#include <unistd.h>

#include "device_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/core.h"
#include "tovarine/fonts.h"
#include "tovarine/linux.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/reports.h"

namespace {

constexpr int initialising_polls = 100;
constexpr unsigned initialising_sleep_ms = 100;
constexpr unsigned initialising_limit_ms = 9999;

// Waits while the pad says it is still starting up, at most about ten
// seconds; the pad is used afterwards whether or not it has finished.
void wait_while_initialising(tovarine_device* device) {
    unsigned waited_ms = 0;
    for (int poll = 0; poll < initialising_polls; ++poll) {
        tovarine_hid_feature_device_status status = tovarine_get_device_status(device);
        if (status.report_id == 0) return;
        usleep(initialising_sleep_ms * 1000);
        waited_ms += initialising_sleep_ms;
        if (!status.is_initializing || waited_ms > initialising_limit_ms) return;
    }
}

// Other threads read the flag without the reader lock.
void set_open(tovarine_device* device, uint8_t open) { __atomic_store_n(&device->is_open, open, __ATOMIC_RELEASE); }

void release_open_state(tovarine_device* device) {
    tovarine_list_free(device->input_callbacks);
    device->input_callbacks = nullptr;
    tovarine_free_regions(device->regions);
    device->regions = nullptr;
    tovarine_free_device_uuid(device->uuid);
    device->uuid = nullptr;
}

}  // namespace

void tovarine_join_reader(tovarine_device* device) {
    if (!device->read_thread || pthread_equal(device->read_thread, pthread_self())) return;
    tovarine_thread_join(device->read_thread);
    device->read_thread = 0;
}

int tovarine_close_device_locked(tovarine_device* device) {
    if (!device->is_open) {
        tovarine_fail_at("tovarine_close_device", __FILE__, __LINE__, "Device is already closed.");
        return 0;
    }
    set_open(device, 0);
    tovarine_device_notify_close(device);
    release_open_state(device);
    return device->driver->close_device(device);
}

extern "C" {

int tovarine_open_device(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL("Parameter passed into tovarine_open_device was null.");
        TOVARINE_RETURN(0);
    }
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    // Held to the end, so a second open of the record waits here and then
    // finds it open.
    tovarine::mutex_guard lifecycle(device->lifecycle_lock);
    if (tovarine_device_is_open(device)) {
        TOVARINE_FAIL("Device is already open.");
        TOVARINE_RETURN(0);
    }
    // A reader that ended by itself (its pad was unplugged) or that is about
    // to end (the record was closed without tovarine_device_read_done) is
    // waited for first: it could otherwise see the record open again.
    tovarine_join_reader(device);
    {
        // No reader runs; the exclusion keeps another thread's close or
        // region change from interleaving with the fetches.
        tovarine::mutex_guard exclusion(device->reader_lock);
        int opened = device->driver->open_device(device);
        if (opened != 1) TOVARINE_RETURN(opened);
        wait_while_initialising(device);
        device->input_callbacks = tovarine_create_list();
        device->display_info = tovarine_get_display_info(device);
        device->version = tovarine_get_version(device);
        device->regions = tovarine_get_regions(device);
        device->uuid = tovarine_get_device_uuid(device);
        if (!device->font) device->font = &tovarine_default;
        if (device->display_info.report_id == 0 || device->version.report_id == 0 || !device->uuid ||
            !device->regions) {
            device->driver->close_device(device);
            release_open_state(device);
            TOVARINE_RETURN(0);
        }
    }
    tovarine_remember_open_device(device);
    // Published last: a thread that sees the record open (the accessor's
    // acquire pairs with this release) finds everything open cached.
    set_open(device, 1);
    TOVARINE_RETURN(1);
}

int tovarine_close_device(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL("Parameter passed into tovarine_close_device was null.");
        TOVARINE_RETURN(0);
    }
    // Inside its reader's dispatch it would free the callback list being walked.
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    int result;
    {
        tovarine::mutex_guard exclusion(device->reader_lock);
        result = tovarine_close_device_locked(device);
    }
    tovarine_forget_open_device(device);
    TOVARINE_RETURN(result);
}

int tovarine_clear_last_error(tovarine_device* device) {
    TOVARINE_ENTER();
    // The pad's clear-error command: the device-status report, zero after its ID.
    uint8_t buffer[TOVARINE_DEVICE_STATUS_LENGTH] = {TOVARINE_REPORT_DEVICE_STATUS};
    TOVARINE_RETURN(tovarine_hid_set_feature_report(device, buffer, sizeof buffer) == 1 ? 1 : 0);
}

}  // extern "C"
