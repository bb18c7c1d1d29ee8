/*
 * Device regions, screens and stored resources: the per-region generation
 * of the region protocol and what the pad stores beside its regions.
 *
 * Device regions. A pad-side cursor, the region index (0x96), selects the
 * region that the next per-region read (0x98) returns; each read moves the
 * index on. A per-region write names its region itself. 0x99 deletes one.
 * The counts come from the screen/region information (0xAA), the report
 * lengths and bounds from the cached display information (N regions,
 * captions of C bytes). A successful per-region write re-reads the region
 * list into the device's region cache.
 *
 * Screens are stored pages of the display (0xA2, index 0xA0, delete 0xA3,
 * edit 0xA4, active screen 0xAB); resources are stored graphics and texts
 * (chunks 0x8E, index 0x8C, information 0x8D, delete 0x8F, availability
 * 0x90). Screen and region changes stay pending in the pad until the
 * screen/region commit (0xAC) saves or discards them.
 *
 * The pad-side indexes are shared state: a series of reads must not be
 * interleaved with another caller's index changes on the same device.
 */
#ifndef TOVARINE_SCREENS_H
#define TOVARINE_SCREENS_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"
#include "regions.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- report IDs and fixed lengths (ID byte included) --------------------- */

#define TOVARINE_REPORT_REGION_INDEX 0x96u
#define TOVARINE_REPORT_DEVICE_REGION 0x98u
#define TOVARINE_REPORT_DELETE_DEVICE_REGION 0x99u
#define TOVARINE_REPORT_SCREEN_REGION_INFO 0xAAu
#define TOVARINE_REPORT_SCREEN_INDEX 0xA0u
#define TOVARINE_REPORT_SCREEN 0xA2u
#define TOVARINE_REPORT_DELETE_SCREEN 0xA3u
#define TOVARINE_REPORT_EDIT_SCREEN 0xA4u
#define TOVARINE_REPORT_ACTIVE_SCREEN 0xABu
#define TOVARINE_REPORT_SCREEN_REGION_COMMIT 0xACu
#define TOVARINE_REPORT_RESOURCE_INDEX 0x8Cu
#define TOVARINE_REPORT_RESOURCE_INFO 0x8Du
#define TOVARINE_REPORT_RESOURCE 0x8Eu
#define TOVARINE_REPORT_DELETE_RESOURCE 0x8Fu
#define TOVARINE_REPORT_RESOURCE_AVAILABILITY 0x90u

/* The per-region report is C + 34 bytes, C the display's caption length. */
#define TOVARINE_DEVICE_REGION_FIXED_LENGTH 34u
#define TOVARINE_SCREEN_REGION_INFO_LENGTH 25u
#define TOVARINE_SCREEN_LENGTH 80u
#define TOVARINE_EDIT_SCREEN_LENGTH 13u
#define TOVARINE_RESOURCE_LENGTH 1045u
#define TOVARINE_RESOURCE_INFO_LENGTH 20u
#define TOVARINE_RESOURCE_AVAILABILITY_LENGTH 18u

/* Entries a screen record holds, and how many of them a screen report carries. */
#define TOVARINE_SCREEN_ENTRIES_MAX 100u
#define TOVARINE_SCREEN_REPORT_ENTRIES 30u
/* Data bytes of one resource chunk. */
#define TOVARINE_RESOURCE_CHUNK_SIZE 1024u

/* Justification of graphic and text regions (four bits each on the wire). */
enum {
    TOVARINE_JUSTIFY_LEFT = 0,  /* vertical: top */
    TOVARINE_JUSTIFY_RIGHT = 1, /* vertical: bottom */
    TOVARINE_JUSTIFY_CENTER = 8
};

/* Actions of the screen/region commit. */
enum { TOVARINE_COMMIT_DISCARD = 0, TOVARINE_COMMIT_SAVE = 1, TOVARINE_COMMIT_FACTORY_DEFAULTS = 90 };

/* Resource types; a read keeps whatever byte the pad sent. */
enum { TOVARINE_RESOURCE_TEXT = 0, TOVARINE_RESOURCE_GRAPHIC = 1, TOVARINE_RESOURCE_INVALID = 255 };

