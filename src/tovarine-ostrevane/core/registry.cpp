// Process-wide registries: drivers, open devices, hotplug callbacks, and the
// listing of pads across drivers.
//
// Locks: `open_mutex` guards the open-device registry; the hotplug registry
// lock guards the hotplug callback list, and the monitor thread holds it
// while it calls the callbacks. Both exist from load time (static
// initialisers), so they can be taken before tovarine_init and after
// tovarine_destroy. Their place in the lock order is in tovarine/core.h.
#include "device_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/core.h"
#include "tovarine/input.h"

namespace {
// Not recursive: a thread that holds it must not call a function here that takes it.
pthread_mutex_t open_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t hotplug_registry_lock = PTHREAD_MUTEX_INITIALIZER;
// Created when the first device is remembered, so it may be null.
tovarine_list* tovarine_open_devices = nullptr;
tovarine_list* tovarine_device_callbacks = nullptr;
}  // namespace

// The driver registry is shared with lifecycle.cpp.
tovarine_list* tovarine_driver_list = nullptr;

void tovarine_remember_open_device(tovarine_device* device) {
    tovarine::mutex_guard registry(open_mutex);
    if (!tovarine_open_devices) tovarine_open_devices = tovarine_create_list();
    tovarine_list_add(tovarine_open_devices, device);
}

void tovarine_forget_open_device(tovarine_device* device) {
    tovarine::mutex_guard registry(open_mutex);
    tovarine_list_remove_ptr(tovarine_open_devices, device);
}

extern "C" {

// Takes no lock. Hold tovarine_lock_open_devices while walking the result.
tovarine_list* tovarine_get_open_devices(void) { return tovarine_open_devices; }

void tovarine_set_open_devices(tovarine_list* list) {
    tovarine::mutex_guard registry(open_mutex);
    tovarine_open_devices = list;
}

void tovarine_lock_open_devices(void) { pthread_mutex_lock(&open_mutex); }
void tovarine_unlock_open_devices(void) { pthread_mutex_unlock(&open_mutex); }

tovarine_list* tovarine_get_device_callbacks(void) { return tovarine_device_callbacks; }
// Unlike tovarine_set_open_devices this does not lock, so the caller takes the hotplug lock around
// it.
void tovarine_set_device_callbacks(tovarine_list* list) { tovarine_device_callbacks = list; }
void tovarine_lock_device_callbacks(void) { pthread_mutex_lock(&hotplug_registry_lock); }
void tovarine_unlock_device_callbacks(void) { pthread_mutex_unlock(&hotplug_registry_lock); }

void tovarine_add_device_driver(tovarine_device_driver* driver) {
    TOVARINE_ENTER();
    // A driver offered before tovarine_init has made the list is not kept for later; it has to be
    // added again.
    if (!tovarine_driver_list) {
        TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Driver list was null loading driver '%s'.", driver->get_driver_name());
        TOVARINE_RETURN();
    }
    if (tovarine_list_find(tovarine_driver_list, driver)) {
        TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Driver was already in driver list '%s'.", driver->get_driver_name());
        TOVARINE_RETURN();
    }
    // The driver's slots into the core are filled before it joins the list, so a driver found
    // there can already use them.
    driver->debug_report_message = tovarine_debug_report_message;
    driver->report_error = tovarine_report_error_internal;
    driver->get_driver_input_report = tovarine_get_driver_input_report;
    driver->get_device_callbacks = tovarine_get_device_callbacks;
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Adding driver to driver list: '%s'.", driver->get_driver_name());
    tovarine_list_add(tovarine_driver_list, driver);
    TOVARINE_RETURN();
}

// Only unlists the driver: neither its destroy nor its shutdown is called. Returns 0 if it was not
// listed.
int tovarine_remove_device_driver(tovarine_device_driver* driver) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine_list_remove_ptr(tovarine_driver_list, driver));
}

uint32_t tovarine_get_driver_count(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine_list_count(tovarine_driver_list));
}

// Hands out the live list, not a copy. It is null before tovarine_init and after tovarine_destroy.
tovarine_list* tovarine_get_drivers(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(tovarine_driver_list);
}

int tovarine_list_devices(tovarine_device** list) {
    TOVARINE_ENTER();
    tovarine_device* result = nullptr;
    tovarine_device* last = nullptr;
    for (tovarine_list_node* node = tovarine_driver_list ? tovarine_driver_list->head : nullptr; node;
         node = node->next) {
        auto* driver = static_cast<tovarine_device_driver*>(node->data);
        if (!driver->initialized) continue;
        tovarine_device* chain = nullptr;
        if (driver->list_devices(driver, &chain) != 1 || !chain) continue;
        for (tovarine_device* record = chain; record; record = record->next) tovarine_prepare_interrupt(record);
        if (last)
            last->next = chain;
        else
            result = chain;
        for (last = chain; last->next; last = last->next) {
        }
    }
    *list = result;
    TOVARINE_RETURN(1);
}

uint32_t tovarine_count_device_list(tovarine_device* list) {
    TOVARINE_ENTER();
    uint32_t count = 0;
    for (; list; list = list->next) ++count;
    TOVARINE_RETURN(count);
}

void tovarine_free_device_list(tovarine_device* list) {
    TOVARINE_ENTER();
    while (list) {
        tovarine_device* next = list->next;
        {
            tovarine::mutex_guard registry(open_mutex);
            tovarine_list_remove_ptr(tovarine_open_devices, list);
        }
        tovarine_release_interrupt(list);
        tovarine::release_text_font(list);
        list->driver->free_device(list);
        list = next;
    }
    TOVARINE_RETURN();
}

}  // extern "C"
