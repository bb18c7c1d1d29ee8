/*
 * Parameter, output, peripheral and calibration reports: the pad's tunable
 * settings, each read and written as one feature report.
 *
 * The parameter reports (display settings to touch parameters) are of the
 * older generation: the get does the work and logs "Unable to get report: %s"
 * at WARNING on failure, the `_ref` form copies its result out. The output,
 * peripheral and calibration reports are of the newer one: the `_ref` form
 * zeroes the caller's record, does the work and logs no failure.
 *
 * The library passes the pad's values through: it states no valid ranges.
 * Packed fields are written unmasked, so a value wider than its bits spills
 * into its neighbours' bits; callers keep values within their widths.
 */
#ifndef TOVARINE_PARAMETERS_H
#define TOVARINE_PARAMETERS_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"
#include "reports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- report IDs and fixed lengths (ID byte included) --------------------- */

#define TOVARINE_REPORT_DEVICE_CONFIGURE 0x0Fu
#define TOVARINE_REPORT_FREQUENCY_AMPLITUDE 0x14u
#define TOVARINE_REPORT_GENERAL_PARAMETERS 0x29u
#define TOVARINE_REPORT_REGISTER_GET 0x2Bu
#define TOVARINE_REPORT_REGISTER_SET 0x2Cu
#define TOVARINE_REPORT_PEN_PARAMETERS 0x32u
#define TOVARINE_REPORT_TOUCH_PARAMETERS 0x3Cu
#define TOVARINE_REPORT_OUTPUT_CONFIGURATION 0x5Bu
#define TOVARINE_REPORT_PERIPHERAL_CONFIGURATION 0x5Cu
#define TOVARINE_REPORT_DISPLAY_SETTINGS 0x66u
#define TOVARINE_REPORT_CALIBRATION_DATA 0x83u

#define TOVARINE_DEVICE_CONFIGURE_LENGTH 3u
#define TOVARINE_FREQUENCY_AMPLITUDE_LENGTH 4u
#define TOVARINE_GENERAL_PARAMETERS_LENGTH 6u
#define TOVARINE_REGISTER_GET_LENGTH 9u
#define TOVARINE_REGISTER_SET_LENGTH 3u
#define TOVARINE_PEN_PARAMETERS_LENGTH 18u
#define TOVARINE_TOUCH_PARAMETERS_LENGTH 22u
#define TOVARINE_OUTPUT_CONFIGURATION_LENGTH 10u
#define TOVARINE_PERIPHERAL_CONFIGURATION_LENGTH 17u
#define TOVARINE_DISPLAY_SETTINGS_LENGTH 7u
#define TOVARINE_CALIBRATION_DATA_LENGTH 49u

#define TOVARINE_REGISTER_INFO_SIZE 8u

/* ---- enumeration values -------------------------------------------------- */

/* tovarine_hid_feature_output_parameters.real_time: when the pad sends its input */
enum {
    TOVARINE_OUTPUT_MODE_REAL_TIME = 0,
    TOVARINE_OUTPUT_MODE_TRANSMIT_ON_CONFIRM = 1,
    TOVARINE_OUTPUT_MODE_TRANSMIT_ON_HOST_COMMAND = 2
};

/* tovarine_hid_feature_output_parameters.compression: coordinate format of the input reports */
enum {
    TOVARINE_OUTPUT_UNCOMPRESSED_LORES = 0,
    TOVARINE_OUTPUT_COMPRESSED_LORES = 1,
    TOVARINE_OUTPUT_UNCOMPRESSED_HIRES = 2,
    TOVARINE_OUTPUT_COMPRESSED_HIRES = 3
};

/* tovarine_hid_feature_peripheral_configuration.mag_card_output bits */
#define TOVARINE_MAG_CARD_OEM_OUTPUT 0x01u
#define TOVARINE_MAG_CARD_KEYBOARD_OUTPUT 0x04u
#define TOVARINE_MAG_CARD_KEYBOARD_PREAMBLE 0x08u

