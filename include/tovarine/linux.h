/*
 * The Linux HID driver: libudev discovery, hidraw transfers, the reader
 * thread and the hotplug monitor.
 */
#ifndef TOVARINE_LINUX_H
#define TOVARINE_LINUX_H

#include <stdint.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The maker's USB vendor ID: listing keeps hidraw nodes whose USB parent has it. */
#define TOVARINE_USB_VENDOR_ID 0x3a1fu

/* One driver object shared by the process; the driver functions below that take a
   tovarine_device_driver can be given its address. */
TOVARINE_API extern tovarine_device_driver tovarine_real_driver;

TOVARINE_API int tovarine_real_driver_init(void);
TOVARINE_API int tovarine_real_driver_destroy(tovarine_device_driver* driver);
TOVARINE_API int tovarine_real_open_device(tovarine_device* device);
TOVARINE_API int tovarine_real_close_device(tovarine_device* device);
/* The devices come back through the second argument, which leaves the return value free for the
   outcome. */
TOVARINE_API int tovarine_real_list_devices(tovarine_device_driver* driver, tovarine_device** list);
TOVARINE_API int tovarine_real_device_read(tovarine_device* device);
TOVARINE_API int tovarine_real_hid_set_output_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API int tovarine_real_hid_set_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
/* hidraw takes the report ID from the first byte of the buffer, so it must be set before a read as
   well, and the length counts it. */
TOVARINE_API int tovarine_real_hid_get_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length);
TOVARINE_API const char* tovarine_real_get_driver_name(void);
TOVARINE_API uint8_t tovarine_real_thread_running(void);
TOVARINE_API int tovarine_real_thread_wait(void);
TOVARINE_API void tovarine_real_shutdown(void);
TOVARINE_API int tovarine_real_free_device(tovarine_device* device);

/* The result has room for eight hexadecimal digits. Read as hexadecimal, the text 3a1f is 14879,
   the value of TOVARINE_USB_VENDOR_ID. */
TOVARINE_API uint32_t tovarine_hex_to_decimal(const char* text);
TOVARINE_API int fill_hid_report_map(tovarine_device* device);
/* The length bounds the descriptor only; the table comes without a size, so the caller must
   provide room for every entry. */
TOVARINE_API void parse_hid_descriptor(const uint8_t* descriptor, uint32_t length, uint8_t* table);
TOVARINE_API void tovarine_device_notify_close(tovarine_device* device);

#ifdef __cplusplus
}
#endif

#endif
