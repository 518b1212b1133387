// The sound output rate the console's SID renderer uses by default: what its budget allows.
#pragma once

#include "nds/types.h"

// The highest rate at which the built-in program, filter running or not, stays about within the
// console's budget of instructions per emulated cycle (32768 Hz passes only without the filter)
const u32 PLATFORM_SOUND_RATE = 24576;