/* ---- records (fields in wire order; bit fields widened to a byte) -------- */

typedef struct tovarine_hid_feature_display_settings {
    uint8_t report_id;
    uint8_t brightness;
    uint8_t contrast;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t set_command; /* tells the pad what to do with the settings */
} tovarine_hid_feature_display_settings;

typedef struct tovarine_hid_feature_device_configure {
    uint8_t report_id;
    uint8_t device_mode;
    uint8_t device_id;
} tovarine_hid_feature_device_configure;

typedef struct tovarine_hid_feature_frequency_amplitude {
    uint8_t report_id;
    uint8_t frequency;
    uint8_t pen_amplitude;
    uint8_t touch_amplitude;
} tovarine_hid_feature_frequency_amplitude;

typedef struct tovarine_hid_feature_general_parameters {
    uint8_t report_id;
    uint8_t xy_output_enable;    /* byte 1 bit 0 */
    uint8_t adc_output_enable;   /* byte 1 bit 1 */
    uint8_t map_coordinates;     /* byte 1 bit 2 */
    uint8_t channel_lock_enable; /* byte 1 bit 3 */
    uint8_t channel_lock_number; /* byte 1 bits 4 to 6 */
    uint8_t reserved;            /* byte 1 bit 7 */
    uint8_t corner_lower_left;   /* byte 2 bits 0 to 1 */
    uint8_t corner_upper_left;   /* byte 2 bits 2 to 3 */
    uint8_t corner_lower_right;  /* byte 2 bits 4 to 5 */
    uint8_t corner_upper_right;  /* byte 2 bits 6 to 7 */
    uint16_t samples;
    uint8_t filter_fequency;
} tovarine_hid_feature_general_parameters;

/* ASIC register read (0x2B) and write (0x2C). */
typedef struct tovarine_hid_feature_register_get {
    uint8_t report_id;
    uint8_t register_info[TOVARINE_REGISTER_INFO_SIZE];
} tovarine_hid_feature_register_get;

typedef struct tovarine_hid_feature_register_set {
    uint8_t report_id;
    uint8_t register_id;
    uint8_t register_value;
} tovarine_hid_feature_register_set;

typedef struct tovarine_hid_feature_pen_parameters {
    uint8_t report_id;
    uint16_t proximity;
    uint16_t auto_pen_threshold;
    uint16_t auto_touch_threshold;
    uint8_t adc_average;
    uint8_t coordinate_average;
    uint16_t offset_interval;
    uint8_t debounce_pre_down;
    uint8_t debounce_post_down;
    uint8_t debounce_pre_up;
    uint8_t debounce_post_up;
    uint8_t error_correction_enable;  /* byte 15 bit 0 */
    uint8_t reserved_1;               /* byte 15 bits 1 to 3 */
    uint8_t offset_correction_enable; /* byte 15 bit 4 */
    uint8_t reserved_2;               /* byte 15 bit 5 */
    uint8_t tip_inverted;             /* byte 15 bit 6 */
    uint8_t reserved_3;               /* byte 15 bit 7 */
    uint16_t interrupt_rate;
} tovarine_hid_feature_pen_parameters;

typedef struct tovarine_hid_feature_touch_parameters {
    uint8_t report_id;
    uint8_t adc_average;
    uint8_t coordinate_average;
    int16_t slope_down;
    int16_t slope_liftoff;
    uint8_t slope_minimum;
    uint16_t pressure_single;
    uint16_t pressure_multiple;
    uint8_t gain;
    uint8_t error_correction_enable; /* byte 13 bit 0 */
    uint8_t reserved;                /* byte 13 bits 1 to 7 */
    uint16_t scale_x;
    int16_t offset_x;
    uint16_t scale_y;
    int16_t offset_y;
} tovarine_hid_feature_touch_parameters;

