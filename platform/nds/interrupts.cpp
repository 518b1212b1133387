// Interrupt dispatch of either processor: the BIOS calls irq_dispatch in IRQ mode; it
// acknowledges the pending sources, runs their handlers with REG_IME off and records them in
// the BIOS check word for the BIOS wait functions.
#include <nds.h>

#include "processor.h"

static IrqHandler handlers[32];

static void irq_dispatch()
{
    u32 pending = REG_IE & REG_IF;
    REG_IF = pending;
    u32 master = REG_IME;
    REG_IME = 0;
    for (int i = 0; i < 32; i++) {
        if ((pending & BIT(i)) && handlers[i])
            handlers[i]();
    }
    REG_IME = master;
    IRQ_CHECK_WORD |= pending;
}

void irqInit(void)
{
    REG_IME = 0;
    for (auto &handler : handlers)
        handler = nullptr;
    REG_IE = 0;
    REG_IF = ~0u;
    IRQ_VECTOR = reinterpret_cast<u32>(&irq_dispatch);
    REG_IME = 1;
}

void irqSet(u32 mask, IrqHandler handler)
{
    for (int i = 0; i < 32; i++) {
        if (mask & BIT(i))
            handlers[i] = handler;
    }
}

// The display sources also need their enable bit in the display status
static u16 display_enables(u32 mask)
{
    return (mask & IRQ_VBLANK ? DISP_VBLANK_IRQ : 0) | (mask & IRQ_HBLANK ? DISP_HBLANK_IRQ : 0)
         | (mask & IRQ_VCOUNT ? DISP_YTRIGGER_IRQ : 0);
}

void irqEnable(u32 mask)
{
    REG_DISPSTAT |= display_enables(mask);
    REG_IE |= mask;
}

void irqDisable(u32 mask)
{
    REG_IE &= ~mask;
    REG_DISPSTAT &= static_cast<u16>(~display_enables(mask));
}
