// Interrupt dispatcher of each processor. A handler runs with REG_IME off
// and is never re-entered; handlers never run concurrently with the program.
#pragma once

#include "nds/types.h"

#define IRQ_VBLANK          BIT(0)
#define IRQ_HBLANK          BIT(1)
#define IRQ_VCOUNT          BIT(2)
#define IRQ_TIMER0          BIT(3)
#define IRQ_TIMER1          BIT(4)
#define IRQ_TIMER2          BIT(5)
#define IRQ_TIMER3          BIT(6)
#define IRQ_TIMER(n)        BIT(3 + (n))
#define IRQ_FIFO_NOT_EMPTY  BIT(18)
#define IRQ_LID             BIT(22)   // ARM7: the hinge opened

typedef void (*IrqHandler)(void);

// Clears all handlers, the enable mask and pending flags; master enable on.
void irqInit(void);
// Installs handler for every interrupt in mask (nullptr removes it).
void irqSet(u32 mask, IrqHandler handler);
// Enable/disable interrupts; also sets the matching display status enable bits.
void irqEnable(u32 mask);
void irqDisable(u32 mask);
