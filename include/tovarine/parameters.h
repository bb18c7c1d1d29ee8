/* Parameter, output, peripheral and calibration reports. */
#ifndef TOVARINE_PARAMETERS_H
#define TOVARINE_PARAMETERS_H

#include <stdbool.h>
#include <stdint.h>

#include "core.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
