/*
 * Region list: the pad's table of display regions (containers, buttons,
 * lines), read whole with reports 0x6E / 0x6F and written one region at a
 * time with 0x70, updated (0x71), deleted (0x72) and committed (0x73).
 *
 * The device record's `regions` is a cache of the current table, read at
 * open. It is read by the input parser on the reader thread, so every
 * change that replaces or frees it holds the device's `reader_lock`.
 */
#ifndef TOVARINE_REGIONS_H
#define TOVARINE_REGIONS_H

#include <stdint.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Region types shared by both region protocol generations. */
typedef enum tovarine_region_type {
    TOVARINE_REGION_CONTAINER = 0,
    TOVARINE_REGION_BUTTON = 1,
    TOVARINE_REGION_LINE = 2,
    TOVARINE_REGION_GRAPHIC = 3, /* per-region generation only */
    TOVARINE_REGION_TEXT = 4,    /* per-region generation only */
    TOVARINE_REGION_NULL = 255
} tovarine_region_type;

/*
 * A colour as the host keeps it: the reverse of the wire order (red, green,
 * blue, alpha), so that the four bytes read as one little-endian 32-bit
 * value red << 24 | green << 16 | blue << 8 | alpha.
 */
typedef struct tovarine_region_color {
    uint8_t alpha;
    uint8_t blue;
    uint8_t green;
    uint8_t red;
} tovarine_region_color;

/* Captions hold at most this many bytes of text plus a terminator. */
#define TOVARINE_REGION_CAPTION_MAX 100
#define TOVARINE_REGION_CAPTION_SIZE 102

typedef struct tovarine_region_container_info {
    uint8_t ink_enable;
    uint8_t container_reserved1; /* two bits on the wire */
    uint8_t container_reserved2;
    uint16_t container_reserved3;
} tovarine_region_container_info;

typedef struct tovarine_region_button_info {
    uint8_t parent;
    uint8_t enable;
    uint8_t highlight_on_select;
    uint8_t clear_on_select;
    uint16_t button_reserved;
    char caption[TOVARINE_REGION_CAPTION_SIZE]; /* NUL-terminated, at most 100 bytes of text */
} tovarine_region_button_info;

typedef struct tovarine_region_line_info {
    uint8_t parent;
    uint8_t width;
    uint16_t line_reserved;
} tovarine_region_line_info;

typedef struct tovarine_device_region_info {
    uint8_t region_number; /* 1-based */
    uint32_t type;         /* tovarine_region_type; other values are carried unchanged */
    uint8_t accept_touch;
    uint8_t decode;
    uint8_t visible;
    uint8_t in_use;
    uint8_t has_frame;
    uint8_t reserved1;
    uint32_t reserved2;
    uint16_t x1;
    uint16_t x2;
    uint16_t y1;
    uint16_t y2;
    tovarine_region_color color_foreground;
    tovarine_region_color color_background;
    union {
        tovarine_region_container_info container;
        tovarine_region_button_info button;
        tovarine_region_line_info line;
    };
} tovarine_device_region_info;

/* Record given to tovarine_update_region (report 0x71). */
typedef struct tovarine_hid_feature_region_update {
    uint8_t report_id; /* ignored */
    uint8_t region_number;
    uint8_t function_enable;
    uint8_t visible;
    uint8_t reserved1;
    tovarine_region_color color_foreground;
    uint32_t reserved2;
} tovarine_hid_feature_region_update;

/* Report IDs of the region-list generation. */
#define TOVARINE_REPORT_REGIONS 0x6Eu
#define TOVARINE_REPORT_DEFAULT_REGIONS 0x6Fu
#define TOVARINE_REPORT_SET_REGION 0x70u
#define TOVARINE_REPORT_UPDATE_REGION 0x71u
#define TOVARINE_REPORT_DELETE_REGION 0x72u
#define TOVARINE_REPORT_REGION_COMMIT 0x73u

/* New array of display_info.region_count records (free with tovarine_free_regions), or null. */
TOVARINE_API tovarine_device_region_info* tovarine_get_regions(tovarine_device* device);
TOVARINE_API tovarine_device_region_info* tovarine_get_default_regions(tovarine_device* device);
/*
 * Fills `count` records from a region-list report buffer with caption length
 * `caption_length`. The buffer must hold 1 + count * (caption_length + 29)
 * bytes; captions longer than 100 bytes are cut to 100.
 */
TOVARINE_API void tovarine_parse_regions(const uint8_t* buffer, tovarine_device_region_info* regions, uint32_t count,
                                         uint32_t caption_length);
TOVARINE_API void tovarine_free_regions(tovarine_device_region_info* regions);
TOVARINE_API void tovarine_print_regions(const tovarine_device_region_info* regions, uint32_t count);

TOVARINE_API int tovarine_set_region(tovarine_device* device, const tovarine_device_region_info* region);
TOVARINE_API int tovarine_update_region(tovarine_device* device, const tovarine_hid_feature_region_update* update);
TOVARINE_API int tovarine_delete_region(tovarine_device* device, uint8_t region_number);
/* 1 keeps the pad's pending region changes, 0 drops them. */
TOVARINE_API int tovarine_set_region_commit(tovarine_device* device, int32_t value);

/*
 * Replaces the device's region cache with `regions` (may be null) under the
 * device's reader_lock and frees the old table. For code that rebuilds the
 * whole table (re-read after a per-region write, close).
 */
TOVARINE_API void tovarine_replace_region_cache(tovarine_device* device, tovarine_device_region_info* regions);

#ifdef __cplusplus
}
#endif

#endif
