/* Packet-capture trace of report traffic. */
#ifndef TOVARINE_TRACE_H
#define TOVARINE_TRACE_H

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
