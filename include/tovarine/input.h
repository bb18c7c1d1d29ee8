/*
 * Input reports: pen samples, button-region events, card swipes and
 * diagnostic samples, parsed from the raw HID input reports a pad sends.
 */
#ifndef TOVARINE_INPUT_H
#define TOVARINE_INPUT_H

#include <stdint.h>

#include "core.h"
#include "regions.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values of tovarine_input_report.report_id. */
typedef enum tovarine_input_report_type {
    TOVARINE_INPUT_COORDINATE = 1,
    TOVARINE_INPUT_EXTENDED_COORDINATE = 2,
    TOVARINE_INPUT_ADC_VALUES = 3,
    TOVARINE_INPUT_CARD_DATA = 12,
    TOVARINE_INPUT_BUTTON_DOWN = 250,
    TOVARINE_INPUT_BUTTON_MOVE = 251,
    TOVARINE_INPUT_BUTTON_UP = 252,
    TOVARINE_INPUT_BUTTON_PRESS = 253,
    TOVARINE_INPUT_DEBUG_COORDINATE = 254
} tovarine_input_report_type;

/* Status of one magnetic-card track (32 bits). */
typedef enum tovarine_cardswipe_track_status {
    TOVARINE_TRACK_VALID = 0,
    TOVARINE_TRACK_PARITY_ERROR = 1,
    TOVARINE_TRACK_UNKNOWN_FORMAT = 16,
    TOVARINE_TRACK_CORRUPT = 17
} tovarine_cardswipe_track_status;

/* The most bytes one read of a pad's input takes: a report handed to the
 * input callbacks is never longer. */
#define TOVARINE_INPUT_READ_SIZE 512

#define TOVARINE_TRACK1_SIZE 79
#define TOVARINE_TRACK2_SIZE 40
#define TOVARINE_TRACK3_SIZE 107

/* The status byte of a sample, widened. */
typedef struct tovarine_sample_info {
    uint8_t down;        /* status bit 0: pen or finger down */
    uint8_t reserved1;   /* always 0 */
    uint8_t data_source; /* status & 0x10, so 0 or 16 */
    uint8_t reserved2;   /* always 0 */
} tovarine_sample_info;

/* Reports 1 and 2. */
typedef struct tovarine_input_coordinate {
    tovarine_sample_info sample_info;
    uint16_t x;
    uint16_t y;
    uint8_t region; /* region number of report 2; 0 for report 1 */
} tovarine_input_coordinate;

/* Reports 250 to 253, made from report 2 by the button state machine. */
typedef struct tovarine_input_button {
    uint16_t x;
    uint16_t y;
    struct tovarine_device_region_info* region; /* entry of device->regions */
} tovarine_input_button;

typedef struct tovarine_input_adc_source2 {
    tovarine_sample_info sample_info;
    uint16_t reserved; /* left 0 */
    uint16_t values[4];
} tovarine_input_adc_source2;

typedef struct tovarine_input_adc_source3 {
    uint8_t status;
    uint16_t values[4];
} tovarine_input_adc_source3;

/* Report 3; `source2` or `source3` by adc_source, neither for other sources. */
typedef struct tovarine_input_adc_values {
    uint32_t adc_source;
    union {
        tovarine_input_adc_source2 source2;
        tovarine_input_adc_source3 source3;
    };
} tovarine_input_adc_values;

/* Report 12. Tracks are zero-padded; a full track has no terminator. */
typedef struct tovarine_input_card_data {
    uint32_t format; /* 1 financial, 2 identification */
    tovarine_cardswipe_track_status track1_status;
    tovarine_cardswipe_track_status track2_status;
    tovarine_cardswipe_track_status track3_status;
    char track1[TOVARINE_TRACK1_SIZE];
    char track2[TOVARINE_TRACK2_SIZE];
    char track3[TOVARINE_TRACK3_SIZE];
} tovarine_input_card_data;

/* Report 254. */
typedef struct tovarine_input_debug_coordinate {
    tovarine_sample_info sample_info;
    uint16_t values[8];
    uint16_t extra_value;
    uint8_t extra_byte;
} tovarine_input_debug_coordinate;

/*
 * One parsed input report: `report_id` selects the variant. Allocated
 * zero-filled, so fields a variant does not set read 0. A consumer that
 * keeps a copy copies the whole record.
 */
typedef struct tovarine_input_report {
    uint8_t report_id;
    union {
        tovarine_input_coordinate coordinate;  /* 1, 2 */
        tovarine_input_button button;          /* 250 to 253 */
        tovarine_input_adc_values adc;         /* 3 */
        tovarine_input_card_data card;         /* 12 */
        tovarine_input_debug_coordinate debug; /* 254 */
    };
} tovarine_input_report;

/*
 * New record (free with tovarine_free_input_report) or null with the reason
 * in the last error. Reads and changes the device's button state for
 * report 2 only; never reads past `length`. The caller serialises it with
 * changes of device->regions (the reader holds reader_lock).
 */
TOVARINE_API tovarine_input_report* tovarine_parse_input_report(tovarine_device* device, const uint8_t* buffer,
                                                                uint32_t length);
TOVARINE_API void tovarine_free_input_report(tovarine_input_report* report);
/* Parses the report and hands it to every callback of device->input_callbacks, then frees it. */
TOVARINE_API void tovarine_get_driver_input_report(tovarine_device* device, uint8_t* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
