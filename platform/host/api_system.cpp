// BIOS wait and busy wait of the platform API.
#include "host/console.h"
#include "nds/system.h"

using host::TheConsole;

void swiWaitForVBlank(void)
{
    TheConsole.WaitForVBlank();
}

void platformBusyWait(u32 microseconds)
{
    TheConsole.BusyWait((u64)microseconds * 1000);
}
