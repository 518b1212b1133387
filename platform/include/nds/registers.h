// Console registers used by the two programs, at their console addresses.
#pragma once

#include "nds/access.h"

// Display
#define REG_DISPCNT         PLATFORM_REG32(0x04000000)
#define REG_DISPSTAT        PLATFORM_REG16(0x04000004)
#define REG_VCOUNT          PLATFORM_REG16(0x04000006)
#define REG_BG3CNT          PLATFORM_REG16(0x0400000E)
#define REG_BG3PA           PLATFORM_REGS16(0x04000030)
#define REG_BG3PB           PLATFORM_REGS16(0x04000032)
#define REG_BG3PC           PLATFORM_REGS16(0x04000034)
#define REG_BG3PD           PLATFORM_REGS16(0x04000036)
#define REG_BG3X            PLATFORM_REGS32(0x04000038)
#define REG_BG3Y            PLATFORM_REGS32(0x0400003C)
#define REG_DISPCNT_SUB     PLATFORM_REG32(0x04001000)
#define REG_BG0CNT_SUB      PLATFORM_REG16(0x04001008)
#define REG_BG1CNT_SUB      PLATFORM_REG16(0x0400100A)
#define REG_BG0HOFS_SUB     PLATFORM_REG16(0x04001010)
#define REG_BG0VOFS_SUB     PLATFORM_REG16(0x04001012)
#define REG_BG1HOFS_SUB     PLATFORM_REG16(0x04001014)
#define REG_BG1VOFS_SUB     PLATFORM_REG16(0x04001016)

// REG_DISPSTAT bits; the line compare value sits in bits 8-15 (bit 8 of it in bit 7)
#define DISP_IN_VBLANK      BIT(0)
#define DISP_IN_HBLANK      BIT(1)
#define DISP_YTRIGGERED     BIT(2)
#define DISP_VBLANK_IRQ     BIT(3)
#define DISP_HBLANK_IRQ     BIT(4)
#define DISP_YTRIGGER_IRQ   BIT(5)

// Power control (ARM9: screens and engines; ARM7: sound)
#define REG_POWERCNT        PLATFORM_REG16(0x04000304)

// Interrupt controller, one per processor
#define REG_IME             PLATFORM_REG32(0x04000208)
#define REG_IE              PLATFORM_REG32(0x04000210)
#define REG_IF              PLATFORM_REG32(0x04000214)

// Keys: REG_KEYINPUT on both processors (A..L, 0 = pressed);
// REG_KEYXY on the ARM7 (X bit 0, Y bit 1, 0 = pressed; bit 6 = 1 while the pen is up;
// bit 7 = 1 while the hinge is closed)
#define REG_KEYINPUT        PLATFORM_REG16(0x04000130)
#define REG_KEYXY           PLATFORM_REG16(0x04000136)
// Serial port mode (ARM7): general-purpose mode (8000h) before REG_KEYXY and the clock are read
#define REG_RCNT            PLATFORM_REG16(0x04000134)
#define RCNT_GENERAL_PURPOSE 0x8000

// External memory control (ARM9): which processor has the bus of the card slot and of the GBA
// slot (bit set: the ARM7)
#define REG_EXMEMCNT        PLATFORM_REG16(0x04000204)
#define EXMEMCNT_GBA_SLOT_ARM7  BIT(7)
#define EXMEMCNT_CARD_ARM7      BIT(11)

// Inter-processor FIFO
#define REG_IPC_FIFO_CR     PLATFORM_REG16(0x04000184)
#define REG_IPC_FIFO_TX     PLATFORM_REG32(0x04000188)
#define REG_IPC_FIFO_RX     PLATFORM_REG32(0x04100000)

#define IPC_FIFO_SEND_EMPTY BIT(0)
#define IPC_FIFO_SEND_FULL  BIT(1)
#define IPC_FIFO_SEND_IRQ   BIT(2)
#define IPC_FIFO_SEND_CLEAR BIT(3)
#define IPC_FIFO_RECV_EMPTY BIT(8)
#define IPC_FIFO_RECV_FULL  BIT(9)
#define IPC_FIFO_RECV_IRQ   BIT(10)
#define IPC_FIFO_ERROR      BIT(14)
#define IPC_FIFO_ENABLE     BIT(15)
