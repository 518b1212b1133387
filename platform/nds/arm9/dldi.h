// The card driver area (dldi.s) as the program calls it, and the card as a sector device
// through it.
#pragma once

#include <stddef.h>

#include "common/sector_cache.h"

struct DldiArea {
    u32 magic;
    char signature[8];
    u8 version;
    u8 driver_size_log2;
    u8 fix_flags;
    u8 space_log2;
    char name[48];
    u32 sections[8];
    char interface_type[4];
    u32 features;
    bool (*startup)();
    bool (*is_inserted)();
    bool (*read_sectors)(u32 sector, u32 count, void *buffer);
    bool (*write_sectors)(u32 sector, u32 count, const void *buffer);
    bool (*clear_status)();
    bool (*shutdown)();
};

static_assert(offsetof(DldiArea, name) == 0x10 && offsetof(DldiArea, sections) == 0x40 &&
              offsetof(DldiArea, features) == 0x64 && offsetof(DldiArea, startup) == 0x68 && sizeof(DldiArea) == 0x80,
              "the driver area's layout");

extern "C" DldiArea dldiArea;

const u32 DLDI_CAN_READ = 1u << 0;
const u32 DLDI_CAN_WRITE = 1u << 1;
const u32 DLDI_SLOT_GBA = 1u << 4;    // the card sits in the GBA slot
const u32 DLDI_SLOT_CARD = 1u << 5;   // the card sits in the card slot

class DldiCard : public common::SectorDevice {
public:
    // Gives the bus of the driver's slot to this processor and starts the driver the loader put
    // in the area; false if there is none or it finds no card.
    bool Start();
    bool ReadSectors(u32 sector, u32 count, void *buffer) override;
    bool WriteSectors(u32 sector, u32 count, const void *buffer) override;
    // The driver's name, for the console message
    const char *Name() const { return dldiArea.name; }
};
