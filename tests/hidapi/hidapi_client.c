/* hidapi as an application uses it (hidapi_client.h). */
#include "hidapi_client.h"

#include <hidapi/hidapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Wraps hidapi in a few plain C calls. Enumeration copies hidapi's linked list into fixed-size
   records and frees the list before it returns. The feature and serial calls open the device by
   path and close it again within the call, while a reader keeps its device open from
   hidapi_client_open until hidapi_client_close. */
struct hidapi_client_reader {
    hid_device* device;
};

static void to_utf8(const wchar_t* text, char* out, size_t size) {
    out[0] = '\0';
    /* wcstombs gives (size_t)-1 for a character the current locale cannot express. Output may be
       partly written by then, so it is emptied. */
    if (text && wcstombs(out, text, size) == (size_t)-1) out[0] = '\0';
    /* wcstombs adds no terminator when the text fills the buffer. This needs size to be at least
       1. */
    out[size - 1] = '\0';
}

int hidapi_client_enumerate(unsigned short vendor_id, struct hidapi_client_device* out, int max) {
    struct hid_device_info* list = hid_enumerate(vendor_id, 0);
    int count = 0;
    for (struct hid_device_info* info = list; info; info = info->next, ++count) {
        /* Goes on instead of stopping, so that count covers the whole list: with max 16 and 20
           devices, 16 are filled and 20 is returned. */
        if (count >= max) continue;
        struct hidapi_client_device* device = &out[count];
        memset(device, 0, sizeof *device);
        snprintf(device->path, sizeof device->path, "%s", info->path ? info->path : "");
        device->vendor_id = info->vendor_id;
        device->product_id = info->product_id;
        device->release_number = info->release_number;
        device->interface_number = info->interface_number;
        to_utf8(info->manufacturer_string, device->manufacturer, sizeof device->manufacturer);
        to_utf8(info->product_string, device->product, sizeof device->product);
        to_utf8(info->serial_number, device->serial, sizeof device->serial);
    }
    hid_free_enumeration(list);
    return count;
}

int hidapi_client_get_feature(const char* path, unsigned char* buffer, size_t length) {
    hid_device* device = hid_open_path(path);
    if (!device) return -1;
    int result = hid_get_feature_report(device, buffer, length);
    hid_close(device);
    return result;
}

int hidapi_client_open_serial(const char* path, char* serial, size_t size) {
    hid_device* device = hid_open_path(path);
    if (!device) return -1;
    /* Zeroed, so that a failed call that writes nothing gives an empty serial. */
    wchar_t text[HIDAPI_CLIENT_TEXT] = {0};
    int result = hid_get_serial_number_string(device, text, HIDAPI_CLIENT_TEXT);
    to_utf8(text, serial, size);
    hid_close(device);
    return result;
}

struct hidapi_client_reader* hidapi_client_open(const char* path) {
    hid_device* device = hid_open_path(path);
    if (!device) return NULL;
    struct hidapi_client_reader* reader = malloc(sizeof *reader);
    if (!reader) {
        /* No reader exists to own the device, so it is closed here or it would leak. */
        hid_close(device);
        return NULL;
    }
    reader->device = device;
    return reader;
}

int hidapi_client_read(struct hidapi_client_reader* reader, unsigned char* report, size_t length, int timeout_ms) {
    return hid_read_timeout(reader->device, report, length, timeout_ms);
}

void hidapi_client_close(struct hidapi_client_reader* reader) {
    if (!reader) return;
    hid_close(reader->device);
    free(reader);
}
