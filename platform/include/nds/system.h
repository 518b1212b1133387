// BIOS wait and the platform's busy wait.
#pragma once

#include "nds/types.h"

// Waits for the next vertical blank of the calling processor.
void swiWaitForVBlank(void);
// ARM7: the BIOS sleep, until an interrupt enabled in REG_IE (the hinge opening) wakes the console.
void swiSleep(void);
// Waits the given time; used by the program's own usleep and Pause.
void platformBusyWait(u32 microseconds);