/* ---- device regions (per-region generation) ------------------------------ */

typedef struct tovarine_device_region_container {
    uint8_t ink_enable;
    uint8_t ink_width;
    uint8_t container_reserved1;
    uint8_t container_reserved2;
} tovarine_device_region_container;

typedef struct tovarine_device_region_line {
    uint8_t line_reserved1;
    uint8_t width;
    uint8_t line_reserved2;
    uint8_t line_reserved3;
} tovarine_device_region_line;

/* Shows its caption (use_resource 0) or the two stored resources (use_resource 1). */
typedef struct tovarine_device_region_button {
    uint8_t enable;
    uint8_t highlight_on_select;
    uint8_t clear_on_select;
    uint8_t confirm_on_select;
    uint8_t use_resource;
    uint8_t button_reserved1;
    uint8_t button_reserved2;
    uint8_t button_reserved3;
    uint8_t resource_normal;
    uint8_t resource_selected;
    char caption[TOVARINE_REGION_CAPTION_SIZE]; /* NUL-terminated, at most 100 bytes of text */
} tovarine_device_region_button;

typedef struct tovarine_device_region_graphic {
    uint8_t graphic_reserved1;
    uint8_t graphic_resource; /* number of the stored graphic resource */
    uint32_t horizontal_justification;
    uint32_t vertical_justification;
    uint8_t graphic_reserved2;
} tovarine_device_region_graphic;

typedef struct tovarine_device_region_text {
    uint8_t text_reserved1;
    uint8_t text_resource; /* number of the stored text resource */
    uint8_t font_number;
    uint32_t horizontal_justification;
    uint32_t vertical_justification;
} tovarine_device_region_text;

typedef struct tovarine_hid_feature_region {
    uint8_t report_id; /* 0x98 after a successful read, 0 after a failed one */
    uint8_t region_number;
    uint32_t type; /* tovarine_region_type; other values are carried unchanged */
    uint8_t accept_touch;
    uint8_t decode;
    uint8_t has_frame;
    uint8_t output_to_host;
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t reserved7;
    uint8_t reserved8;
    uint8_t reserved9;
    uint16_t x1;
    uint16_t x2;
    uint16_t y1;
    uint16_t y2;
    tovarine_region_color color_foreground;
    tovarine_region_color color_background;
    union {
        tovarine_device_region_container container;
        tovarine_device_region_line line;
        tovarine_device_region_button button;
        tovarine_device_region_graphic graphic;
        tovarine_device_region_text text;
    };
} tovarine_hid_feature_region;

/* Screen/region information, report 0xAA: the same 25 bytes one for one. */
typedef struct tovarine_hid_feature_screen_region_info {
    uint8_t report_id; /* 0xAA after a successful read */
    uint8_t screen_count;
    uint8_t region_count; /* number of device regions */
    uint8_t regions_per_screen;
    uint8_t resource_count;
    uint8_t caption_length;
    uint8_t text_region_length;
    uint8_t text_width;
    uint8_t text_height;
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t reserved7;
    uint8_t reserved8;
    uint8_t reserved9;
    uint8_t reserved10;
    uint8_t reserved11;
    uint8_t reserved12;
    uint8_t reserved13;
    uint8_t reserved14;
    uint8_t reserved15;
    uint8_t reserved16;
} tovarine_hid_feature_screen_region_info;

/* The region index (0 to 255), or -1 when the read fails. */
TOVARINE_API int32_t tovarine_get_region_idx(tovarine_device* device);
TOVARINE_API int tovarine_set_region_idx(tovarine_device* device, uint8_t index);
/* The region at the region index (which moves on); a zero record on failure. */
TOVARINE_API void tovarine_get_region_ref(tovarine_device* device, tovarine_hid_feature_region* region);
TOVARINE_API tovarine_hid_feature_region tovarine_get_region(tovarine_device* device);
/* Writes the region named by its number, then re-reads the region cache. */
TOVARINE_API int tovarine_set_region_contents(tovarine_device* device, const tovarine_hid_feature_region* region);
TOVARINE_API int tovarine_delete_device_region(tovarine_device* device, uint8_t region_number);
/*
 * New array of screen/region information region_count records (free with
 * tovarine_free_device_regions), or null. Never null on success, also for
 * a count of 0.
 */
