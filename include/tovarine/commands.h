/*
 * Device commands, run modes and firmware download: the feature reports that
 * change what a pad is doing rather than how it is configured. Each call
 * builds one report (or one request and one read), sends it and returns 1 or
 * 0; a failure leaves the driver's or the interlock's reason in the
 * last-error buffer. Records are passed by value and their report_id is
 * ignored: the call writes the ID itself.
 */
#ifndef TOVARINE_COMMANDS_H
#define TOVARINE_COMMANDS_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"
#include "reports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- report IDs and fixed lengths (ID byte included) --------------------- */

#define TOVARINE_REPORT_RUN_MODE 0x0Au
#define TOVARINE_REPORT_STARTUP_MODE 0x1Cu
#define TOVARINE_REPORT_SET_POWER_STATE 0x02u /* the read is TOVARINE_REPORT_POWER_STATE */
#define TOVARINE_REPORT_ASIC_RESET 0x2Au
#define TOVARINE_REPORT_FIRMWARE_PAGE 0x19u
#define TOVARINE_REPORT_FIRMWARE_DOWNLOAD_STATUS 0x1Du
#define TOVARINE_REPORT_GENII_COMMAND 0xE6u
#define TOVARINE_REPORT_SIMULATED_PEN_INPUT 0xFDu
/* The calibration command shares TOVARINE_REPORT_CALIBRATE with the state
 * read; the serial-number write shares TOVARINE_REPORT_SERIAL_NUMBER. */

#define TOVARINE_RUN_MODE_LENGTH 2u
#define TOVARINE_STARTUP_MODE_LENGTH 2u
#define TOVARINE_SET_POWER_STATE_LENGTH 2u
#define TOVARINE_ASIC_RESET_LENGTH 2u
#define TOVARINE_CALIBRATE_COMMAND_LENGTH 2u
#define TOVARINE_SERIAL_NUMBER_WRITE_LENGTH 35u
#define TOVARINE_FIRMWARE_PAGE_LENGTH 134u
#define TOVARINE_FIRMWARE_DOWNLOAD_STATUS_LENGTH 3u
#define TOVARINE_GENII_COMMAND_LENGTH 69u
#define TOVARINE_SIMULATED_PEN_INPUT_LENGTH 67u

/* Byte 1 of the calibration command. */
#define TOVARINE_CALIBRATE_START 0x00u
#define TOVARINE_CALIBRATE_CANCEL 0xFDu

/* Characters a serial number holds; longer ones are cut. */
#define TOVARINE_SERIAL_NUMBER_MAX 31u
/* Bytes 33 and 34 of every serial-number write, confirming the write. */
#define TOVARINE_SERIAL_NUMBER_GUARD_0 0x5Au
#define TOVARINE_SERIAL_NUMBER_GUARD_1 0xA5u
/* Bytes 2 and 3 of every hardware-GUID write. */
#define TOVARINE_GUID_GUARD_0 0xC3u
#define TOVARINE_GUID_GUARD_1 0x3Cu

/* Data bytes of one firmware page. */
#define TOVARINE_FIRMWARE_PAGE_SIZE 128u
/* The largest firmware image tovarine_download_firmware_* accept. */
#define TOVARINE_FIRMWARE_IMAGE_MAX (1024u * 1024u)
/* Download status that ends a download. */
#define TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE 0u

/* Run modes, byte 1 of report 0x0A. */
enum {
    TOVARINE_RUN_MODE_COMMAND = 0,
    TOVARINE_RUN_MODE_TOUCH = 1,
    TOVARINE_RUN_MODE_PEN = 2,
    TOVARINE_RUN_MODE_AUTOTOUCH = 4,
    TOVARINE_RUN_MODE_TOUCHSINGLE = 8,
    TOVARINE_RUN_MODE_TOUCHSTREAM = 10,
    TOVARINE_RUN_MODE_PENSINGLE = 16,
    TOVARINE_RUN_MODE_PENSTREAM = 18,
    TOVARINE_RUN_MODE_PENCONTINUOUS = 20
};

/* Startup modes, byte 1 of report 0x1C: the numbering of
 * tovarine_hid_feature_operating_modes.acquisition_mode. */
enum {
    TOVARINE_STARTUP_MODE_TOUCH = TOVARINE_ACQUISITION_TOUCH,
    TOVARINE_STARTUP_MODE_PEN = TOVARINE_ACQUISITION_PEN,
    TOVARINE_STARTUP_MODE_AUTOTOUCH = TOVARINE_ACQUISITION_AUTOTOUCH,
    TOVARINE_STARTUP_MODE_COMMAND = TOVARINE_ACQUISITION_COMMAND
};

/* ---- records ------------------------------------------------------------- */

typedef struct tovarine_hid_feature_asic_reset {
    uint8_t report_id;
    uint8_t reset;       /* 0 or 1: byte 1 bit 0 */
    uint8_t second_flag; /* 0 or 1: byte 1 bit 1 */
} tovarine_hid_feature_asic_reset;

