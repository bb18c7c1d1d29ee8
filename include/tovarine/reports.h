/*
 * Feature reports: host-side records and their get / get-by-reference /
 * print functions.
 *
 * A record is not the wire image (except the error-correction table): it
 * has natural alignment, one field per logical value, bit fields widened to
 * a byte and enumerations held as 32-bit integers. Its first field is always
 * `report_id`, which stays 0 when a read fails, so callers test exactly that.
 *
 * Two generations of functions exist. For most reports the get does the
 * work, logs "Unable to get report: %s" at WARNING on failure, and the
 * `_ref` form copies its result out. For the device status the `_ref` form
 * does the work and logs no failure; the get wraps it.
 */
#ifndef TOVARINE_REPORTS_H
#define TOVARINE_REPORTS_H

#include <stdint.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- report IDs and lengths (ID byte included) ---------------------------- */

#define TOVARINE_REPORT_CAPABILITIES 0x0Bu
#define TOVARINE_REPORT_DEVICE_STATUS 0x0Du
#define TOVARINE_REPORT_CONTACT_COUNT_MAXIMUM 0x10u
#define TOVARINE_REPORT_POWER_STATE 0x15u
#define TOVARINE_REPORT_VERSION 0x16u
#define TOVARINE_REPORT_COORDINATE_RANGE 0x17u
#define TOVARINE_REPORT_ERROR_CORRECTION_TABLE 0x1Au
#define TOVARINE_REPORT_SERIAL_NUMBER 0x1Bu
#define TOVARINE_REPORT_OPERATING_MODES 0x28u
#define TOVARINE_REPORT_DISPLAY_INFO 0x64u
#define TOVARINE_REPORT_CALIBRATE 0x82u

#define TOVARINE_CAPABILITIES_LENGTH 65u
#define TOVARINE_DEVICE_STATUS_LENGTH 73u
#define TOVARINE_CONTACT_COUNT_MAXIMUM_LENGTH 2u
#define TOVARINE_POWER_STATE_LENGTH 2u
#define TOVARINE_VERSION_LENGTH 9u
#define TOVARINE_COORDINATE_RANGE_LENGTH 9u
#define TOVARINE_ERROR_CORRECTION_TABLE_LENGTH 2049u
#define TOVARINE_SERIAL_NUMBER_LENGTH 35u
#define TOVARINE_OPERATING_MODES_LENGTH 5u
#define TOVARINE_DISPLAY_INFO_LENGTH 10u
#define TOVARINE_CALIBRATE_LENGTH 2u

#define TOVARINE_ERROR_CORRECTION_DATA_SIZE 2048u
#define TOVARINE_DEVICE_UUID_SIZE 16u

/* ---- enumeration values -------------------------------------------------- */

/* tovarine_hid_capabilities.supported_reports bits */
#define TOVARINE_SUPPORTED_REPORT_HID 0x01u
#define TOVARINE_SUPPORTED_REPORT_MOUSE 0x02u
#define TOVARINE_SUPPORTED_REPORT_PEN 0x04u
#define TOVARINE_SUPPORTED_REPORT_TOUCH 0x08u
#define TOVARINE_SUPPORTED_REPORT_KEYBOARD 0x10u

/* tovarine_hid_capabilities.coordinate_modes bits */
#define TOVARINE_COORDINATE_MODE_STREAMING 0x01u
#define TOVARINE_COORDINATE_MODE_BUFFERING 0x02u
#define TOVARINE_COORDINATE_MODE_COMPRESSION 0x04u
#define TOVARINE_COORDINATE_MODE_THROTTLING 0x08u

/* tovarine_hid_capabilities.display_id */
enum {
    TOVARINE_DISPLAY_NONE = 0,
    TOVARINE_DISPLAY_240X64_1X5_BLACKWHITE = 1,
    TOVARINE_DISPLAY_240X64_1X5_GRAYSCALE = 2
};

/* tovarine_hid_capabilities.mag_reader_id */
enum {
    TOVARINE_MAG_READER_NONE = 0,
    TOVARINE_MAG_READER_HID = 1,
    TOVARINE_MAG_READER_KEYBOARD_BASIC = 2,
    TOVARINE_MAG_READER_KEYBOARD_PREAMBLE = 3
};

/* tovarine_hid_feature_operating_modes.acquisition_mode */
enum {
    TOVARINE_ACQUISITION_TOUCH = 0,
    TOVARINE_ACQUISITION_PEN = 1,
    TOVARINE_ACQUISITION_AUTOTOUCH = 2,
    TOVARINE_ACQUISITION_COMMAND = 3
};

