// The console platform API used by both programs.
#pragma once

#include "nds/types.h"
#include "nds/access.h"
#include "nds/registers.h"
#include "nds/interrupts.h"
#include "nds/timers.h"
#include "nds/ipc.h"
#include "nds/video.h"
#include "nds/dma.h"
#include "nds/input.h"
#include "nds/system.h"
#include "nds/sound.h"
#include "nds/arm7.h"
#include "nds/console.h"
