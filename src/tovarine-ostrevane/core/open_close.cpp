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

enum class initialising_end { finished, gave_up, interrupted };

// Waits while the pad says it is still starting up, at most about ten
// seconds; the pad is used afterwards whether or not it has finished. The
// sleeps end early when the record's interrupt is set.
initialising_end wait_while_initialising(tovarine_device* device) {
    unsigned waited_ms = 0;
    for (int poll = 0; poll < initialising_polls; ++poll) {
        tovarine_hid_feature_device_status status = tovarine_get_device_status(device);
        if (status.report_id == 0) return initialising_end::finished;
        if (!tovarine_interruptible_sleep(device, initialising_sleep_ms)) return initialising_end::interrupted;
        waited_ms += initialising_sleep_ms;
        if (!status.is_initializing) return initialising_end::finished;
        if (waited_ms > initialising_limit_ms) return initialising_end::gave_up;
    }
    return initialising_end::gave_up;
}

// Other threads read the flags without the reader lock.
void set_open(tovarine_device* device, uint8_t open) { __atomic_store_n(&device->is_open, open, __ATOMIC_RELEASE); }
void set_unplugged(tovarine_device* device, uint8_t unplugged) {
    __atomic_store_n(&device->unplugged, unplugged, __ATOMIC_RELEASE);
}

void release_open_state(tovarine_device* device) {
    tovarine_list_free(device->input_callbacks);
    device->input_callbacks = nullptr;
    tovarine_free_regions(device->regions);
    device->regions = nullptr;
    tovarine_free_device_uuid(device->uuid);
    device->uuid = nullptr;
}

int close_locked(tovarine_device* device, bool pad_gone) {
    if (!device->is_open) {
        tovarine_fail_as_at(tovarine_failure{TOVARINE_ERROR_NOT_OPEN, 0, nullptr}, "tovarine_close_device", __FILE__,
                            __LINE__, "Device is already closed.");
        return 0;
    }
    set_unplugged(device, pad_gone ? 1 : 0);
    set_open(device, 0);
    tovarine_device_notify_close(device);
    release_open_state(device);
    return device->driver->close_device(device);
}

}  // namespace

void tovarine_join_reader(tovarine_device* device) {
    if (!device->read_thread || pthread_equal(device->read_thread, pthread_self())) return;
    tovarine_thread_join(device->read_thread);
    device->read_thread = 0;
}

int tovarine_close_device_locked(tovarine_device* device) { return close_locked(device, true); }

tovarine_error_code tovarine_closed_code(const tovarine_device* device) {
    return __atomic_load_n(&device->unplugged, __ATOMIC_ACQUIRE) ? TOVARINE_ERROR_UNPLUGGED : TOVARINE_ERROR_NOT_OPEN;
}

tovarine_error_code tovarine_code_unless_closed(const tovarine_device* device, tovarine_error_code code) {
    return tovarine_device_is_open(device) ? code : tovarine_closed_code(device);
}

extern "C" {

int tovarine_open_device(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Parameter passed into tovarine_open_device was null.");
        TOVARINE_RETURN(0);
    }
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    // Held to the end, so a second open of the record waits here and then
    // finds it open.
    tovarine::mutex_guard lifecycle(device->lifecycle_lock);
    if (tovarine_device_is_open(device)) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_ALREADY_OPEN, "Device is already open.");
        TOVARINE_RETURN(0);
    }
    // A reader that ended by itself (its pad was unplugged) or that is about
    // to end (the record was closed without tovarine_device_read_done) is
    // waited for first: it could otherwise see the record open again.
    tovarine_join_reader(device);
    {
        // No reader runs; the exclusion keeps another thread's close or
        // region change from interleaving with the fetches.
        tovarine::exclusion_guard exclusion(device);
        int opened = device->driver->open_device(device);
        if (opened != 1) TOVARINE_RETURN(opened);
        set_unplugged(device, 0);
        const initialising_end initialised = wait_while_initialising(device);
        if (initialised == initialising_end::interrupted) {
            device->driver->close_device(device);
            TOVARINE_FAIL_AS(TOVARINE_ERROR_ABORTED, "Opening was interrupted while the device was initialising.");
            TOVARINE_RETURN(0);
        }
        device->input_callbacks = tovarine_create_list();
        device->display_info = tovarine_get_display_info(device);
        device->version = tovarine_get_version(device);
        device->regions = tovarine_get_regions(device);
        device->uuid = tovarine_get_device_uuid(device);
        if (!device->font) device->font = &tovarine_default;
        if (device->display_info.report_id == 0 || device->version.report_id == 0 || !device->uuid ||
            !device->regions) {
            // The text stays the failed fetch's; a pad that never finished
            // initialising is why it failed.
            if (initialised == initialising_end::gave_up) tovarine_recode_last_error(TOVARINE_ERROR_BUSY);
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
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Parameter passed into tovarine_close_device was null.");
        TOVARINE_RETURN(0);
    }
    // Inside its reader's dispatch it would free the callback list being walked.
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    int result;
    {
        tovarine::exclusion_guard exclusion(device);
        result = close_locked(device, false);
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
