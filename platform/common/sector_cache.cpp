// Write-back sector cache of the card's file system, written in data, FAT, directory order.
#include "common/sector_cache.h"

#include <string.h>

namespace common {

void SectorCache::Attach(SectorDevice *dev, u32 start, u32 size, u32 copies)
{
    device = dev;
    fat_start = start;
    fat_size = size;
    fat_copies = copies;
    clock = 0;
    for (Entry &e : entries)
        e.valid = e.dirty = false;
}

// Returns the valid entry that holds the sector. Get fills an entry only after this search misses,
// so a sector is cached at most once.
SectorCache::Entry *SectorCache::find(u32 sector)
{
    for (Entry &e : entries)
        if (e.valid && e.sector == sector)
            return &e;
    return nullptr;
}

// Writing an entry first writes the dirty entries of lower kinds through write_kinds_before, which
// calls back here. The recursion ends because the kind falls each time and nothing comes before
// kind 0.
bool SectorCache::write_entry(Entry &e)
{
    if (!e.dirty)
        return true;
    if (!write_kinds_before(e.kind))
        return false;
    u32 copies = e.kind == SECTOR_FAT ? fat_copies : 1;
    // With fat_size 9 and two copies, FAT sector 40 goes to sectors 40 and 49. If either write
    // fails the entry stays dirty, so a later write repeats both.
    for (u32 copy = 0; copy < copies; copy++)
        if (!device->WriteSectors(e.sector + copy * fat_size, 1, e.data))
            return false;
    e.dirty = false;
    return true;
}

// Ascending sector order within a kind keeps long-name slots ahead of their short entry.
bool SectorCache::write_kinds_before(u8 kind)
{
    for (u8 k = 0; k < kind; k++) {
        for (;;) {
            Entry *lowest = nullptr;
            for (Entry &e : entries)
                if (e.valid && e.dirty && e.kind == k && (!lowest || e.sector < lowest->sector))
                    lowest = &e;
            if (!lowest)
                break;
            if (!write_entry(*lowest))
                return false;
        }
    }
    return true;
}

// On a miss the first invalid entry is taken, otherwise the one with the lowest age. A hit ignores
// fill and keeps the entry's existing kind.
u8 *SectorCache::Get(u32 sector, SectorKind kind, bool fill)
{
    Entry *e = find(sector);
    if (!e) {
        e = &entries[0];
        for (Entry &candidate : entries) {
            if (!candidate.valid) {
                e = &candidate;
                break;
            }
            if (candidate.age < e->age)
                e = &candidate;
        }
        if (e->valid && !write_entry(*e))
            return nullptr;
        // Invalid until the read succeeds, since a failed read may leave the buffer partly
        // overwritten under the old sector number.
        e->valid = false;
        if (fill && !device->ReadSectors(sector, 1, e->data))
            return nullptr;
        if (!fill)
            memset(e->data, 0, SECTOR_SIZE);
        e->sector = sector;
        e->kind = kind;
        e->dirty = false;
        e->valid = true;
    }
    e->age = ++clock;
    return e->data;
}

u8 *SectorCache::Change(u32 sector, SectorKind kind, bool fill)
{
    u8 *data = Get(sector, kind, fill);
    if (data)
        find(sector)->dirty = true;
    return data;
}

bool SectorCache::WriteNow(u32 sector)
{
    Entry *e = find(sector);
    return !e || write_entry(*e);
}

bool SectorCache::Flush()
{
    return write_kinds_before(SECTOR_KINDS);
}

bool SectorCache::Bypass(u32 first, u32 count)
{
    for (Entry &e : entries) {
        // The unsigned difference tests both ends: for first 100 and count 4, sector 103 gives 3
        // and matches, while 99 wraps to a huge value.
        if (e.valid && e.sector - first < count) {
            if (!write_entry(e))
                return false;
            e.valid = false;
        }
    }
    return true;
}

}  // namespace common
