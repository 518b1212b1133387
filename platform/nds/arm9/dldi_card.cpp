// The card through the driver area: start-up and sector transfers. The driver reaches its
// slot from the ARM9, so the slot's bus is the ARM9's before the driver starts. Main RAM is cached
// write-through, so a buffer written to the card is already in RAM; a driver may fill a read
// buffer by DMA, so its lines are invalidated in the data cache afterwards.
#include "dldi.h"

#include <nds.h>

static const u32 CACHE_LINE = 32;

static void invalidate_data_cache(const void *start, u32 bytes)
{
    u32 from = reinterpret_cast<u32>(start);
    for (u32 line = from & ~(CACHE_LINE - 1); line < from + bytes; line += CACHE_LINE)
        asm volatile("mcr p15, 0, %0, c7, c6, 1" ::"r"(line) : "memory");
}

bool DldiCard::Start()
{
    const u32 needed = DLDI_CAN_READ | DLDI_CAN_WRITE;
    if ((dldiArea.features & needed) != needed)
        return false;
    u16 arm7_owned = 0;
    if (dldiArea.features & DLDI_SLOT_GBA)
        arm7_owned |= EXMEMCNT_GBA_SLOT_ARM7;
    if (dldiArea.features & DLDI_SLOT_CARD)
        arm7_owned |= EXMEMCNT_CARD_ARM7;
    REG_EXMEMCNT = static_cast<u16>(REG_EXMEMCNT & ~arm7_owned);
    return dldiArea.startup() && dldiArea.is_inserted();
}

bool DldiCard::ReadSectors(u32 sector, u32 count, void *buffer)
{
    bool ok = dldiArea.read_sectors(sector, count, buffer);
    invalidate_data_cache(buffer, count * common::SECTOR_SIZE);
    return ok;
}

bool DldiCard::WriteSectors(u32 sector, u32 count, const void *buffer)
{
    return dldiArea.write_sectors(sector, count, buffer);
}
