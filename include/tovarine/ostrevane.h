/* Ostrevane Native library: the whole device-library interface. */
#ifndef TOVARINE_OSTREVANE_H
#define TOVARINE_OSTREVANE_H

#include "core.h"
#include "debug.h"
#include "input.h"
#include "linux.h"
#include "protocol.h"
#include "regions.h"
#include "parameters.h"
#include "commands.h"
#include "screens.h"
#include "display.h"
#include "trace.h"

#endif
