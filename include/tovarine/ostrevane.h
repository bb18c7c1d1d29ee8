/* Ostrevane Native library: the whole device-library interface. */
#ifndef TOVARINE_OSTREVANE_H
#define TOVARINE_OSTREVANE_H

#include "commands.h"
#include "core.h"
#include "debug.h"
#include "display.h"
#include "input.h"
#include "linux.h"
#include "parameters.h"
#include "protocol.h"
#include "regions.h"
#include "screens.h"
#include "trace.h"

#endif
