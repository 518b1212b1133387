// Key scanning of the ARM9: REG_KEYINPUT with the X, Y, pen and hinge bits the ARM7 publishes
// in the transfer region.
#include <nds.h>

#include "common/key_scanner.h"

static common::KeyScanner keys;

// Bits of the ARM7's key register as published: X, Y (0 = pressed), pen up, hinge closed
static const u16 XY_KEYS = 3;
static const u16 XY_PEN_UP = BIT(6);
static const u16 XY_HINGE_CLOSED = BIT(7);

void scanKeys(void)
{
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
