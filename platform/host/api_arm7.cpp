// ARM7 services of the platform API.
#include "host/console.h"
#include "nds/arm7.h"

using host::TheConsole;

// The firmware's user settings are not modelled; there is nothing to read.
void readUserSettings(void)
{
}

void initClockIRQ(void)
{
    TheConsole.SetClockIrq(true);
}

void writePowerManagement(int reg, int value)
{
    TheConsole.WritePowerManagement(reg, value);
}

int readPowerManagement(int reg)
{
    return TheConsole.ReadPowerManagement(reg);
}

// The touch controller: raw readings grow with the position and are never 0 while touched.
touchPosition touchReadXY(void)
{
    touchPosition t = {};
    if (!TheConsole.PenDown())
        return t;
    t.px = (s16)TheConsole.PenX();
    t.py = (s16)TheConsole.PenY();
    t.x = (s16)(256 + t.px * 14);
    t.y = (s16)(320 + t.py * 18);
    t.z1 = 400;
    t.z2 = 1600;
    return t;
}
