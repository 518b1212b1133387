// Waits of either processor: the vertical blank (BIOS wait when its interrupt is enabled,
// otherwise the display status) and the busy wait counted by hardware timer 3.
#include <nds.h>

#include "processor.h"

static bool in_vblank() { return REG_DISPSTAT & DISP_IN_VBLANK; }

void swiWaitForVBlank(void)
{
    if ((REG_IE & IRQ_VBLANK) && REG_IME) {
        asm volatile("swi 0x50000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
        return;
    }
    while (in_vblank())
        ;
    while (!in_vblank())
        ;
}

// Timer 3 at a 64th of the bus clock: 523,656 counts per second
static const u32 BUSY_TIMER = 3;
static const u32 BUSY_COUNTS_PER_SECOND = BUS_CLOCK / 64;

void platformBusyWait(u32 microseconds)
{
    if (!(TIMER_CR(BUSY_TIMER) & TIMER_ENABLE)) {
        TIMER_DATA(BUSY_TIMER) = 0;
        TIMER_CR(BUSY_TIMER) = TIMER_ENABLE | TIMER_DIV_64;
    }
    u32 remaining = static_cast<u32>(static_cast<u64>(microseconds) * BUSY_COUNTS_PER_SECOND / 1000000);
    u16 last = TIMER_DATA(BUSY_TIMER);
    while (remaining > 0) {
        u16 now = TIMER_DATA(BUSY_TIMER);
        u16 passed = static_cast<u16>(now - last);
        last = now;
        remaining = passed >= remaining ? 0 : remaining - passed;
    }
}
