/* A third-party client of the virtual pad: hidapi's hidraw backend, called
 * from C as an application would. */
#ifndef TESTS_HIDAPI_HIDAPI_CLIENT_H
#define TESTS_HIDAPI_HIDAPI_CLIENT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HIDAPI_CLIENT_TEXT 128
#define HIDAPI_CLIENT_REPORT 64

struct hidapi_client_device {
    char path[HIDAPI_CLIENT_TEXT];
    unsigned short vendor_id, product_id, release_number;
    int interface_number;
    /* hidapi's wide strings, converted to UTF-8 */
    char manufacturer[HIDAPI_CLIENT_TEXT], product[HIDAPI_CLIENT_TEXT], serial[HIDAPI_CLIENT_TEXT];
};

/* hid_enumerate(vendor_id, 0): fills up to `max` entries, returns how many
 * hidapi listed (also beyond `max`). */
int hidapi_client_enumerate(unsigned short vendor_id, struct hidapi_client_device* out, int max);

/* hid_open_path, then hid_get_feature_report with `buffer[0]` the report ID;
 * returns hidapi's result (bytes read or -1). */
int hidapi_client_get_feature(const char* path, unsigned char* buffer, size_t length);

/* hid_open_path, then hid_get_serial_number_string of the open device into
 * `serial` (UTF-8); returns hidapi's result. */
int hidapi_client_open_serial(const char* path, char* serial, size_t size);

/* An open device for reading. */
struct hidapi_client_reader;
struct hidapi_client_reader* hidapi_client_open(const char* path);
/* hid_read_timeout into `report`; returns the byte count, 0 on time-out, -1
 * on failure. */
int hidapi_client_read(struct hidapi_client_reader* reader, unsigned char* report, size_t length, int timeout_ms);
void hidapi_client_close(struct hidapi_client_reader* reader);

#ifdef __cplusplus
}
#endif

#endif