/* tovarine_hid_feature_operating_modes.touch_mode and pen_mode */
enum {
    TOVARINE_CONTACT_SINGLE = 0,
    TOVARINE_CONTACT_SINGLELIFTOFF = 1,
    TOVARINE_CONTACT_STREAM = 2,
    TOVARINE_CONTACT_STREAMLIFTOFF = 3,
    TOVARINE_CONTACT_CONTINUOUS = 4
};

/* tovarine_hid_feature_calibrate.point */
enum {
    TOVARINE_CALIBRATE_CENTER = 0,
    TOVARINE_CALIBRATE_UPPERLEFT = 2,
    TOVARINE_CALIBRATE_LOWERLEFT = 4,
    TOVARINE_CALIBRATE_LOWERRIGHT = 6,
    TOVARINE_CALIBRATE_UPPERRIGHT = 8
};

/* tovarine_hid_feature_power_state.power_state */
enum { TOVARINE_POWER_NORMAL = 0, TOVARINE_POWER_POWERDOWN = 1, TOVARINE_POWER_STANDBY = 2 };

/* ---- records ------------------------------------------------------------- */

/* tovarine_hid_feature_display_info and tovarine_hid_feature_version are in core.h. */

typedef struct tovarine_hid_capabilities {
    uint8_t report_id;
    uint16_t supported_reports;
    uint8_t coordinate_modes;
    uint8_t reserved_1;
    int32_t display_id;
    uint8_t brightness_levels;
    uint8_t contrast_levels;
    uint8_t color_depth;
    uint16_t display_width;
    uint16_t display_height;
    uint16_t digitizer_width;
    uint16_t digitizer_height;
    uint16_t coordinate_xmin;
    uint16_t coordinate_xmax;
    uint16_t coordinate_ymin;
    uint16_t coordinate_ymax;
    uint16_t calibration_x_min;
    uint16_t calibration_x_max;
    uint16_t calibration_y_min;
    uint16_t calibration_y_max;
    uint32_t reserved_4;
    uint32_t reserved_5;
    int32_t mag_reader_id;
    uint8_t reserved_6;
    uint16_t reserved_7;
    uint8_t supports_screens_resources;
    uint8_t reserved_9;
    uint32_t reserved_10; /* 16-bit wire value, sign-extended */
    uint32_t reserved_11;
    uint32_t reserved_12;
    uint32_t reserved_13;
    uint32_t reserved_14;
} tovarine_hid_capabilities;

typedef struct tovarine_hid_feature_serial_number {
    uint8_t report_id;
    char serial_number[34]; /* NUL-terminated, at most 31 characters */
} tovarine_hid_feature_serial_number;

typedef struct tovarine_hid_feature_coordinate_range {
    uint8_t report_id;
    uint16_t x_min;
    uint16_t x_max;
    uint16_t y_min;
    uint16_t y_max;
} tovarine_hid_feature_coordinate_range;

typedef struct tovarine_hid_feature_contact_count_maximum {
    uint8_t report_id;
    uint8_t contact_count_max;
} tovarine_hid_feature_contact_count_maximum;

typedef struct tovarine_hid_feature_operating_modes {
    uint8_t report_id;
    uint8_t supported_modes;
    uint8_t reserved; /* not on the wire; 0 after a read */
    uint8_t acquisition_mode;
    uint8_t touch_mode;
    uint8_t pen_mode;
} tovarine_hid_feature_operating_modes;

typedef struct tovarine_hid_feature_device_status {
    uint8_t report_id;
    uint8_t is_initializing;
    uint8_t is_idle;
    uint8_t calibration_required;
    uint8_t is_calibrating;
    uint8_t interlock_0;
    uint8_t interlock_1;
    uint8_t interlock_2;
    uint8_t interlock_3;
    uint8_t interlock_4;
    uint8_t interlock_5;
    uint8_t reserved1;
    uint16_t reserved2;
    uint16_t last_error;
    char errorInfo[64]; /* NUL-terminated only when shorter than 64 bytes */
} tovarine_hid_feature_device_status;

typedef struct tovarine_hid_feature_calibrate {
    uint8_t report_id;
    uint8_t calibration_mode;
    int32_t point;
} tovarine_hid_feature_calibrate;

typedef struct tovarine_hid_feature_power_state {
    uint8_t report_id;
    int32_t power_state;
} tovarine_hid_feature_power_state;

/* The wire image itself. */
typedef struct tovarine_hid_feature_error_correction_table {
    uint8_t report_id;
    uint8_t data[TOVARINE_ERROR_CORRECTION_DATA_SIZE];
} tovarine_hid_feature_error_correction_table;

