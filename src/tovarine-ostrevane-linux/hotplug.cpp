// The driver's start-up and tear-down, and the process-wide hotplug monitor.
//
// The monitor thread creates, uses and frees its own udev objects. It waits
// on the udev monitor's descriptor and on a wake-up eventfd; tear-down
// clears the running flag, signals the eventfd and joins the thread, so it
// ends at once. The hotplug callbacks run on the monitor thread under the
// hotplug registry lock; once tear-down returns none runs any more.
//
// Start-up waits until the monitor is listening (or has given up), so an
// event that follows tovarine_init is never missed.
#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "core/device_internal.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

namespace {

std::atomic<uint8_t> hotplug_thread_running{0};
tovarine_thread hotplug_thread;
bool hotplug_thread_started = false;
int hotplug_wake_fd = -1;
tovarine_event monitor_ready;

void dispatch_hotplug(tovarine_hotplug_type type, const char* path) {
    tovarine::hotplug_callbacks_scope dispatch;
    tovarine::hotplug_registry_guard registry;
    tovarine_list* callbacks = tovarine_get_device_callbacks();
    for (tovarine_list_node* node = callbacks ? callbacks->head : nullptr; node; node = node->next)
        reinterpret_cast<tovarine_hotplug_callback>(node->data)(type, path);
}

void handle_event(udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    const char* action = udev_device_get_action(device);
    const char* subsystem = udev_device_get_subsystem(device);
    if (!node || !action || !subsystem || strcmp(subsystem, "hidraw") != 0) return;
    tovarine_hotplug_type type;
    if (strcmp(action, "add") == 0)
        type = TOVARINE_HOTPLUG_ATTACHED;
    else if (strcmp(action, "remove") == 0)
        type = TOVARINE_HOTPLUG_DETACHED;
    else
        return;
    tovarine_debug_report_message("tovarine_hotplug_thread", __FILE__, __LINE__, TOVARINE_LEVEL_INFO,
                                  "Detected hotplug event: path: %s, type: %s, subsystem: %s", node, action, subsystem);
    dispatch_hotplug(type, node);
}

void* tovarine_hotplug_thread(void*) {
    ::tovarine::trace_scope scope("tovarine_hotplug_thread", __FILE__, __LINE__);
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    bool listening = monitor && udev_monitor_enable_receiving(monitor) >= 0;
    tovarine_event_trigger(&monitor_ready);
    if (!listening) {
        // Without a monitor the library delivers no hotplug events.
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
        return nullptr;
    }
    int monitor_fd = udev_monitor_get_fd(monitor);
    while (hotplug_thread_running.load()) {
        struct pollfd fds[2] = {{monitor_fd, POLLIN, 0}, {hotplug_wake_fd, POLLIN, 0}};
        // Without a wake-up descriptor, look at the running flag once a second.
        if (poll(fds, hotplug_wake_fd >= 0 ? 2 : 1, hotplug_wake_fd >= 0 ? -1 : 1000) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            tovarine_linux_drain(hotplug_wake_fd);
            continue;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        handle_event(device);
        udev_device_unref(device);
    }
    udev_monitor_unref(monitor);
    udev_unref(context);
    scope.at(__LINE__);
    return nullptr;
}

}  // namespace

extern "C" {

int tovarine_real_driver_init(void) {
    TOVARINE_ENTER();
    {
        tovarine::hotplug_registry_guard registry;
        tovarine_set_device_callbacks(tovarine_create_list());
    }
    if (hotplug_wake_fd < 0) hotplug_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    hotplug_thread_running = 1;
    tovarine_event_init(&monitor_ready);
    hotplug_thread_started = tovarine_thread_init(&hotplug_thread, tovarine_hotplug_thread, nullptr) == 0;
    if (hotplug_thread_started) pthread_setname_np(hotplug_thread, "tovarine-plug");
    if (hotplug_thread_started) tovarine_event_wait(&monitor_ready);
    tovarine_event_destroy(&monitor_ready);
    TOVARINE_RETURN(1);
}

int tovarine_real_driver_destroy(tovarine_device_driver*) {
    TOVARINE_ENTER();
    hotplug_thread_running = 0;
    if (hotplug_thread_started) {
        tovarine_linux_wake(hotplug_wake_fd);
        tovarine_thread_join(hotplug_thread);
        hotplug_thread_started = false;
    }
    tovarine_linux_drain(hotplug_wake_fd);
    {
        tovarine::hotplug_registry_guard registry;
        tovarine_list_free(tovarine_get_device_callbacks());
        tovarine_set_device_callbacks(nullptr);
    }
    TOVARINE_RETURN(1);
}

uint8_t tovarine_real_thread_running(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(hotplug_thread_running.load());
}

int tovarine_real_thread_wait(void) {
    TOVARINE_ENTER();
    if (!hotplug_thread_started) TOVARINE_RETURN(0);
    int result = tovarine_thread_join(hotplug_thread);
    hotplug_thread_started = false;
    TOVARINE_RETURN(result);
}

}  // extern "C"
