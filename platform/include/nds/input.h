// Key scanning of the ARM9: REG_KEYINPUT combined with the X, Y, pen and
// hinge bits the ARM7 publishes in the transfer region.
#pragma once

#include "nds/types.h"

#define KEY_A        BIT(0)
#define KEY_B        BIT(1)
#define KEY_SELECT   BIT(2)
#define KEY_START    BIT(3)
#define KEY_RIGHT    BIT(4)
#define KEY_LEFT     BIT(5)
#define KEY_UP       BIT(6)
#define KEY_DOWN     BIT(7)
#define KEY_R        BIT(8)
#define KEY_L        BIT(9)
#define KEY_X        BIT(10)
#define KEY_Y        BIT(11)
#define KEY_TOUCH    BIT(12)
#define KEY_LID      BIT(13)

void scanKeys(void);
u32 keysHeld(void);
u32 keysDown(void);        // pressed since the previous scan
u32 keysDownRepeat(void);  // pressed, or repeated while held (first after 30 scans, then every 15)
u32 keysUp(void);          // released since the previous scan
