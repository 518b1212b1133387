// Key scanning of the ARM9: REG_KEYINPUT with the X, Y, pen and hinge bits the ARM7 publishes
// in the transfer region; while the hinge is closed the scan does not return (the lid's sleep).
#include <nds.h>

#include "common/key_scanner.h"

static common::KeyScanner keys;

// Bits of the ARM7's key register as published: X, Y (0 = pressed), pen up, hinge closed
static const u16 XY_KEYS = 3;
static const u16 XY_PEN_UP = BIT(6);
static const u16 XY_HINGE_CLOSED = BIT(7);

// With the lid closed the program stops where it scans its keys, so the emulation pauses
// between two frames: the screens go off, the ARM9 says in the transfer region that it has
// stopped, which lets the ARM7 put the console to sleep (sleep7.cpp), and waits for interrupts
// until the ARM7 publishes the open hinge again.
static void sleep_while_lid_closed()
{
    u16 power = REG_POWERCNT;
    REG_POWERCNT = static_cast<u16>(power & ~POWER_LCD);
    IPC->arm9Sleeping = 1;
    while (IPC->buttons & XY_HINGE_CLOSED)
        asm volatile("mcr p15, 0, %0, c7, c0, 4" ::"r"(0) : "memory");   // wait for an interrupt
    IPC->arm9Sleeping = 0;
    REG_POWERCNT = power;
}

void scanKeys(void)
{
    if (IPC->buttons & XY_HINGE_CLOSED)
        sleep_while_lid_closed();
    u16 xy = IPC->buttons;
    u32 held = (~static_cast<u32>(REG_KEYINPUT) & 0x3FF) | ((~static_cast<u32>(xy) & XY_KEYS) << 10);
    if (!(xy & XY_PEN_UP))
        held |= KEY_TOUCH;
    if (xy & XY_HINGE_CLOSED)
        held |= KEY_LID;
    keys.Scan(held);
}

u32 keysHeld(void) { return keys.Held(); }
u32 keysDown(void) { return keys.Down(); }
u32 keysDownRepeat(void) { return keys.DownRepeat(); }
u32 keysUp(void) { return keys.Up(); }
