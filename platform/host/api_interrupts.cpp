// Interrupt dispatcher of the platform API (per calling processor).
#include "host/console.h"
#include "nds/interrupts.h"

using host::TheConsole;

void irqInit(void)
{
    TheConsole.IrqInit();
}

void irqSet(u32 mask, IrqHandler handler)
{
    TheConsole.IrqSet(mask, handler);
}

void irqEnable(u32 mask)
{
    TheConsole.IrqEnable(mask);
}

void irqDisable(u32 mask)
{
    TheConsole.IrqDisable(mask);
}
