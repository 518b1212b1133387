// The sound output rate the simulated console's SID renderer uses by default: the desktop's.
#pragma once

#include "nds/types.h"

// The mixer resamples the channel to the sound device, which commonly runs at this rate
const u32 PLATFORM_SOUND_RATE = 48000;
