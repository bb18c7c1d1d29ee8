/* Text and bitmap output to the pad's display. */
#ifndef TOVARINE_DISPLAY_H
#define TOVARINE_DISPLAY_H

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
