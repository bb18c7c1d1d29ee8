/*
 * Feature report transport: the firmware interlock, which polls the
 * device-status report (reports.h) until the requested busy flags clear.
 */
#ifndef TOVARINE_PROTOCOL_H
#define TOVARINE_PROTOCOL_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"
#include "reports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interlock masks: the firmware busy flags of the device-status report. */
#define TOVARINE_INTERLOCK_ERROR_CORRECTION 0x01u
#define TOVARINE_INTERLOCK_REGIONS 0x04u
#define TOVARINE_INTERLOCK_SCREENS 0x08u
#define TOVARINE_INTERLOCK_RESOURCES 0x0Cu
#define TOVARINE_INTERLOCK_DISPLAY 0x10u
#define TOVARINE_INTERLOCK_CALIBRATION 0x20u

/* 1 when the pad reported none of the mask's busy bits within `polls` 1 ms polls. */
TOVARINE_API int wait_for_interlock(tovarine_device* device, uint32_t polls, uint32_t mask);
/* While set, the interlock reports success at once; for pads with legacy firmware. */
TOVARINE_API void tovarine_set_legacy_firmware(int32_t unused, bool legacy);

#ifdef __cplusplus
}
#endif

#endif
