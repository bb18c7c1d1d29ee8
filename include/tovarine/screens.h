/* Device regions, screens and stored resources. */
#ifndef TOVARINE_SCREENS_H
#define TOVARINE_SCREENS_H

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