typedef struct tovarine_hid_feature_output_parameters {
    uint8_t report_id;
    int64_t output_report; /* bit set of input reports; 32-bit on the wire, sign-extended */
    int32_t real_time;     /* TOVARINE_OUTPUT_MODE_ */
    int32_t compression;   /* TOVARINE_OUTPUT_ (2 bits on the wire) */
    uint16_t packets_per_second;
    uint8_t save_as_default;       /* store these settings as the pad's defaults */
    uint8_t load_factory_settings; /* return to the factory settings */
} tovarine_hid_feature_output_parameters;

typedef struct tovarine_hid_feature_peripheral_configuration {
    uint8_t report_id;
    uint32_t mag_card_output; /* TOVARINE_MAG_CARD_ bits; one byte on the wire */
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
    uint8_t save_as_default;
    uint8_t load_factory_settings;
} tovarine_hid_feature_peripheral_configuration;

/*
 * How the pad maps its raw coordinates to its display (Local) and to host
 * coordinates (Host): a rotation as a scaled sine and cosine, and a scaled
 * multiplier and offset per axis. The 64-bit fields are 32-bit signed values
 * on the wire.
 */
typedef struct tovarine_hid_feature_calibration_data {
    uint8_t report_id;
    uint8_t CalibrationType;
    uint8_t isCalibrated;
    uint16_t RotationScale;
    uint16_t LocalMultiplierScale;
    uint16_t HostMultiplierScale;
    int16_t RotationSINScaled;
    int16_t RotationCOSScaled;
    uint16_t LocalWidthCalibrated;
    uint16_t LocalHeightCalibrated;
    int64_t LocalXMultiplierScaled;
    int64_t LocalXOffset;
    int64_t LocalYMultiplierScaled;
    int64_t LocalYOffset;
    int64_t HostXMultiplierScaled;
    int64_t HostXOffset;
    int64_t HostYMultiplierScaled;
    int64_t HostYOffset;
} tovarine_hid_feature_calibration_data;

/* ---- parameter reports --------------------------------------------------- */

TOVARINE_API tovarine_hid_feature_display_settings tovarine_get_display_settings(tovarine_device* device);
TOVARINE_API void tovarine_get_display_settings_ref(tovarine_device* device,
                                                    tovarine_hid_feature_display_settings* record);
TOVARINE_API int tovarine_set_display_settings(tovarine_device* device, tovarine_hid_feature_display_settings record);
TOVARINE_API void tovarine_print_display_settings(const tovarine_hid_feature_display_settings* record);

TOVARINE_API tovarine_hid_feature_device_configure tovarine_get_device_configure(tovarine_device* device);
TOVARINE_API void tovarine_get_device_configure_ref(tovarine_device* device,
                                                    tovarine_hid_feature_device_configure* record);
TOVARINE_API int tovarine_set_device_configure(tovarine_device* device, tovarine_hid_feature_device_configure record);
TOVARINE_API void tovarine_print_device_configure(const tovarine_hid_feature_device_configure* record);

TOVARINE_API tovarine_hid_feature_frequency_amplitude tovarine_get_frequency_amplitude(tovarine_device* device);
TOVARINE_API void tovarine_get_frequency_amplitude_ref(tovarine_device* device,
                                                       tovarine_hid_feature_frequency_amplitude* record);
TOVARINE_API int tovarine_set_frequency_amplitude(tovarine_device* device,
                                                  tovarine_hid_feature_frequency_amplitude record);
TOVARINE_API void tovarine_print_frequency_amplitude(const tovarine_hid_feature_frequency_amplitude* record);

TOVARINE_API tovarine_hid_feature_general_parameters tovarine_get_general_parameters(tovarine_device* device);
TOVARINE_API void tovarine_get_general_parameters_ref(tovarine_device* device,
                                                      tovarine_hid_feature_general_parameters* record);
