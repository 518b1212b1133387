// One byte over the ARM7's SPI bus.
#include "spi.h"

u8 SpiExchange(u16 control, u8 byte)
{
    while (REG_SPICNT & SPI_BUSY)
        ;
    REG_SPICNT = control;
    REG_SPIDATA = byte;
    while (REG_SPICNT & SPI_BUSY)
        ;
    return static_cast<u8>(REG_SPIDATA);
}