TOVARINE_API tovarine_hid_feature_region* tovarine_get_device_regions(tovarine_device* device);
TOVARINE_API void tovarine_free_device_regions(tovarine_hid_feature_region* regions);
TOVARINE_API void tovarine_print_device_regions(const tovarine_hid_feature_region* regions, uint32_t count);

TOVARINE_API void tovarine_get_screen_region_info_ref(tovarine_device* device,
                                                      tovarine_hid_feature_screen_region_info* info);
TOVARINE_API tovarine_hid_feature_screen_region_info tovarine_get_screen_region_info(tovarine_device* device);

/* ---- screens -------------------------------------------------------------- */

typedef struct tovarine_hid_feature_screen {
    uint8_t report_id; /* 0xA2 after a successful read */
    uint8_t number;
    uint8_t reset_timeout_on_activity;
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t reserved7;
    uint8_t reserved8;
    uint8_t reserved9;
    uint8_t reserved10;
    uint8_t reserved11;
    uint8_t reserved12;
    uint8_t reserved13;
    uint8_t reserved14;
    uint8_t timeout;
    uint8_t timeout_screen_next; /* the screen that follows when the timeout runs out */
    uint8_t count;               /* valid entries of the two arrays */
    uint8_t regions[TOVARINE_SCREEN_ENTRIES_MAX];
    uint8_t screens_next[TOVARINE_SCREEN_ENTRIES_MAX]; /* the screen that goes with regions[i] */
} tovarine_hid_feature_screen;

/* An edit of one stored screen, applied by the pad (report 0xA4). */
typedef struct tovarine_hid_feature_edit_screen {
    uint8_t report_id; /* ignored */
    uint8_t reserved1;
    uint8_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t add;     /* 1: add (or change) the entry of `region` with `next_screen` */
    uint8_t remove;  /* 1: remove the entry of `region` */
    uint8_t timeout; /* 1: set `timeout_value` and `timeout_screen_next` */
    uint8_t screen;
    uint8_t region;
    uint8_t next_screen;
    uint8_t timeout_value;
    uint8_t timeout_screen_next;
} tovarine_hid_feature_edit_screen;

TOVARINE_API int32_t tovarine_get_screen_idx(tovarine_device* device);
TOVARINE_API int tovarine_set_screen_idx(tovarine_device* device, uint8_t index);
/* The screen at the screen index (which moves on); a zero record on failure. */
TOVARINE_API void tovarine_get_screen_ref(tovarine_device* device, tovarine_hid_feature_screen* screen);
TOVARINE_API tovarine_hid_feature_screen tovarine_get_screen(tovarine_device* device);
/* A screen report carries 30 entries: a record with more is refused. */
TOVARINE_API int tovarine_set_screen(tovarine_device* device, const tovarine_hid_feature_screen* screen);
TOVARINE_API int tovarine_delete_screen(tovarine_device* device, uint8_t screen_number);
TOVARINE_API int tovarine_set_edit_screen(tovarine_device* device, const tovarine_hid_feature_edit_screen* edit);
/* The screen the pad shows, or -1 on failure. */
TOVARINE_API int32_t tovarine_get_active_screen(tovarine_device* device);
TOVARINE_API int tovarine_set_active_screen(tovarine_device* device, uint8_t screen_number);
/* Saves (1), discards (0) or resets to the factory defaults (90) the pending changes. */
TOVARINE_API int tovarine_set_screen_region_commit(tovarine_device* device, int32_t action);
/*
 * Adds region with next screen to a host record, or changes the next screen
 * of the region's entry; 0 when the record is full. No I/O, no logging.
 */
TOVARINE_API int tovarine_add_region_to_screen(tovarine_hid_feature_screen* screen, int region, int next_screen);