TOVARINE_API int tovarine_set_general_parameters(tovarine_device* device,
                                                 tovarine_hid_feature_general_parameters record);
TOVARINE_API void tovarine_print_general_parameters(const tovarine_hid_feature_general_parameters* record);

TOVARINE_API tovarine_hid_feature_register_get tovarine_get_asic_register(tovarine_device* device);
TOVARINE_API void tovarine_get_asic_register_ref(tovarine_device* device, tovarine_hid_feature_register_get* record);
TOVARINE_API int tovarine_set_asic_register(tovarine_device* device, tovarine_hid_feature_register_set record);
TOVARINE_API void tovarine_print_asic_register(const tovarine_hid_feature_register_get* record);

TOVARINE_API tovarine_hid_feature_pen_parameters tovarine_get_pen_parameters(tovarine_device* device);
TOVARINE_API void tovarine_get_pen_parameters_ref(tovarine_device* device, tovarine_hid_feature_pen_parameters* record);
TOVARINE_API int tovarine_set_pen_parameters(tovarine_device* device, tovarine_hid_feature_pen_parameters record);
TOVARINE_API void tovarine_print_pen_parameters(const tovarine_hid_feature_pen_parameters* record);

TOVARINE_API tovarine_hid_feature_touch_parameters tovarine_get_touch_parameters(tovarine_device* device);
TOVARINE_API void tovarine_get_touch_parameters_ref(tovarine_device* device,
                                                    tovarine_hid_feature_touch_parameters* record);
TOVARINE_API int tovarine_set_touch_parameters(tovarine_device* device, tovarine_hid_feature_touch_parameters record);
TOVARINE_API void tovarine_print_touch_parameters(const tovarine_hid_feature_touch_parameters* record);

/*
 * Writes the error-correction table (read in reports.h). Discards any pending
 * region edit, switches the pad to run mode 0, waits up to 2.2 s for the
 * pad's error-correction busy flag, sends the table and returns the pad to
 * run mode 2. On failure (0) the pad stays in run mode 0. The UUID cached in
 * an open device record keeps its old value until the device is reopened.
 */
TOVARINE_API int tovarine_set_error_correction(tovarine_device* device,
                                               tovarine_hid_feature_error_correction_table table);

/* ---- output, peripheral and calibration reports (newer generation) ------- */

TOVARINE_API void tovarine_get_output_configuration_ref(tovarine_device* device,
                                                        tovarine_hid_feature_output_parameters* record);
TOVARINE_API tovarine_hid_feature_output_parameters tovarine_get_output_configuration(tovarine_device* device);
TOVARINE_API int tovarine_set_output_configuration(tovarine_device* device,
                                                   tovarine_hid_feature_output_parameters record);
TOVARINE_API void tovarine_print_output_configuration(const tovarine_hid_feature_output_parameters* record);

TOVARINE_API void tovarine_get_peripheral_configuration_ref(tovarine_device* device,
                                                            tovarine_hid_feature_peripheral_configuration* record);
TOVARINE_API tovarine_hid_feature_peripheral_configuration
tovarine_get_peripheral_configuration(tovarine_device* device);
TOVARINE_API int tovarine_set_peripheral_configuration(tovarine_device* device,
                                                       tovarine_hid_feature_peripheral_configuration record);
TOVARINE_API void tovarine_print_peripheral_configuration(const tovarine_hid_feature_peripheral_configuration* record);

TOVARINE_API void tovarine_get_calibration_data_ref(tovarine_device* device,
                                                    tovarine_hid_feature_calibration_data* record);
TOVARINE_API tovarine_hid_feature_calibration_data tovarine_get_calibration_data(tovarine_device* device);
TOVARINE_API int tovarine_set_calibration_data(tovarine_device* device, tovarine_hid_feature_calibration_data record);
TOVARINE_API void tovarine_print_calibration_data(const tovarine_hid_feature_calibration_data* record);

#ifdef __cplusplus
}
#endif

#endif