typedef struct tovarine_hid_feature_firmware_page {
    uint8_t report_id;
    uint32_t address;
    uint8_t data[TOVARINE_FIRMWARE_PAGE_SIZE];
    uint8_t checksum;
} tovarine_hid_feature_firmware_page;

typedef struct tovarine_hid_feature_firmware_download_status {
    uint8_t report_id;
    uint16_t status; /* TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE ends a download */
} tovarine_hid_feature_firmware_download_status;

typedef struct tovarine_simulated_pen_input {
    uint8_t report_id;
    uint8_t pass_through; /* sent unchanged in byte 2 */
    uint16_t x;
    uint16_t y;
    uint8_t pen_down; /* 0 or 1 */
} tovarine_simulated_pen_input;

/* The answer to the tuning-status command, passed on uninterpreted. */
typedef struct tovarine_genII_tuning_status {
    uint8_t report_id;
    uint8_t status;     /* answer byte 1 */
    uint8_t bit0;       /* answer byte 2 bit 0: 0 or 1 */
    uint8_t bit1;       /* answer byte 2 bit 1, in place: 0 or 2 */
    uint32_t high_bits; /* answer byte 2 shifted right by 2 */
    uint8_t byte3;      /* answer byte 3 */
} tovarine_genII_tuning_status;

typedef struct tovarine_genII_hardware_GUID {
    uint8_t report_id;
    uint8_t guid[16];
} tovarine_genII_hardware_GUID;

/* ---- commands -------------------------------------------------------------- */

/* Waits (500 polls, mask 0x01) before and after the change; 0 when either
 * wait times out, so the pad may have switched although the call failed. */
TOVARINE_API int tovarine_set_run_mode(tovarine_device* device, uint32_t mode);
TOVARINE_API int tovarine_set_startup_mode(tovarine_device* device, uint32_t mode);
TOVARINE_API int tovarine_set_power_state(tovarine_device* device, tovarine_hid_feature_power_state state);
TOVARINE_API int tovarine_set_asic_reset(tovarine_device* device, tovarine_hid_feature_asic_reset reset);
/* Discards pending screen and region changes, then starts a calibration. */
TOVARINE_API int tovarine_device_calibrate(tovarine_device* device);
TOVARINE_API int tovarine_device_cancel_calibrate(tovarine_device* device);
/* Writes at most 31 characters; discards pending screen and region changes
 * and passes through run mode COMMAND, then restores PEN (or COMMAND when
 * the pad was idle). */
TOVARINE_API int tovarine_set_serial_number(tovarine_device* device, const char* serial_number, uint32_t length);

/* ---- firmware download ----------------------------------------------------- */

/* One page, sent unchanged: nothing is checked and no interlock is used. */
TOVARINE_API int tovarine_set_firmware(tovarine_device* device, tovarine_hid_feature_firmware_page page);
/* Status TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE says that the download is complete. */
TOVARINE_API int tovarine_set_firmware_download_status(tovarine_device* device,
                                                       tovarine_hid_feature_firmware_download_status status);
/* The checksum a page must carry: the most significant address byte minus
 * the three other address bytes and every data byte, modulo 256. */
TOVARINE_API uint8_t tovarine_firmware_page_checksum(uint32_t address, const uint8_t* data);
/*
 * A whole download: the image, a positive multiple of 128 bytes of at most
 * TOVARINE_FIRMWARE_IMAGE_MAX, goes out page by page from `base_address`
 * (a multiple of 128) with each page's checksum, then the completion status.
 * Stops at the first page the pad refuses, without the completion status;
 * pages sent before stay sent.
 */
TOVARINE_API int tovarine_download_firmware(tovarine_device* device, const uint8_t* image, uint32_t length,
                                            uint32_t base_address);
/* The same from a file, opened read-only, which must be a regular file of a
 * length the download accepts. */
TOVARINE_API int tovarine_download_firmware_file(tovarine_device* device, const char* path, uint32_t base_address);

/* ---- simulated input and second-generation commands ------------------------- */

TOVARINE_API int tovarine_simulate_pen_input(tovarine_device* device, const tovarine_simulated_pen_input* input);
TOVARINE_API int tovarine_genII_tune(tovarine_device* device);
TOVARINE_API int tovarine_genII_abort_tune(tovarine_device* device);
/* All zero on failure. */
TOVARINE_API tovarine_genII_tuning_status tovarine_genII_get_tuning_status(tovarine_device* device);
TOVARINE_API int tovarine_genII_set_device_pid(tovarine_device* device, int product_id);
/* Answer byte 2, or 0xFFFFFFFF on failure. */
TOVARINE_API uint32_t tovarine_genII_query_hardware_configuration(tovarine_device* device);
/* All zero on failure. */
TOVARINE_API tovarine_genII_hardware_GUID tovarine_genII_get_hardware_GUID(tovarine_device* device);
TOVARINE_API int tovarine_genII_set_hardware_GUID(tovarine_device* device, tovarine_genII_hardware_GUID guid);

#ifdef __cplusplus
}
#endif

#endif
