// The power manager's registers over SPI (device 0, 1 MHz): sound amplifier, mute, backlights;
// and the BIOS sleep.
#include <nds.h>

#include "spi.h"

// An access takes two bytes, the register index and then the value; a read sets the index's top
// bit and sends a zero as filler.
static const u8 PM_READ = BIT(7);

static u8 power_transfer(u8 index, u8 value)
{
    u32 saved = REG_IME;
    // Keeps an interrupt handler from using the bus between the two bytes.
    REG_IME = 0;
    SpiExchange(SPI_ENABLE | SPI_HOLD | SPI_DEVICE_POWER | SPI_1MHZ, index);
    u8 reply = SpiExchange(SPI_ENABLE | SPI_DEVICE_POWER | SPI_1MHZ, value);
    REG_IME = saved;
    return reply;
}

void writePowerManagement(int reg, int value)
{
    power_transfer(static_cast<u8>(reg & 0x7F), static_cast<u8>(value));
}

int readPowerManagement(int reg)
{
    return power_transfer(static_cast<u8>((reg & 0x7F) | PM_READ), 0);
}

void swiSleep(void)
{
    asm volatile("swi 0x70000" ::: "r0", "r1", "r2", "r3", "r12", "lr", "memory");
}
