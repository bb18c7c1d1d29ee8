/* Device commands, run modes and firmware download. */
#ifndef TOVARINE_COMMANDS_H
#define TOVARINE_COMMANDS_H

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
