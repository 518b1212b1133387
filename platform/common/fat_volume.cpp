// FAT12/16/32 volume: mounting, the FAT, directory slots with long names, files and their
// power-loss order (data, FAT, directory entry).
#include "common/fat_volume.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "common/fat_clock.h"

namespace common {

// Turns paths and file numbers into sector accesses on a FAT volume. A path goes through resolve,
// find and read_entry down to slot_data, which fetches a directory sector from the cache; file
// data goes through transfer, which uses seek_cluster to follow or grow the cluster chain. Mount
// must succeed first, since it sets the layout fields from which the other methods compute
// sectors. The methods share the sector cache, the table of open files and the next_free search
// hint. Failures are reported through errno, and directory scans also use it to tell a plain end
// from an error, so it must be cleared before such a scan.
static const u32 SLOTS_PER_SECTOR = SECTOR_SIZE / 32;
// Limits directories stored in cluster chains to 65536 * 32 bytes = 2 MB; the fixed root area of
// FAT12 and FAT16 is limited by root_entries instead.
static const u32 DIRECTORY_SLOTS_MAX = 65536;
// Cannot be mistaken for a table entry, because fat_get masks its results to 28 bits or fewer.
static const u32 READ_FAILED = 0xFFFFFFFF;
// The most clusters a FAT32 volume has: cluster numbers from 0x0FFFFFF7 on are markers
static const u64 MAX_CLUSTERS = 0x0FFFFFF5;

static const u8 ATTR_READ_ONLY = 0x01;
static const u8 ATTR_VOLUME = 0x08;
static const u8 ATTR_DIRECTORY = 0x10;
static const u8 ATTR_ARCHIVE = 0x20;
// Contains the ATTR_VOLUME bit, so read_entry must test for a long-name slot before it skips
// volume labels.
static const u8 ATTR_LONG_NAME = 0x0F;

static const u8 SLOT_FREE = 0xE5;
static const u8 LAST_LONG_SLOT = 0x40;
static const int LONG_SLOT_UNITS = 13;
// Byte offsets of the 13 name units in a long-name slot. They lie in three groups, because the
// attribute, checksum and cluster fields sit at their usual places between them.
static const u8 LONG_SLOT_OFFSETS[LONG_SLOT_UNITS] = { 1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30 };

// These four work byte by byte, so the fields may lie at odd addresses and the host's byte order
// does not matter.
static u16 rd16(const u8 *p) { return static_cast<u16>(p[0] | p[1] << 8); }
static u32 rd32(const u8 *p) { return rd16(p) | static_cast<u32>(rd16(p + 2)) << 16; }
static void wr16(u8 *p, u32 v) { p[0] = static_cast<u8>(v); p[1] = static_cast<u8>(v >> 8); }
static void wr32(u8 *p, u32 v) { wr16(p, v); wr16(p + 2, v >> 16); }

// Sets errno and returns false in one expression, so that a caller can write "return failed(EIO)".
// failed(0) is used too: it reports a false result that is not an error.
static bool failed(int error)
{
    errno = error;
    return false;
}

static int fail(int error)
{
    errno = error;
    return -1;
}

// The root flag is tested first because the root has no directory entry of its own, and raw is
// then not filled in.
static bool is_directory(const FatEntry &e) { return e.root || (e.raw[11] & ATTR_DIRECTORY); }

static bool is_dot_name(const char *name, int length)
{
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// Components are passed around as a pointer into the path plus this length, so the text behind the
// pointer may go on with "/" and further components.
static int component_length(const char *name)
{
    const char *end = strchr(name, '/');
    return end ? static_cast<int>(end - name) : static_cast<int>(strlen(name));
}

// A directory entry's modification and access date and time for now, and for a new entry its
// creation date and time too; the DOS epoch while the clock is not set
static void stamp(u8 *raw, bool created)
{
    time_t now = time(nullptr);
    struct tm t;
    // 0x21 is month 1 shifted left by 5 plus day 1, with year 0: 1 January 1980.
    u32 date = 0x21, clock = 0, odd_second = 0;
    // The year field has seven bits counted from 1980, so only 1980 to 2107 can be stored; tm_year
    // counts from 1900, hence 80 to 207.
    if (gmtime_r(&now, &t) && t.tm_year >= 80 && t.tm_year < 208) {
        date = static_cast<u32>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
        // Seconds are stored halved. For 14:35:51 the field is 14 << 11 | 35 << 5 | 25 = 29817,
        // and the lost odd second goes into byte 13 as 100 hundredths, for new entries only.
        clock = static_cast<u32>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
        odd_second = static_cast<u32>(t.tm_sec & 1);
    }
    wr16(raw + 22, clock);
    wr16(raw + 24, date);
    wr16(raw + 18, date);
    if (created) {
        raw[13] = static_cast<u8>(odd_second * 100);   // hundredths beyond the two-second field
        wr16(raw + 14, clock);
        wr16(raw + 16, date);
    }
}

static time_t dos_time(u32 date, u32 clock)
{
    int y = 1980 + static_cast<int>(date >> 9), m = static_cast<int>((date >> 5) & 15), d = static_cast<int>(date & 31);
    // Month and day 0 occur in entries that were never stamped. Such dates give 0 rather than a
    // time computed from an impossible date; a day above 31 cannot occur in five bits.
    if (m < 1 || m > 12 || d < 1)
        return 0;
    return static_cast<time_t>(FatDaysSince1970(y, m, d)) * 86400 + (clock >> 11) * 3600 + ((clock >> 5) & 63) * 60 + (clock & 31) * 2;
}

// Checks the fields rather than the 55 AA signature, because a partition table ends with the same
// signature. The sectors per cluster must be a non-zero power of two, and one of the two
// total-sector fields must be set.
static bool looks_like_boot_sector(const u8 *b)
{
    u8 per_cluster = b[13];
    return (b[0] == 0xEB || b[0] == 0xE9) && rd16(b + 11) == SECTOR_SIZE && per_cluster &&
           !(per_cluster & (per_cluster - 1)) && rd16(b + 14) >= 1 && b[16] >= 1 && b[16] <= 2 &&
           (rd16(b + 19) || rd32(b + 32));
}

bool FatVolume::Mount(SectorDevice *dev)
{
    // Stays null until every check has passed, so after a failed mount resolve answers ENODEV
    // instead of using half-set fields.
    device = nullptr;
    alignas(4) u8 boot[SECTOR_SIZE];
    if (!dev->ReadSectors(0, 1, boot))
        return failed(EIO);
    volume_start = 0;
    // A card without a partition table has the boot sector in sector 0, and volume_start then
    // stays 0. Otherwise sector 0 must hold a partition table.
    if (!looks_like_boot_sector(boot)) {
        if (boot[510] != 0x55 || boot[511] != 0xAA)
            return failed(ENODEV);
        const u8 fat_partitions[] = { 0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E };
        // Takes the first of the four partition entries that has a FAT type and a non-zero start
        // sector; a zero start lets the loop go on to the next entry.
        for (int i = 0; i < 4 && !volume_start; i++) {
            const u8 *p = boot + 446 + 16 * i;
            if (memchr(fat_partitions, p[4], sizeof fat_partitions))
                volume_start = rd32(p + 8);
        }
        if (!volume_start || !dev->ReadSectors(volume_start, 1, boot) || !looks_like_boot_sector(boot))
            return failed(ENODEV);
    }
    // Sizes and counts are taken in 64 bits so that no field wraps the sums; the volume and each
    // of its areas must fit inside the 32-bit sector numbers and inside the volume
    cluster_sectors = boot[13];
    u32 reserved = rd16(boot + 14);
    fat_copies = boot[16];
    root_entries = rd16(boot + 17);
    u64 total = rd16(boot + 19) ? rd16(boot + 19) : rd32(boot + 32);
    // The 16-bit FAT size is 0 in the FAT32 layout, which keeps a 32-bit size at offset 36.
    bool fat32_layout = rd16(boot + 22) == 0;
    fat_sectors = fat32_layout ? rd32(boot + 36) : rd16(boot + 22);
    // Rounds up to whole sectors: 512 entries take 16384 bytes, or 32 sectors. With the 0 entries
    // of FAT32 the result is 0, so data_start follows the FATs directly.
    u32 root_sectors = (root_entries * 32 + SECTOR_SIZE - 1) / SECTOR_SIZE;
    u64 meta = reserved + static_cast<u64>(fat_copies) * fat_sectors + root_sectors;
    if (!fat_sectors || total <= meta || volume_start + total > 0xFFFFFFFFull)
        return failed(ENODEV);
    // These 32-bit sums cannot wrap, because the check above has shown that meta is below total
    // and that volume_start + total fits in 32 bits.
    fat_start = volume_start + reserved;
    root_start = fat_start + fat_copies * fat_sectors;
    data_start = root_start + root_sectors;
    u64 clusters = (total - meta) / cluster_sectors;
    if (clusters < 1 || clusters > MAX_CLUSTERS)
        return failed(ENODEV);
    cluster_count = static_cast<u32>(clusters);
    type = cluster_count < 4085 ? FAT12 : cluster_count < 65525 ? FAT16 : FAT32;
    // The cluster count alone names the type; the layout of the boot sector must agree with it
    if (fat32_layout != (type == FAT32) || (type == FAT32 ? root_entries != 0 : root_entries == 0))
        return failed(ENODEV);
    // Every entry whole, the last 12-bit one with both of its bytes
    u64 fat_bytes_needed = type == FAT12 ? ((clusters + 2) * 3 + 1) / 2 : (clusters + 2) * (type / 8);
    // With 100 FAT12 clusters the highest number is 101, whose entry lies in bytes 151 and 152;
    // the formula gives (102 * 3 + 1) / 2 = 153 bytes, just enough. For the other types, type / 8
    // is the entry size in bytes, so the enumerators must equal the bit widths.
    if (static_cast<u64>(fat_sectors) * SECTOR_SIZE < fat_bytes_needed)
        return failed(ENODEV);
    root_cluster = 0;
    fsinfo_sector = 0;
    if (type == FAT32) {
        u32 flags = rd16(boot + 40);
        if (flags & 0x80) {   // mirroring off: only the active FAT is used
            if ((flags & 15) >= fat_copies)
                return failed(ENODEV);
            fat_start += (flags & 15) * fat_sectors;
            fat_copies = 1;
        }
        root_cluster = rd32(boot + 44);
        u32 info = rd16(boot + 48);
        if (info && info < reserved)   // an information sector elsewhere is not touched
            fsinfo_sector = volume_start + info;
        // Must come after cluster_count is set, since the valid range of cluster numbers depends
        // on it.
        if (!valid_cluster(root_cluster))
            return failed(ENODEV);
    }
    cache.Attach(dev, fat_start, fat_sectors, fat_copies);
    // Both belong to the volume just mounted: its information sector has not been marked yet, and
    // the search for free clusters starts at 2, the first cluster number there is.
    free_count_forgotten = false;
    next_free = 2;
    for (OpenFile &f : files)
        f.used = false;
    device = dev;
    return true;
}

bool FatVolume::Flush()
{
    bool ok = true;
    // A failed entry does not stop the loop, and the cache is flushed even then, so that as much
    // as possible reaches the card before EIO is reported.
    for (OpenFile &f : files)
        if (f.used && f.entry_changed)
            ok &= write_file_entry(f);
    return cache.Flush() && ok ? true : failed(EIO);
}

// --- FAT table ---

u32 FatVolume::fat_get(u32 cluster)
{
    if (!valid_cluster(cluster)) {
        errno = EIO;
        return READ_FAILED;
    }
    if (type == FAT12) {
        // A 12-bit entry starts at one and a half times its number. Cluster 5 starts at byte 7
        // and, being odd, uses the upper 12 of the 16 bits in bytes 7 and 8; cluster 4 uses the
        // lower 12 bits from byte 6.
        u32 offset = cluster + cluster / 2;
        const u8 *low = cache.Get(fat_start + offset / SECTOR_SIZE, SECTOR_FAT);
        if (!low)
            return READ_FAILED;
        // The low byte is copied out before the second sector is fetched, so the result does not
        // depend on the first sector staying in the cache. Cluster 341 needs this: its bytes are
        // 511 and 512, in two sectors.
        u32 value = low[offset % SECTOR_SIZE];
        const u8 *high = (offset + 1) % SECTOR_SIZE ? low + offset % SECTOR_SIZE + 1
                                                   : cache.Get(fat_start + (offset + 1) / SECTOR_SIZE, SECTOR_FAT);
        if (!high)
            return READ_FAILED;
        value |= static_cast<u32>(*high) << 8;
        return cluster & 1 ? value >> 4 : value & 0xFFF;
    }
    u32 offset = cluster * (type / 8);
    const u8 *p = cache.Get(fat_start + offset / SECTOR_SIZE, SECTOR_FAT);
    if (!p)
        return READ_FAILED;
    p += offset % SECTOR_SIZE;
    // The top four bits of a FAT32 entry are reserved and do not belong to the link; fat_set keeps
    // them as they are.
    return type == FAT16 ? rd16(p) : rd32(p) & 0x0FFFFFFF;
}

bool FatVolume::fat_set(u32 cluster, u32 value)
{
    if (!valid_cluster(cluster))
        return failed(EIO);
    // Has to happen before any table entry changes, or an interruption could leave a free count
    // that no longer matches the FAT.
    if (!forget_free_count())
        return false;
    if (type == FAT12) {
        u32 offset = cluster + cluster / 2;
        u8 *low = cache.Change(fat_start + offset / SECTOR_SIZE, SECTOR_FAT);
        if (!low)
            return failed(EIO);
        low += offset % SECTOR_SIZE;
        // Two neighbouring 12-bit entries share a byte, so the other entry's half is kept. Storing
        // 0x123 for cluster 5 puts 3 into the upper half of byte 7 and 0x12 into byte 8; for
        // cluster 4 it puts 0x23 into byte 6 and 1 into the lower half of byte 7.
        if (cluster & 1)
            *low = static_cast<u8>((*low & 0x0F) | (value << 4));
        else
            *low = static_cast<u8>(value);
        u8 *high = (offset + 1) % SECTOR_SIZE ? low + 1 : cache.Change(fat_start + (offset + 1) / SECTOR_SIZE, SECTOR_FAT);
        if (!high)
            return failed(EIO);
        if (cluster & 1)
            *high = static_cast<u8>(value >> 4);
        else
            *high = static_cast<u8>((*high & 0xF0) | ((value >> 8) & 0x0F));
        return true;
    }
    u32 offset = cluster * (type / 8);
    u8 *p = cache.Change(fat_start + offset / SECTOR_SIZE, SECTOR_FAT);
    if (!p)
        return failed(EIO);
    p += offset % SECTOR_SIZE;
    if (type == FAT16)
        wr16(p, value);
    else
        wr32(p, (rd32(p) & 0xF0000000) | (value & 0x0FFFFFFF));
    return true;
}

bool FatVolume::end_of_chain(u32 value) const
{
    // A range of values ends a chain, not just one: 0xFF8 to 0xFFF on FAT12, and likewise the top
    // eight values of the other types.
    return value >= (type == FAT12 ? 0xFF8u : type == FAT16 ? 0xFFF8u : 0x0FFFFFF8u);
}

// 0 at the end of the chain; READ_FAILED with errno EIO when the card fails or the link is
// neither a cluster of the volume nor an end mark (a free or bad cluster, a number beyond)
u32 FatVolume::chain_next(u32 cluster)
{
    u32 next = fat_get(cluster);
    if (next != READ_FAILED && valid_cluster(next))
        return next;
    if (next != READ_FAILED && end_of_chain(next))
        return 0;
    errno = EIO;
    return READ_FAILED;
}

namespace {

// Brent's cycle finding along a chain walked one link at a time: a chain that comes back to a
// cluster it has passed is found within twice its length, with no memory of the clusters
class LoopCheck {
public:
    // The first cluster is the starting mark, so Loops is called for each later cluster in chain
    // order, not for the first one.
    explicit LoopCheck(u32 first) : mark(first) {}
    bool Loops(u32 cluster)
    {
        if (cluster == mark)
            return true;
        // The mark moves forward after 1, 2, 4, 8... steps. In the chain 2, 3, 4, 5, 3, 4, 5 it
        // moves to 3 and then to 5, and the second visit to 5 is reported. Doubling the distance
        // makes sure that it at last exceeds the loop's length while the mark lies inside the
        // loop.
        if (++steps == power) {
            mark = cluster;
            power *= 2;
            steps = 0;
        }
        return false;
    }

private:
    // The cluster compared against, the number of steps after which it is replaced, and the steps
    // taken since the last replacement.
    u32 mark, power = 1, steps = 0;
};

}  // namespace

// Walks a file's chain to its end mark; false with errno EIO if it loops or leaves the volume
bool FatVolume::whole_chain(u32 first)
{
    if (first == 0)
        return true;
    LoopCheck check(first);
    for (u32 cluster = first; cluster;) {
        // The order matters: the current number is checked, then replaced by its successor, and
        // only a successor other than the end (0) goes to the loop check.
        if (!valid_cluster(cluster) || (cluster = chain_next(cluster)) == READ_FAILED || (cluster && check.Loops(cluster)))
            return failed(EIO);
    }
    return true;
}

// The free-cluster count of the FAT32 information sector is marked unknown before the first
// change of the FAT, so that no interruption leaves a wrong count behind.
bool FatVolume::forget_free_count()
{
    // Without an information sector there is nothing to mark, so the flag is set at once and later
    // calls return here.
    if (free_count_forgotten || !fsinfo_sector) {
        free_count_forgotten = true;
        return true;
    }
    u8 *info = cache.Get(fsinfo_sector, SECTOR_DATA);
    if (!info)
        return failed(EIO);
    // Both signatures must match before the sector is changed, so a sector with other contents is
    // left alone. The sector is also left unwritten when the free count (488) and the next-free
    // hint (492) are already unknown.
    if (rd32(info) == 0x41615252 && rd32(info + 484) == 0x61417272 &&
        (rd32(info + 488) != 0xFFFFFFFF || rd32(info + 492) != 0xFFFFFFFF)) {
        info = cache.Change(fsinfo_sector, SECTOR_DATA);
        wr32(info + 488, 0xFFFFFFFF);
        wr32(info + 492, 0xFFFFFFFF);
    }
    free_count_forgotten = true;
    return true;
}

u32 FatVolume::allocate_cluster(u32 previous, bool zero)
{
    u32 cluster = 0;
    for (u32 tried = 0; tried < cluster_count && !cluster; tried++) {
        // Searches from next_free round to the clusters before it. With 100 clusters and next_free
        // 100 it tries 100, 101, then 2, and stops after one full round.
        u32 candidate = 2 + (next_free - 2 + tried) % cluster_count;
        u32 value = fat_get(candidate);
        if (value == READ_FAILED) {
            errno = EIO;
            return 0;
        }
        if (value == 0)
            cluster = candidate;
    }
    if (!cluster) {
        errno = ENOSPC;
        return 0;
    }
    // Used for directories. A zero first byte marks the end of a directory, so the cluster must be
    // cleared before it is linked, or old data in it would be read as entries.
    if (zero) {
        static const u8 zeros[SECTOR_SIZE] = {};
        u32 first = cluster_sector(cluster);
        if (!cache.Bypass(first, cluster_sectors))
            return 0;
        // Writes directly to the device, which is why cache.Bypass is called for the same sectors
        // first.
        for (u32 s = 0; s < cluster_sectors; s++)
            if (!device->WriteSectors(first + s, 1, zeros)) {
                errno = EIO;
                return 0;
            }
    }
    u32 end = type == FAT12 ? 0xFFF : type == FAT16 ? 0xFFFF : 0x0FFFFFFF;
    // The new cluster gets its end mark before the previous one links to it, so the chain never
    // leads to an entry that still reads as free. A previous of 0 starts a new chain.
    if (!fat_set(cluster, end) || (previous && !fat_set(previous, cluster)))
        return 0;
    // The highest cluster number is cluster_count + 1; after it the search starts again at 2.
    next_free = cluster + 1 < cluster_count + 2 ? cluster + 1 : 2;
    return cluster;
}

bool FatVolume::free_chain(u32 cluster)
{
    // Ends at the first number that is no valid cluster, which covers the end mark as well as the
    // 0 of an empty file. In a looped chain the walk comes back to an entry it has already
    // cleared, reads 0 and stops.
    for (u32 n = 0; valid_cluster(cluster) && n < cluster_count; n++) {
        // The link must be read before the entry is cleared, or the rest of the chain would be
        // lost.
        u32 next = fat_get(cluster);
        if (next == READ_FAILED || !fat_set(cluster, 0))
            return failed(EIO);
        // Lowers the hint so that the next search finds the freed clusters without a full round.
        if (cluster < next_free)
            next_free = cluster;
        cluster = next;
    }
    return true;
}

// --- Directories ---

u32 FatVolume::entry_cluster(const u8 *raw) const
{
    u32 cluster = rd16(raw + 26) | (type == FAT32 ? static_cast<u32>(rd16(raw + 20)) << 16 : 0);
    // The root is known as directory 0 throughout, even on FAT32 where it has a real cluster. This
    // keeps directory numbers comparable, as entry_in_use and Rename require.
    return type == FAT32 && cluster == root_cluster ? 0 : cluster;
}

void FatVolume::set_entry_cluster(u8 *raw, u32 cluster) const
{
    wr16(raw + 26, cluster);
    wr16(raw + 20, type == FAT32 ? cluster >> 16 : 0);
}

bool FatVolume::slot_sector(u32 directory, u32 slot, bool extend, u32 *sector)
{
    // The root of FAT12 and FAT16 is a fixed area in front of the data clusters, so it cannot
    // grow, whatever extend says.
    if (directory == 0 && type != FAT32) {
        if (slot >= root_entries)
            return failed(ENOSPC);
        *sector = root_start + slot / SLOTS_PER_SECTOR;
        return true;
    }
    if (slot >= DIRECTORY_SLOTS_MAX)
        return failed(ENOSPC);
    // With 2048-byte clusters, slot 100 is at byte 3200: one link is followed, and the remaining
    // 1152 bytes lead to the third sector of that cluster.
    u32 bytes = slot * 32;
    u32 cluster = directory_start(directory);
    if (!valid_cluster(cluster))
        return failed(EIO);
    LoopCheck check(cluster);
    for (u32 i = bytes / ClusterBytes(); i > 0; i--) {
        u32 next = chain_next(cluster);
        if (next == READ_FAILED || (next && check.Loops(next)))
            return failed(EIO);
        if (next == 0) {
            // The chain simply ends here. errno 0 lets a scanning caller tell this from a card
            // failure.
            if (!extend)
                return failed(0);
            next = allocate_cluster(cluster, true);
            if (!next)
                return false;
        }
        cluster = next;
    }
    *sector = cluster_sector(cluster) + bytes % ClusterBytes() / SECTOR_SIZE;
    return true;
}

u8 *FatVolume::slot_data(u32 directory, u32 slot, bool change, bool extend)
{
    u32 sector;
    if (!slot_sector(directory, slot, extend, &sector))
        return nullptr;
    u8 *data = change ? cache.Change(sector, SECTOR_DIRECTORY) : cache.Get(sector, SECTOR_DIRECTORY);
    if (!data) {
        errno = EIO;
        return nullptr;
    }
    // The pointer leads into a cached sector, so callers finish with it before their next cache
    // access. Slot 19 is the fourth entry of its sector, at byte 96.
    return data + slot % SLOTS_PER_SECTOR * 32;
}

bool FatVolume::write_slot_now(u32 directory, u32 slot)
{
    u32 sector;
    return slot_sector(directory, slot, false, &sector) && (cache.WriteNow(sector) || failed(EIO));
}

// Reads the next entry from *slot on: the long name if its slots are whole and match the
// short entry's checksum, else the short name. false at the end of the directory.
bool FatVolume::read_entry(u32 directory, u32 *slot, FatEntry *entry)
{
    u16 units[20 * LONG_SLOT_UNITS + 1];
    int expected = 0;   // the next long-name slot to come, 0: none under way
    bool whole = false;
    u8 checksum = 0;
    u32 first = 0;
    int length = 0;
    for (;;) {
        const u8 *e = slot_data(directory, *slot, false);
        if (!e || e[0] == 0)
            return false;
        u32 here = (*slot)++;
        if (e[0] == SLOT_FREE) {
            expected = 0;
            whole = false;
            continue;
        }
        // A long name is stored with its last part first. A name of 20 characters has a slot
        // marked 0x42, then one marked 0x01, then the short entry; expected counts down 1, 0, and
        // at 0 the name is whole.
        if ((e[11] & 0x3F) == ATTR_LONG_NAME) {
            int order = e[0] & 0x1F;
            if (e[0] & LAST_LONG_SLOT) {
                if (order < 1 || order > 20) {
                    expected = 0;
                    continue;
                }
                checksum = e[13];
                first = here;
                length = order * LONG_SLOT_UNITS;
            } else if (expected == 0 || order != expected || e[13] != checksum) {   // no long name under way
                expected = 0;
                whole = false;
                continue;
            }
            for (int i = 0; i < LONG_SLOT_UNITS; i++)
                units[(order - 1) * LONG_SLOT_UNITS + i] = rd16(e + LONG_SLOT_OFFSETS[i]);
            expected = order - 1;
            whole = expected == 0;
            continue;
        }
        if (e[11] & ATTR_VOLUME) {
            expected = 0;
            whole = false;
            continue;
        }
        entry->root = false;
        entry->directory = directory;
        entry->slot = here;
        memcpy(entry->raw, e, 32);
        // The checksum ties the long name to this short entry. If software without long-name
        // support has replaced the short entry, the old long name no longer matches and is
        // ignored.
        if (whole && checksum == FatChecksum(e)) {
            int n = 0;
            // A name that exactly fills its slots, such as one of 13 characters, has no
            // terminating zero, so the length limits the search too.
            while (n < length && units[n] != 0)
                n++;
            FatUnitsToText(units, n, entry->name);
            entry->first_slot = first;
        } else {
            FatShortToText(e, e[12], entry->name);
            // Equal to the entry's own slot, so delete_entry frees just that slot.
            entry->first_slot = here;
        }
        return true;
    }
}

int FatVolume::find(u32 directory, const char *name, int length, FatEntry *entry)
{
    char wanted[3 * FAT_NAME_MAX + 1];
    if (length > 3 * FAT_NAME_MAX)
        return fail(ENAMETOOLONG);
    memcpy(wanted, name, static_cast<size_t>(length));
    wanted[length] = 0;
    // New names lose trailing dots and spaces in FatParseName, so the same is done here and
    // "readme." finds "readme". The names "." and ".." must stay whole.
    while (length > 0 && (wanted[length - 1] == '.' || wanted[length - 1] == ' ') && !is_dot_name(wanted, length))
        wanted[--length] = 0;
    u32 slot = 0;
    // read_entry returns false both at the end and on a failure; with errno cleared first, a value
    // other than 0 afterwards means failure.
    errno = 0;
    while (read_entry(directory, &slot, entry)) {
        char short_text[13];
        // The alias is compared as well, so a file with a long name is also found as
        // "LONGNA~1.TXT". The text needs 8 + 1 + 3 characters and the terminator.
        FatShortToText(entry->raw, 0, short_text);
        if (FatSameName(entry->name, wanted) || FatSameName(short_text, wanted))
            return 0;
    }
    return fail(errno ? errno : ENOENT);
}

// Walks the path from the root, one component at a time. On success entry describes the object,
// *parent is the directory in which the last name was looked up, and *last points at that name
// inside path, so it stays valid only as long as path does.
int FatVolume::resolve(const char *path, FatEntry *entry, u32 *parent, const char **last)
{
    if (last)
        *last = nullptr;
    if (!device)
        return fail(ENODEV);
    if (!path || path[0] != '/')
        return fail(ENOENT);
    entry->root = true;
    entry->directory = 0;
    u32 directory = 0;   // cluster of the directory `entry` names
    const char *p = path;
    for (;;) {
        while (*p == '/')
            p++;
        if (!*p)
            return 0;
        int length = component_length(p);
        // Checked only when another component follows, so "/file/x" gives ENOTDIR while "/file/"
        // still finds the file.
        if (!is_directory(*entry))
            return fail(ENOTDIR);
        directory = entry->root ? 0 : entry_cluster(entry->raw);
        if (parent)
            *parent = directory;
        if (length == 1 && p[0] == '.') {
            p += length;
            continue;
        }
        // The root holds no ".." entry, so ".." there stays in the root instead of being looked
        // up.
        if (directory == 0 && length == 2 && p[0] == '.' && p[1] == '.') {
            p += length;
            continue;
        }
        if (find(directory, p, length, entry) < 0) {
            const char *rest = p + length;
            while (*rest == '/')
                rest++;
            if (last && errno == ENOENT && !*rest)
                *last = p;
            return -1;
        }
        // The ".." entry of a first-level directory holds cluster 0, which means the root; without
        // the flag it would be taken for an ordinary entry.
        if (is_directory(*entry) && entry_cluster(entry->raw) == 0)
            entry->root = true;
        if (last)
            *last = p;
        p += length;
    }
}

bool FatVolume::short_name_taken(u32 directory, const u8 name[11])
{
    FatEntry entry;
    u32 slot = 0;
    while (read_entry(directory, &slot, &entry))
        if (!memcmp(entry.raw, name, 11))
            return true;
    return false;
}

// Writes a new entry: the short entry's sector first and the long-name slots after it, so an
// interruption leaves either no entry or one under its alias, never stray long-name slots.
int FatVolume::add_entry(u32 directory, const char *name, int length, const u8 *model, FatEntry *added)
{
    FatName parsed;
    if (length > 3 * FAT_NAME_MAX || !FatParseName(name, length, &parsed))
        return fail(length > 3 * FAT_NAME_MAX ? ENAMETOOLONG : EINVAL);
    u8 raw[32];
    // Attributes, times, start cluster and size come from the model; only the name and the case
    // flags are replaced. Rename relies on this when it passes the source's entry.
    memcpy(raw, model, 32);
    u32 slots = 1;
    if (parsed.is_short) {
        memcpy(raw, parsed.short_name, 11);
        raw[12] = parsed.case_flags;
    } else {
        u32 n = 1;
        // Counts the alias number up, "~1", "~2" and so on, until no entry of the directory has
        // that short name.
        do
            FatAlias(parsed, n++, raw);
        while (short_name_taken(directory, raw) && n < 1000000);
        raw[12] = 0;
        // A name of 20 characters needs (20 + 12) / 13 = 2 long-name slots, so 3 slots with the
        // short entry.
        slots += static_cast<u32>((parsed.length + LONG_SLOT_UNITS - 1) / LONG_SLOT_UNITS);
    }
    u32 start = 0, run = 0;
    for (u32 slot = 0; run < slots; slot++) {
        const u8 *e = slot_data(directory, slot, false, true);
        if (!e)
            return -1;
        // All slots of an entry must be adjacent, so a used slot sets the run back to 0. If 3 are
        // needed and slots 5 to 7 are free, the loop ends at slot 7 with start 5. Because slots
        // are fetched with extend set, a directory in a cluster chain grows when no gap is found.
        run = e[0] == 0 || e[0] == SLOT_FREE ? run + 1 : 0;
        start = slot + 1 - run;
    }
    u32 short_slot = start + slots - 1;
    u8 *e = slot_data(directory, short_slot, true);
    if (!e)
        return -1;
    memcpy(e, raw, 32);
    if (!write_slot_now(directory, short_slot))
        return -1;
    u8 checksum = FatChecksum(raw);
    for (u32 i = 0; i + 1 < slots; i++) {
        u8 *slot = slot_data(directory, start + i, true);
        if (!slot)
            return -1;
        // The highest order comes first and carries the LAST_LONG_SLOT mark: with 3 slots, i = 0
        // gives 0x42 and i = 1 gives 0x01, the sequence read_entry expects.
        int order = static_cast<int>(slots - 1 - i);
        memset(slot, 0, 32);
        slot[0] = static_cast<u8>(order | (i == 0 ? LAST_LONG_SLOT : 0));
        slot[11] = ATTR_LONG_NAME;
        slot[13] = checksum;
        for (int k = 0; k < LONG_SLOT_UNITS; k++) {
            int unit = (order - 1) * LONG_SLOT_UNITS + k;
            // The name is followed by one zero unit and then 0xFFFF. With 20 characters the second
            // part holds units 13 to 19, the zero as unit 20, and five fillers.
            wr16(slot + LONG_SLOT_OFFSETS[k], unit < parsed.length ? parsed.units[unit] : unit == parsed.length ? 0 : 0xFFFF);
        }
    }
    for (u32 i = 0; i + 1 < slots; i++)
        if (!write_slot_now(directory, start + i))
            return -1;
    // The name field is not filled in, so callers may use only the position and the raw entry.
    if (added) {
        added->root = false;
        added->directory = directory;
        added->first_slot = start;
        added->slot = short_slot;
        memcpy(added->raw, raw, 32);
    }
    return 0;
}

// Frees the long-name slots before the short entry, so an interruption leaves the entry
// under its alias.
int FatVolume::delete_entry(const FatEntry &entry)
{
    for (u32 slot = entry.first_slot; slot <= entry.slot; slot++) {
        u8 *e = slot_data(entry.directory, slot, true);
        if (!e)
            return -1;
        e[0] = SLOT_FREE;
        // Writes at the end of a sector, after the last long-name slot and after the short entry.
        // For slots 14 to 18 these are 15, 17 and 18, so slots in one sector share a write while
        // the short entry still goes last.
        if ((slot + 1) % SLOTS_PER_SECTOR == 0 || slot + 1 == entry.slot || slot == entry.slot)
            if (!write_slot_now(entry.directory, slot))
                return -1;
    }
    return 0;
}

int FatVolume::write_short_entry(u32 directory, u32 slot, const u8 *raw)
{
    u8 *e = slot_data(directory, slot, true);
    if (!e)
        return -1;
    memcpy(e, raw, 32);
    return write_slot_now(directory, slot) ? 0 : -1;
}

int FatVolume::create(u32 parent, const char *name, u8 attributes, u32 first_cluster, FatEntry *added)
{
    u8 raw[32] = {};
    raw[11] = attributes;
    set_entry_cluster(raw, first_cluster);
    stamp(raw, true);
    return add_entry(parent, name, component_length(name), raw, added);
}

void FatVolume::fill_stat(const u8 *raw, struct stat *st) const
{
    memset(st, 0, sizeof *st);
    // A null raw stands for the root, which has no entry; its size and times stay 0.
    bool directory = !raw || (raw[11] & ATTR_DIRECTORY);
    st->st_mode = directory ? S_IFDIR | 0755 : S_IFREG | (raw[11] & ATTR_READ_ONLY ? 0444 : 0644);
    st->st_nlink = 1;
    if (raw) {
        st->st_size = directory ? 0 : static_cast<off_t>(rd32(raw + 28));
        st->st_mtime = dos_time(rd16(raw + 24), rd16(raw + 22));
        // An entry stores only a date for the last access, so the modification time serves for all
        // three.
        st->st_atime = st->st_mtime;
        st->st_ctime = st->st_mtime;
    }
}

int FatVolume::Stat(const char *path, struct stat *st)
{
    FatEntry entry;
    if (resolve(path, &entry, nullptr, nullptr) < 0)
        return -1;
    fill_stat(entry.root ? nullptr : entry.raw, st);
    return 0;
}

int FatVolume::OpenDirectory(const char *path, FatDirectory *dir)
{
    FatEntry entry;
    if (resolve(path, &entry, nullptr, nullptr) < 0)
        return -1;
    if (!is_directory(entry))
        return fail(ENOTDIR);
    dir->cluster = entry.root ? 0 : entry_cluster(entry.raw);
    dir->slot = 0;
    // The root stores no "." and ".." entries, so NextEntry makes them up: 2 gives ".", 1 gives
    // "..". Other directories hold both as ordinary entries.
    dir->dots = dir->cluster == 0 ? 2 : 0;
    return 0;
}

int FatVolume::NextEntry(FatDirectory *dir, char *name, struct stat *st)
{
    if (dir->dots > 0) {
        strcpy(name, dir->dots-- == 2 ? "." : "..");
        if (st)
            fill_stat(nullptr, st);
        return 0;
    }
    FatEntry entry;
    int saved = errno;
    // At the end of the directory the caller's errno is restored, so an unchanged errno together
    // with -1 means that there are no more entries.
    errno = 0;
    if (!read_entry(dir->cluster, &dir->slot, &entry)) {
        if (!errno)
            errno = saved;
        return -1;
    }
    errno = saved;
    size_t length = strlen(entry.name);
    // 255 units can take up to 765 bytes in UTF-8, but name gets at most 255 and the terminator.
    // If byte 255 is inside a character, the cut moves back to that character's first byte, so no
    // partial character is copied.
    if (length > FAT_NAME_MAX) {   // at a character boundary
        length = FAT_NAME_MAX;
        while ((entry.name[length] & 0xC0) == 0x80)
            length--;
    }
    memcpy(name, entry.name, length);
    name[length] = 0;
    if (st)
        fill_stat(entry.raw, st);
    return 0;
}

bool FatVolume::entry_in_use(const FatEntry &entry) const
{
    // Directory and slot together identify a file, since its start cluster may be 0 or change
    // while it is open.
    for (const OpenFile &f : files)
        if (f.used && f.entry_directory == entry.directory && f.entry_slot == entry.slot)
            return true;
    return false;
}

void FatVolume::move_open_files(const FatEntry &from, const FatEntry &to)
{
    for (OpenFile &f : files) {
        if (f.used && f.entry_directory == from.directory && f.entry_slot == from.slot) {
            f.entry_directory = to.directory;
            f.entry_slot = to.slot;
        }
    }
}

int FatVolume::Remove(const char *path)
{
    FatEntry entry;
    const char *last;
    if (resolve(path, &entry, nullptr, &last) < 0)
        return -1;
    if (entry.root || is_dot_name(last, component_length(last)))
        return fail(entry.root ? EBUSY : EINVAL);
    // An open file keeps its slot number and writes its entry there later, so that slot must not
    // be freed for another file meanwhile.
    if (entry_in_use(entry))
        return fail(EBUSY);
    u32 cluster = entry_cluster(entry.raw);
    if (is_directory(entry)) {
        FatEntry inside;
        u32 slot = 0;
        errno = 0;
        while (read_entry(cluster, &slot, &inside))
            if (strcmp(inside.name, ".") && strcmp(inside.name, ".."))
                return fail(ENOTEMPTY);
        if (errno)
            return -1;
    }
    // The entry goes before its clusters: an interruption in between leaves unreachable clusters,
    // not an entry whose clusters can be given to another file.
    if (delete_entry(entry) < 0 || !free_chain(cluster) || !cache.Flush())
        return fail(EIO);
    return 0;
}

// Replacing a file frees the source's entry first and then points the target's entry at the
// new data: an interruption leaves the old or the new file, and at worst unreachable clusters.
int FatVolume::Rename(const char *from, const char *to)
{
    FatEntry source, target;
    const char *last;
    if (resolve(from, &source, nullptr, &last) < 0)
        return -1;
    if (source.root || is_dot_name(last, component_length(last)))
        return fail(EINVAL);
    u32 parent;
    if (resolve(to, &target, &parent, &last) == 0) {
        if (target.root)   // the root, or a ".." that names it
            return fail(EISDIR);
        int length = component_length(last);
        // Both paths name the same entry. An identical spelling needs no work; a change such as
        // "a.txt" to "A.TXT" goes on below, where a new entry is added and the old one deleted.
        if (target.directory == source.directory && target.slot == source.slot) {
            if (static_cast<int>(strlen(source.name)) == length && !strncmp(last, source.name, static_cast<size_t>(length)))
                return 0;
        } else {
            if (is_directory(target))
                return fail(EISDIR);
            if (is_directory(source))
                return fail(ENOTDIR);
            if (entry_in_use(target))
                return fail(EBUSY);
            u8 raw[32];
            memcpy(raw, target.raw, 32);
            raw[11] = source.raw[11];
            // Bytes 13 to 31 hold the times, start cluster and size. The target's short name and
            // case flags stay, so its long-name slots still match by checksum.
            memcpy(raw + 13, source.raw + 13, 19);
            u32 old = entry_cluster(target.raw);
            if (delete_entry(source) < 0 || write_short_entry(target.directory, target.slot, raw) < 0)
                return -1;
            move_open_files(source, target);
            // The old data is freed only now that the target's entry points at the new data.
            return free_chain(old) && cache.Flush() ? 0 : fail(EIO);
        }
    } else if (!last) {
        return -1;
    }
    // A directory's ".." entry holds its parent's cluster and is not rewritten here, so a
    // directory can be renamed only within its parent.
    if (is_directory(source) && parent != source.directory)
        return fail(EINVAL);
    if (add_entry(parent, last, component_length(last), source.raw, &target) < 0)
        return -1;
    // Open files must follow to the new slot before the old one is freed, or their next entry
    // update would go to the old slot.
    move_open_files(source, target);
    return delete_entry(source) < 0 || !cache.Flush() ? -1 : 0;
}

int FatVolume::MakeDirectory(const char *path)
{
    FatEntry entry;
    u32 parent;
    const char *last;
    if (resolve(path, &entry, &parent, &last) == 0)
        return fail(EEXIST);
    if (!last)
        return -1;
    FatName parsed;
    // add_entry parses the name again; checking it here keeps an invalid name from costing a
    // cluster.
    if (!FatParseName(last, component_length(last), &parsed))
        return fail(EINVAL);
    u32 cluster = allocate_cluster(0, true);
    if (!cluster)
        return -1;
    alignas(4) u8 first[SECTOR_SIZE] = {};
    memset(first, ' ', 11);
    first[0] = '.';
    first[11] = ATTR_DIRECTORY;
    stamp(first, true);
    set_entry_cluster(first, cluster);
    // The second entry is a copy of the first with another dot and the parent's cluster. For a
    // directory in the root that cluster is 0, which entry_cluster and resolve take as the root.
    memcpy(first + 32, first, 32);
    first[33] = '.';
    set_entry_cluster(first + 32, parent);
    // The contents reach the card before create adds an entry that points at them.
    if (!device->WriteSectors(cluster_sector(cluster), 1, first))
        return fail(EIO);
    return create(parent, last, ATTR_DIRECTORY, cluster, nullptr) < 0 || !cache.Flush() ? -1 : 0;
}

// --- Files ---

FatVolume::OpenFile *FatVolume::file_of(int file)
{
    if (file < 0 || file >= OPEN_FILES || !files[file].used) {
        errno = EBADF;
        return nullptr;
    }
    return &files[file];
}

int FatVolume::Open(const char *path, int flags)
{
    int file = 0;
    while (file < OPEN_FILES && files[file].used)
        file++;
    if (file == OPEN_FILES)
        return fail(EMFILE);
    bool writing = (flags & O_ACCMODE) != O_RDONLY;
    FatEntry entry;
    u32 parent;
    const char *last;
    if (resolve(path, &entry, &parent, &last) == 0) {
        if ((flags & O_CREAT) && (flags & O_EXCL))
            return fail(EEXIST);
        if (is_directory(entry))
            return fail(EISDIR);
        if (writing && (entry.raw[11] & ATTR_READ_ONLY))
            return fail(EACCES);
    } else if (!last || !(flags & O_CREAT) || create(parent, last, ATTR_ARCHIVE, 0, &entry) < 0) {
        return -1;
    }
    // seek_cluster has no loop check of its own, so the whole chain is tested once here before any
    // access.
    if (!whole_chain(entry_cluster(entry.raw)))
        return -1;
    OpenFile &f = files[file];
    // Clears what an earlier file left in this place, above all the remembered cluster:
    // seek_cluster takes 0 as "start from the first cluster".
    f = OpenFile{};
    f.flags = flags;
    f.first_cluster = entry_cluster(entry.raw);
    f.size = rd32(entry.raw + 28);
    f.entry_directory = entry.directory;
    f.entry_slot = entry.slot;
    if (writing && (flags & O_TRUNC) && (f.size || f.first_cluster)) {
        u32 old = f.first_cluster;
        f.first_cluster = 0;
        f.size = 0;
        // The entry is written as empty before the old chain is freed, so it never points at
        // clusters that are free again.
        if (!write_file_entry(f) || !free_chain(old))
            return -1;
    }
    // Set last, so a failed truncation leaves this place in the table free.
    f.used = true;
    return file;
}

// Makes f.cluster the index-th cluster of the file, growing the chain if asked.
bool FatVolume::seek_cluster(OpenFile &f, u32 index, bool extend)
{
    // Links lead only forward, so an earlier index starts again at the first cluster. Sequential
    // access goes on from the remembered cluster and follows at most one link at a time.
    if (f.cluster == 0 || index < f.cluster_index) {
        if (f.first_cluster == 0) {
            if (!extend)
                return failed(EIO);
            // A new or truncated file has no cluster until its first write; the start cluster is
            // then new, so the directory entry has to be written too.
            f.first_cluster = allocate_cluster(0, false);
            if (!f.first_cluster)
                return false;
            f.entry_changed = true;
        }
        if (!valid_cluster(f.first_cluster))
            return failed(EIO);
        f.cluster = f.first_cluster;
        f.cluster_index = 0;
    }
    while (f.cluster_index < index) {
        u32 next = chain_next(f.cluster);
        if (next == READ_FAILED)
            return false;
        if (next == 0) {
            if (!extend)
                return failed(EIO);
            next = allocate_cluster(f.cluster, false);
            if (!next)
                return false;
        }
        f.cluster = next;
        f.cluster_index++;
    }
    return true;
}

// Whole sectors at a word-aligned address go straight between the card and the buffer, a
// cluster's run at a time; the rest passes through the cache.
int FatVolume::transfer(OpenFile &f, u8 *buffer, u32 bytes, bool writing)
{
    u32 done = 0;
    while (done < bytes) {
        u32 in_cluster = f.position % ClusterBytes();
        if (!seek_cluster(f, f.position / ClusterBytes(), writing))
            break;
        u32 sector = cluster_sector(f.cluster) + in_cluster / SECTOR_SIZE;
        u32 offset = f.position % SECTOR_SIZE;
        u32 left = bytes - done;
        u32 n;
        if (offset == 0 && left >= SECTOR_SIZE && !(reinterpret_cast<uintptr_t>(buffer + done) & 3)) {
            u32 count = left / SECTOR_SIZE;
            // With 4096-byte clusters, a transfer of 5000 bytes from position 3072 into an aligned
            // buffer moves 2 sectors up to the cluster's end, then 7 sectors of the next cluster,
            // and the last 392 bytes through the cache.
            u32 room = (ClusterBytes() - in_cluster) / SECTOR_SIZE;
            if (count > room)
                count = room;
            bool ok = cache.Bypass(sector, count) &&
                      (writing ? device->WriteSectors(sector, count, buffer + done)
                               : device->ReadSectors(sector, count, buffer + done));
            if (!ok) {
                errno = EIO;
                break;
            }
            n = count * SECTOR_SIZE;
        } else {
            n = SECTOR_SIZE - offset < left ? SECTOR_SIZE - offset : left;
            // The third argument is true only when part of the sector is written and the rest of
            // its contents must survive.
            u8 *data = writing ? cache.Change(sector, SECTOR_DATA, n < SECTOR_SIZE) : cache.Get(sector, SECTOR_DATA);
            if (!data) {
                errno = EIO;
                break;
            }
            if (writing)
                memcpy(data + offset, buffer + done, n);
            else
                memcpy(buffer + done, data + offset, n);
        }
        done += n;
        f.position += n;
    }
    // After an error the bytes already moved are reported as a short count; -1 is returned only if
    // nothing was moved.
    return done || !bytes ? static_cast<int>(done) : -1;
}

int FatVolume::Read(int file, void *buffer, u32 bytes)
{
    OpenFile *f = file_of(file);
    if (!f)
        return -1;
    if ((f->flags & O_ACCMODE) == O_WRONLY)
        return fail(EBADF);
    // Limits reading to the file's size, because the last cluster usually extends beyond it. A
    // position past the end gives 0 bytes.
    u32 available = f->position < f->size ? f->size - f->position : 0;
    return transfer(*f, static_cast<u8 *>(buffer), bytes < available ? bytes : available, false);
}

int FatVolume::Write(int file, const void *buffer, u32 bytes)
{
    OpenFile *f = file_of(file);
    if (!f)
        return -1;
    if ((f->flags & O_ACCMODE) == O_RDONLY)
        return fail(EBADF);
    if (f->flags & O_APPEND)
        f->position = f->size;
    // The size field has 32 bits, so no write may end beyond 0xFFFFFFFF; the sum is taken in 64
    // bits so that it cannot wrap.
    if (static_cast<u64>(f->position) + bytes > 0xFFFFFFFFu)
        return fail(EFBIG);
    f->entry_changed = true;
    if (f->position > f->size) {   // the gap after a seek past the end reads as zeros
        static const u8 zeros[SECTOR_SIZE] = {};
        u32 end = f->position;
        f->position = f->size;
        while (f->position < end) {
            // With size 1000 and position 3000, three pieces of 512 zeros and one of 464 fill the
            // gap. The size grows with each piece, so after an error it covers just what was
            // written.
            u32 n = end - f->position < SECTOR_SIZE ? end - f->position : SECTOR_SIZE;
            int written = transfer(*f, const_cast<u8 *>(zeros), n, true);
            if (written > 0 && f->position > f->size)
                f->size = f->position;
            if (written != static_cast<int>(n))
                return -1;
        }
    }
    int written = transfer(*f, static_cast<u8 *>(const_cast<void *>(buffer)), bytes, true);
    if (f->position > f->size)
        f->size = f->position;
    return written;
}

long FatVolume::Seek(int file, long offset, int whence)
{
    OpenFile *f = file_of(file);
    if (!f)
        return -1;
    // An unknown whence gives -1, which the check below turns into EINVAL. A position past the end
    // is allowed; Write fills the gap later.
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : -1;
    long long position = base + offset;
    if (base < 0 || position < 0 || position > 0xFFFFFFFFll)
        return fail(EINVAL);
    f->position = static_cast<u32>(position);
    return static_cast<long>(position);
}

bool FatVolume::write_file_entry(OpenFile &f)
{
    // Changes the entry in its directory sector rather than a copy made at opening, so its name
    // and other fields stay as they are on the volume.
    u8 *e = slot_data(f.entry_directory, f.entry_slot, true);
    if (!e)
        return false;
    set_entry_cluster(e, f.first_cluster);
    wr32(e + 28, f.size);
    e[11] |= ATTR_ARCHIVE;
    stamp(e, false);
    f.entry_changed = false;
    return write_slot_now(f.entry_directory, f.entry_slot);
}

// Writing the entry writes the dirty data and FAT sectors before it; the flush then writes
// whatever else is left (the information sector among them)
int FatVolume::Sync(int file)
{
    OpenFile *f = file_of(file);
    if (!f)
        return -1;
    bool ok = !f->entry_changed || write_file_entry(*f);
    return ok && cache.Flush() ? 0 : fail(EIO);
}

int FatVolume::Close(int file)
{
    // The result is kept because the place in the table is given up even if the sync fails. For an
    // invalid number Sync has already set EBADF.
    int result = Sync(file);
    if (file_of(file))
        files[file].used = false;
    return result;
}

int FatVolume::FileStat(int file, struct stat *st)
{
    OpenFile *f = file_of(file);
    if (!f)
        return -1;
    const u8 *e = slot_data(f->entry_directory, f->entry_slot, false);
    if (!e)
        return -1;
    fill_stat(e, st);
    // The entry on the volume may be older than the open file, so the size comes from the table.
    st->st_size = static_cast<off_t>(f->size);
    return 0;
}

}  // namespace common
