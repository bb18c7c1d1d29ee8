// The Linux driver's record and its small slots: name, output reports,
// freeing a device record, and the lifecycle hooks.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>

#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

tovarine_device_driver tovarine_real_driver = {
    tovarine_real_driver_init,
    tovarine_real_driver_destroy,
    tovarine_real_open_device,
    tovarine_real_close_device,
    tovarine_real_list_devices,
    tovarine_real_device_read,
    tovarine_real_hid_set_output_report,
    tovarine_real_hid_set_feature_report,
    tovarine_real_hid_get_feature_report,
    tovarine_real_get_driver_name,
    tovarine_real_thread_running,
    tovarine_real_thread_wait,
    0,
    tovarine_real_shutdown,
    nullptr,
    tovarine_real_free_device,
    nullptr,
    nullptr,
    nullptr,
};

tovarine_device* tovarine_linux_new_device(void) {
    auto* device = static_cast<tovarine_device*>(calloc(1, sizeof(tovarine_device)));
    if (!device) return nullptr;
    device->fd = -1;
    pthread_mutex_init(&device->reader_lock, nullptr);
    pthread_mutex_init(&device->descriptor_lock, nullptr);
    pthread_mutex_init(&device->lifecycle_lock, nullptr);
    device->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return device;
}

void tovarine_linux_wake(int wake_fd) {
    if (wake_fd < 0) return;
    uint64_t one = 1;
    ssize_t written = write(wake_fd, &one, sizeof one);
    (void)written;  // a full counter already wakes the waiter
}

void tovarine_linux_drain(int wake_fd) {
    if (wake_fd < 0) return;
    uint64_t count;
    ssize_t got = read(wake_fd, &count, sizeof count);
    (void)got;  // EAGAIN when nothing was pending
}

extern "C" {

const char* tovarine_real_get_driver_name(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN("REAL");
}

int tovarine_real_hid_set_output_report(tovarine_device*, uint8_t*, uint32_t) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(1);
}

void tovarine_real_shutdown(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN();
}

int tovarine_real_free_device(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) TOVARINE_RETURN(1);
    free(device->manufacturer);
    free(device->product);
    free(device->path);
    free(device->regions);
    free(device->uuid);
    tovarine_list_free(device->input_callbacks);
    if (device->wake_fd >= 0) close(device->wake_fd);
    pthread_mutex_destroy(&device->reader_lock);
    pthread_mutex_destroy(&device->descriptor_lock);
    pthread_mutex_destroy(&device->lifecycle_lock);
    free(device);
    TOVARINE_RETURN(1);
}

void tovarine_device_notify_close(tovarine_device*) {
    TOVARINE_ENTER();
    TOVARINE_RETURN();
}

void tovarine_os_init(void) {
    TOVARINE_ENTER();
    TOVARINE_RETURN();
}

void tovarine_load_additional_drivers(void) {}
void tovarine_os_destroy(void) {}

}  // extern "C"
