// The card's sectors: the device interface the file system reads and writes 512-byte sectors
// through (the card driver, or an image file in tests), and a small write-back cache that
// writes dirty sectors in the order power loss needs: file data, then the FAT (every copy),
// then directory entries.
#pragma once

#include "nds/types.h"

namespace common {

const u32 SECTOR_SIZE = 512;

class SectorDevice {
public:
    virtual ~SectorDevice() = default;
    virtual bool ReadSectors(u32 sector, u32 count, void *buffer) = 0;
    virtual bool WriteSectors(u32 sector, u32 count, const void *buffer) = 0;
};

// What a cached sector holds decides when it may reach the card: a sector is written only
// after every dirty sector of an earlier kind.
enum SectorKind { SECTOR_DATA, SECTOR_FAT, SECTOR_DIRECTORY, SECTOR_KINDS };

class SectorCache {
public:
    static const int ENTRIES = 16;   // 8 KB of sectors

    // A FAT sector is written to each of the copies, fat_size sectors apart.
    void Attach(SectorDevice *device, u32 fat_start, u32 fat_size, u32 fat_copies);
    // The cached sector, read from the card unless the caller overwrites it whole (fill
    // false); nullptr if the card fails. The two most recent pointers stay valid.
    u8 *Get(u32 sector, SectorKind kind, bool fill = true);
    // As Get, and the sector is written back later.
    u8 *Change(u32 sector, SectorKind kind, bool fill = true);
    // Writes the sector now (after the dirty sectors of earlier kinds), if it is dirty.
    bool WriteNow(u32 sector);
    // Writes every dirty sector, kind by kind.
    bool Flush();
    // Forgets cached copies of sectors the caller reads or writes on the card directly;
    // dirty ones are written first.
    bool Bypass(u32 first, u32 count);
    SectorDevice *Device() const { return device; }

private:
    struct Entry {
        u32 sector;
        u32 age;
        u8 kind;
        bool valid;
        bool dirty;
        alignas(4) u8 data[SECTOR_SIZE];
    };

    Entry *find(u32 sector);
    bool write_entry(Entry &entry);
    bool write_kinds_before(u8 kind);

    SectorDevice *device = nullptr;
    u32 fat_start = 0, fat_size = 0, fat_copies = 0;
    u32 clock = 0;
    Entry entries[ENTRIES] = {};
};

}  // namespace common
