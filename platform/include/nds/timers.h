// Hardware timers 0-3 of each processor.
#pragma once

#include "nds/access.h"

// Addresses timer n's data and control registers, four bytes per timer: timer 2 has them at
// 0x04000108 and 0x0400010A.
#define BUS_CLOCK 33513982

#define TIMER_DATA(n)       PLATFORM_REG16(0x04000100 + 4 * (n))
#define TIMER_CR(n)         PLATFORM_REG16(0x04000102 + 4 * (n))

#define TIMER_DIV_1         0
#define TIMER_DIV_64        1
#define TIMER_DIV_256       2
#define TIMER_DIV_1024      3
#define TIMER_CASCADE       BIT(2)
#define TIMER_IRQ_REQ       BIT(6)
#define TIMER_ENABLE        BIT(7)