/* ---- functions ----------------------------------------------------------- */

TOVARINE_API tovarine_hid_capabilities tovarine_get_capabilities(tovarine_device* device);
TOVARINE_API void tovarine_get_capabilities_ref(tovarine_device* device, tovarine_hid_capabilities* record);
TOVARINE_API void tovarine_print_capabilities(const tovarine_hid_capabilities* record);

TOVARINE_API tovarine_hid_feature_display_info tovarine_get_display_info(tovarine_device* device);
TOVARINE_API void tovarine_get_display_info_ref(tovarine_device* device, tovarine_hid_feature_display_info* record);
TOVARINE_API void tovarine_print_display_info(const tovarine_hid_feature_display_info* record);

TOVARINE_API tovarine_hid_feature_version tovarine_get_version(tovarine_device* device);
TOVARINE_API void tovarine_get_version_ref(tovarine_device* device, tovarine_hid_feature_version* record);
TOVARINE_API void tovarine_print_version(const tovarine_hid_feature_version* record);

TOVARINE_API tovarine_hid_feature_serial_number tovarine_get_serial_number(tovarine_device* device);
TOVARINE_API void tovarine_get_serial_number_ref(tovarine_device* device, tovarine_hid_feature_serial_number* record);
TOVARINE_API void tovarine_print_serial_number(const tovarine_hid_feature_serial_number* record);

TOVARINE_API tovarine_hid_feature_coordinate_range tovarine_get_coordinate_range(tovarine_device* device);
TOVARINE_API void tovarine_get_coordinate_range_ref(tovarine_device* device,
                                                    tovarine_hid_feature_coordinate_range* record);
TOVARINE_API void tovarine_print_coordinate_range(const tovarine_hid_feature_coordinate_range* record);

TOVARINE_API tovarine_hid_feature_contact_count_maximum tovarine_get_contact_count_maximum(tovarine_device* device);
TOVARINE_API void tovarine_get_contact_count_maximum_ref(tovarine_device* device,
                                                         tovarine_hid_feature_contact_count_maximum* record);
TOVARINE_API void tovarine_print_contact_count_maximum(const tovarine_hid_feature_contact_count_maximum* record);

TOVARINE_API tovarine_hid_feature_operating_modes tovarine_get_operating_modes(tovarine_device* device);
TOVARINE_API void tovarine_get_operating_modes_ref(tovarine_device* device,
                                                   tovarine_hid_feature_operating_modes* record);
TOVARINE_API void tovarine_print_operating_modes(const tovarine_hid_feature_operating_modes* record);

/* Newer generation: the _ref form zeroes the record, reads, and logs no failure. */
TOVARINE_API void tovarine_get_device_status_ref(tovarine_device* device, tovarine_hid_feature_device_status* record);
TOVARINE_API tovarine_hid_feature_device_status tovarine_get_device_status(tovarine_device* device);
TOVARINE_API void tovarine_print_device_status(const tovarine_hid_feature_device_status* record);

/* Waits on the calibration busy flag before and after the read. */
TOVARINE_API tovarine_hid_feature_calibrate tovarine_get_calibrate_state(tovarine_device* device);
TOVARINE_API void tovarine_get_calibrate_state_ref(tovarine_device* device, tovarine_hid_feature_calibrate* record);
TOVARINE_API void tovarine_print_calibrate_state(const tovarine_hid_feature_calibrate* record);

TOVARINE_API tovarine_hid_feature_power_state tovarine_get_power_state(tovarine_device* device);
TOVARINE_API void tovarine_print_power_state(const tovarine_hid_feature_power_state* record);

/* Waits on the error-correction busy flag before the read. */
TOVARINE_API tovarine_hid_feature_error_correction_table tovarine_get_error_correction_table(tovarine_device* device);
TOVARINE_API void tovarine_get_error_correction_table_ref(tovarine_device* device,
                                                          tovarine_hid_feature_error_correction_table* record);
TOVARINE_API void tovarine_print_error_correction_table(const tovarine_hid_feature_error_correction_table* record);

/*
 * The MD5 digest of the error-correction table's 2,048 data bytes: 16 new
 * bytes owned by the caller (release with tovarine_free_device_uuid), or
 * null when the table cannot be read or memory runs out.
 */
TOVARINE_API uint8_t* tovarine_get_device_uuid(tovarine_device* device);
TOVARINE_API void tovarine_free_device_uuid(uint8_t* uuid);
TOVARINE_API void tovarine_print_device_uuid(const uint8_t* uuid);

#ifdef __cplusplus
}
#endif

#endif
