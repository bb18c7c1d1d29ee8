// The core service behind the driver slot get_driver_input_report: parse one
// raw input report and hand it to the device's input callbacks.
//
// It runs on the reader thread while the reader holds the device's
// reader_lock, so the region entries that button events point to stay valid
// for the duration of every callback; a callback that keeps the report past
// its return must copy the record and the entry.

#include <cstdlib>

#include "tovarine-debug/log.h"
#include "tovarine-debug/trace_hook.h"
#include "tovarine/input.h"

extern "C" void tovarine_free_input_report(tovarine_input_report* report) {
    TOVARINE_ENTER();
    std::free(report);
    TOVARINE_RETURN();
}

extern "C" void tovarine_get_driver_input_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    // Every report a driver read, including those that do not parse.
    tovarine::debug::traced_input(buffer, length);
    tovarine_input_report* report = tovarine_parse_input_report(device, buffer, length);
    if (report && device && device->input_callbacks) {
        for (tovarine_list_node* node = device->input_callbacks->head; node; node = node->next) {
            auto callback = reinterpret_cast<tovarine_input_callback>(node->data);
            if (callback) callback(device, report, report->report_id, buffer, length);
        }
    }
    tovarine_free_input_report(report);
    TOVARINE_RETURN();
}