/* ---- resources ------------------------------------------------------------ */

/* One chunk of a stored resource. */
typedef struct tovarine_hid_feature_resource {
    uint8_t report_id; /* 0x8E after a successful read */
    uint8_t number;
    uint32_t type;
    uint8_t reserved1;
    uint8_t reserved2;
    int64_t size; /* total bytes of the resource; the 32-bit wire value sign-extended */
    int64_t crc;  /* the caller's check value, passed through */
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t reserved7;
    uint8_t reserved8;
    uint16_t chunk_length; /* valid bytes of data, 0 to 1024 */
    uint8_t data[TOVARINE_RESOURCE_CHUNK_SIZE];
} tovarine_hid_feature_resource;

typedef struct tovarine_hid_feature_resource_info {
    uint8_t report_id; /* 0x8D after a successful read */
    uint8_t number;
    uint32_t type;
    uint8_t reserved1;
    int64_t size;
    int64_t crc;
    uint8_t reserved2;
    uint8_t reserved3;
    uint8_t reserved4;
    uint8_t reserved5;
    uint8_t reserved6;
    uint8_t reserved7;
    uint8_t reserved8;
    uint8_t reserved9;
} tovarine_hid_feature_resource_info;

typedef struct tovarine_hid_feature_resource_availability {
    uint8_t report_id; /* 0x90 after a successful read */
    uint8_t available;
    int64_t bytes_available;
    uint32_t reserved1; /* each reserved field holds one wire byte */
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t reserved4;
    uint32_t reserved5;
    uint32_t reserved6;
    uint32_t reserved7;
    uint32_t reserved8;
    uint32_t reserved9;
    uint32_t reserved10;
    uint32_t reserved11;
    uint32_t reserved12;
} tovarine_hid_feature_resource_availability;

TOVARINE_API int32_t tovarine_get_resource_idx(tovarine_device* device);
TOVARINE_API int tovarine_set_resource_idx(tovarine_device* device, uint8_t index);
/* Information on the resource at the resource index. */
TOVARINE_API void tovarine_get_resource_info_ref(tovarine_device* device, tovarine_hid_feature_resource_info* info);
TOVARINE_API tovarine_hid_feature_resource_info tovarine_get_resource_info(tovarine_device* device);
/* The next chunk of the resource at the resource index. */
TOVARINE_API void tovarine_get_resource_ref(tovarine_device* device, tovarine_hid_feature_resource* chunk);
TOVARINE_API tovarine_hid_feature_resource tovarine_get_resource(tovarine_device* device);
/* Sends one chunk; an upload is the chunks of 1024 bytes in order, the last one shorter. */
TOVARINE_API int tovarine_set_resource(tovarine_device* device, const tovarine_hid_feature_resource* chunk);
TOVARINE_API int tovarine_delete_resource(tovarine_device* device, uint8_t resource_number);
TOVARINE_API void tovarine_get_resource_availability_ref(tovarine_device* device,
                                                         tovarine_hid_feature_resource_availability* availability);
TOVARINE_API tovarine_hid_feature_resource_availability tovarine_get_resource_availability(tovarine_device* device);

/* ---- default regions and mode presets ----------------------------------- */

/*
 * Brings the regions back to the pad's defaults: the discarding screen/region
 * commit where the pad has it, else a rewrite of every region that differs
 * from the pad's default region list. 0 with the failing step's reason in
 * the last error.
 */
TOVARINE_API int tovarine_restore_default_regions(tovarine_device* device);
/*
 * Rebuild a pad with screens and resources into one of two fixed
 * configurations (factory screens and regions, navigation between the first
 * screens, output and card-output modes), saved as the pad's defaults when
 * `save` is true. Always 1; the last error holds the last failing step's
 * reason, if any. Can block for several seconds.
 */
TOVARINE_API int tovarine_set_ostrevane_mode(tovarine_device* device, bool save);
TOVARINE_API int tovarine_set_quensaline_mode(tovarine_device* device, bool save);

#ifdef __cplusplus
}
#endif

#endif
