// Services of the ARM7: user settings, clock, power management, touch controller.
#pragma once

#include "nds/types.h"

void readUserSettings(void);
// Keeps the transfer region's clock bytes current.
void initClockIRQ(void);

#define PM_CONTROL_REG   0
#define PM_SOUND_AMP     BIT(0)
#define PM_SOUND_MUTE    BIT(1)
#define PM_BACKLIGHT_BOTTOM BIT(2)
#define PM_BACKLIGHT_TOP BIT(3)

void writePowerManagement(int reg, int value);
int readPowerManagement(int reg);

struct touchPosition {
    s16 x, y;     // raw readings, nonzero while touched
    s16 px, py;   // lower-screen pixels, 0..255 and 0..191
    u16 z1, z2;   // pressure
};

touchPosition touchReadXY(void);
