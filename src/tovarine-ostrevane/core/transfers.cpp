// Raw dispatch of report transfers to the device's driver, and the input and
// hotplug callback registries. The three report transfers pass through the
// packet-capture trace, which records them when it is on.
//
// A device's input callback list is walked by its reader thread while it
// holds the device's reader_lock, so changes to the list take that lock too.
// The hotplug registry is walked by the monitor thread under the hotplug
// registry lock, which register and unregister take as well. Inside the
// callbacks themselves those changes are refused (tovarine/core.h).
#include <cstring>

#include "device_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine-debug/trace_hook.h"
#include "tovarine/core.h"
#include "tovarine/linux.h"

namespace {

void* as_element(tovarine_input_callback callback) { return reinterpret_cast<void*>(callback); }
void* as_element(tovarine_hotplug_callback callback) { return reinterpret_cast<void*>(callback); }

// Removes the first entry equal to the element; logs as both unregister calls do.
void remove_callback(const char* function, tovarine_list* list, void* element) {
    if (!list || !list->head) {
        tovarine_debug_report_message(function, __FILE__, __LINE__, TOVARINE_LEVEL_INFO,
                                      "Callbacks list is empty, nothing to remove.");
        return;
    }
    if (tovarine_list_remove_ptr(list, element))
        tovarine_debug_report_message(function, __FILE__, __LINE__, TOVARINE_LEVEL_INFO,
                                      "Successfully removed callback.");
}

}  // namespace

extern "C" {

int tovarine_device_read(tovarine_device* device) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(0);
    TOVARINE_RETURN(device->driver->device_read(device));
}

int tovarine_hid_set_output_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine::debug::traced_set(device->driver->hid_set_output_report, device, buffer, length));
}

int tovarine_hid_set_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine::debug::traced_set(device->driver->hid_set_feature_report, device, buffer, length));
}

int tovarine_hid_get_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine::debug::traced_get(device->driver->hid_get_feature_report, device, buffer, length));
}

void tovarine_register_input_callback(tovarine_device* device, tovarine_input_callback callback) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    {
        tovarine::exclusion_guard exclusion(device);
        tovarine_list_add(device->input_callbacks, as_element(callback));
    }
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Successfully added input callback to list.");
    TOVARINE_RETURN();
}

void tovarine_unregister_input_callback(tovarine_device* device, tovarine_input_callback callback) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    {
        tovarine::exclusion_guard exclusion(device);
        remove_callback(__func__, device->input_callbacks, as_element(callback));
    }
    TOVARINE_RETURN();
}

void tovarine_register_hotplug_callback(tovarine_hotplug_callback callback) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK() || TOVARINE_REFUSED_IN_HOTPLUG_CALLBACK()) TOVARINE_RETURN();
    {
        tovarine::hotplug_registry_guard registry;
        tovarine_list_add(tovarine_get_device_callbacks(), as_element(callback));
    }
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Successfully added hotplug callback to list.");
    TOVARINE_RETURN();
}

void tovarine_unregister_hotplug_callback(tovarine_hotplug_callback callback) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK() || TOVARINE_REFUSED_IN_HOTPLUG_CALLBACK()) TOVARINE_RETURN();
    {
        tovarine::hotplug_registry_guard registry;
        remove_callback(__func__, tovarine_get_device_callbacks(), as_element(callback));
    }
    TOVARINE_RETURN();
}

void tovarine_handle_device_unplug(const char* path) {
    TOVARINE_ENTER();
    {
        tovarine::open_devices_guard registry;
        tovarine_list* open_devices = tovarine_get_open_devices();
        for (tovarine_list_node* node = open_devices ? open_devices->head : nullptr; node; node = node->next) {
            auto* device = static_cast<tovarine_device*>(node->data);
            if (device->path && path && strcmp(device->path, path) == 0) tovarine_device_notify_close(device);
        }
    }
    TOVARINE_RETURN();
}

}  // extern "C"
