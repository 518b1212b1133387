// BIOS waits (the vertical blank, the ARM7's sleep) and the busy wait of the platform API.
#include "host/console.h"
#include "nds/registers.h"
#include "nds/system.h"

using host::TheConsole;

void swiWaitForVBlank(void)
{
    TheConsole.WaitForVBlank();
}

// The simulated console does not sleep: the ARM7 waits, frame by frame, until the hinge opens
void swiSleep(void)
{
    while (REG_KEYXY & BIT(7))
        TheConsole.WaitForVBlank();
}

void platformBusyWait(u32 microseconds)
{
    TheConsole.BusyWait((u64)microseconds * 1000);
}
