// The sound output rate the console's SID renderer uses by default: what its budget allows.
#pragma once

#include "nds/types.h"

// The highest of the measured rates that keeps the emulation within its time on the console
const u32 PLATFORM_SOUND_RATE = 24576;
