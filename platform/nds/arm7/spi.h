// The ARM7's SPI bus to the power manager, the firmware flash and the touch controller.
#pragma once

#include "nds/types.h"

#define REG_SPICNT  (*(volatile u16 *)0x040001C0)
#define REG_SPIDATA (*(volatile u16 *)0x040001C2)

const u16 SPI_ENABLE = BIT(15);
const u16 SPI_BUSY = BIT(7);
const u16 SPI_HOLD = BIT(11);     // keep the chip selected after this byte
const u16 SPI_DEVICE_POWER = 0 << 8;
const u16 SPI_DEVICE_TOUCH = 2 << 8;
const u16 SPI_1MHZ = 2;
const u16 SPI_2MHZ = 1;

// Sends one byte with the given control value and returns the byte received.
u8 SpiExchange(u16 control, u8 byte);
