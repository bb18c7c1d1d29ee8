// Start-up and shut-down of the library, and its version.
#include "device_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine-debug/trace_hook.h"
#include "tovarine-version.h"
#include "tovarine/core.h"
#include "tovarine/linux.h"

extern tovarine_list* tovarine_driver_list;

namespace {
constexpr const char* version_text = TOVARINE_VERSION_TEXT;
constexpr const char* build_date = "2022-08-30 23:26:10+0000";

template <typename Action>
void for_each_driver(Action action) {
    for (tovarine_list_node* node = tovarine_driver_list ? tovarine_driver_list->head : nullptr; node;
         node = node->next)
        action(static_cast<tovarine_device_driver*>(node->data));
}
}  // namespace

extern "C" {

const char* tovarine_get_ostrevane_version(void) { return version_text; }
int tovarine_get_ostrevane_version_major(void) { return TOVARINE_VERSION_MAJOR; }
int tovarine_get_ostrevane_version_minor(void) { return TOVARINE_VERSION_MINOR; }
int tovarine_get_ostrevane_version_release(void) { return TOVARINE_VERSION_RELEASE; }
const char* tovarine_get_ostrevane_build_date(void) { return build_date; }

void tovarine_init(void) {
    tovarine_debug_init("ostrevane");
    tovarine::debug::start_trace();
    TOVARINE_ENTER();
    // The library runs already, or a hotplug callback would not run.
    if (TOVARINE_REFUSED_IN_HOTPLUG_CALLBACK()) TOVARINE_RETURN();
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Initalizing Ostrevane Native library, version: %s, date: %s", version_text,
                 build_date);
    if (!tovarine_driver_list) tovarine_driver_list = tovarine_create_list();
    tovarine_add_device_driver(&tovarine_real_driver);
    tovarine_os_init();
    tovarine_load_additional_drivers();
    TOVARINE_LOG(TOVARINE_LEVEL_FINE, "Attempting to initialize %u driver(s).",
                 tovarine_list_count(tovarine_driver_list));
    for_each_driver([](tovarine_device_driver* driver) {
        tovarine_debug_report_message("tovarine_init", __FILE__, __LINE__, TOVARINE_LEVEL_FINE,
                                      "Attempting to initialize driver '%s'.", driver->get_driver_name());
        if (driver->init() == 1) {
            tovarine_debug_report_message("tovarine_init", __FILE__, __LINE__, TOVARINE_LEVEL_INFO,
                                          "Successfully initialized '%s' driver.", driver->get_driver_name());
            driver->initialized = 1;
        } else {
            tovarine_debug_report_message("tovarine_init", __FILE__, __LINE__, TOVARINE_LEVEL_WARNING,
                                          "Failed to initialized '%s' driver: %s", driver->get_driver_name(),
                                          tovarine_get_last_error());
            driver->initialized = 0;
        }
    });
    TOVARINE_RETURN();
}

void tovarine_destroy(void) {
    {
        TOVARINE_ENTER();
        // It would wait for the monitor thread that runs the callback.
        if (TOVARINE_REFUSED_IN_HOTPLUG_CALLBACK()) TOVARINE_RETURN();
        for_each_driver([](tovarine_device_driver* driver) {
            if (driver->initialized) driver->destroy(driver);
        });
        tovarine_list* open_devices;
        {
            tovarine::open_devices_guard registry;
            open_devices = tovarine_get_open_devices();
        }
        if (open_devices) {
            tovarine_set_open_devices(nullptr);
            tovarine_list_free(open_devices);
        }
        for_each_driver([](tovarine_device_driver* driver) { driver->shutdown(); });
        tovarine_list_free(tovarine_driver_list);
        tovarine_driver_list = nullptr;
        tovarine_os_destroy();
    }  // the exit line is written before the log closes
    tovarine_debug_destroy();
}

}  // extern "C"
