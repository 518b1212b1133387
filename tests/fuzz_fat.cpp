// Fuzz target: the card's FAT file system on an in-memory volume.
//
// Input: one byte selects a freshly formatted FAT12, FAT16 or FAT32 volume; then a patch count
// and patches (16-bit sector, 16-bit offset, length, bytes) laid over it, which damage the boot
// sector, the FATs and the directories in any way; then a script of file system calls on a
// few paths. Besides what the sanitizers find, the target stops with an error when a call
// writes sector 0, or a reserved sector of the volume other than its information sector.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <map>

#include "common/fat_volume.h"

namespace {

const u32 SECTOR = common::SECTOR_SIZE;

// Assembled byte by byte, so it works at odd offsets such as 11 and on a host of any byte order:
// the bytes 00 02 give 0x0200, which is 512.
u16 rd16(const u8 *p) { return static_cast<u16>(p[0] | p[1] << 8); }
void wr16(u8 *p, u32 v) { p[0] = static_cast<u8>(v); p[1] = static_cast<u8>(v >> 8); }
// wr16 keeps only the low 16 bits of what it is given, so the unshifted v is enough for the lower
// half.
void wr32(u8 *p, u32 v) { wr16(p, v); wr16(p + 2, v >> 16); }

// What mkfs.fat writes for three small volumes
struct Format {
    // All but root_entries count sectors. It is 0 for FAT32, where the root directory is an
    // ordinary cluster chain.
    u32 total, reserved, fat_size, root_entries;
    u8 cluster_sectors, fat;
};
// The sizes matter because the cluster count decides the FAT type. 2880 - 1 - 2*9 - 14 root
// sectors leave 2847 clusters, below 4085: FAT12. The second has (32768 - 4 - 64 - 32) / 4 = 8167,
// below 65525: FAT16. The third has 69632 - 32 - 1082 = 68518: FAT32.
const Format FORMATS[] = {
    { .total = 2880, .reserved = 1, .fat_size = 9, .root_entries = 224, .cluster_sectors = 1, .fat = 12 },
    { .total = 32768, .reserved = 4, .fat_size = 32, .root_entries = 512, .cluster_sectors = 4, .fat = 16 },
    { .total = 69632, .reserved = 32, .fat_size = 541, .root_entries = 0, .cluster_sectors = 1, .fat = 32 },
};

// The formatted volume's sectors, with the patches and everything written laid over them
class VolumeDevice : public common::SectorDevice {
public:
    // Only a reference is kept, so the Format must outlive the device.
    explicit VolumeDevice(const Format &f) : format(f) {}

    bool ReadSectors(u32 sector, u32 count, void *buffer) override
    {
        // Subtracting instead of adding sector and count keeps a huge count from wrapping round
        // past the check.
        if (sector >= format.total || count > format.total - sector)
            return false;
        for (u32 i = 0; i < count; i++)
            read(sector + i, static_cast<u8 *>(buffer) + i * SECTOR);
        return true;
    }

    bool WriteSectors(u32 sector, u32 count, const void *buffer) override
    {
        if (sector >= format.total || count > format.total - sector)
            return false;
        for (u32 i = 0; i < count; i++) {
            check_write(sector + i);
            memcpy(changed[sector + i].data(), static_cast<const u8 *>(buffer) + i * SECTOR, SECTOR);
        }
        return true;
    }

    // Hands out the stored copy of a sector for editing, first made from its formatted content. It
    // bypasses check_write, so patches may damage even sector 0. A sector number beyond the
    // volume's end is stored too, but ReadSectors refuses to reach it.
    u8 *Patch(u32 sector)
    {
        auto found = changed.find(sector);
        if (found == changed.end()) {
            std::array<u8, SECTOR> &s = changed[sector];
            formatted(sector, s.data());
            return s.data();
        }
        return found->second.data();
    }

private:
    void read(u32 sector, u8 *out) const
    {
        auto found = changed.find(sector);
        if (found != changed.end())
            memcpy(out, found->second.data(), SECTOR);
        else
            formatted(sector, out);
    }

    // Computes a sector from the format alone, so that only changed sectors take memory. Whatever
    // is not filled in below stays zero: free clusters and empty directories.
    void formatted(u32 sector, u8 *out) const
    {
        memset(out, 0, SECTOR);
        const Format &f = format;
        if (sector == 0) {
            out[0] = 0xEB, out[1] = 0x3C, out[2] = 0x90;
            memcpy(out + 3, "mkfs.fat", 8);
            wr16(out + 11, SECTOR);
            out[13] = f.cluster_sectors;
            wr16(out + 14, f.reserved);
            out[16] = 2;
            wr16(out + 17, f.root_entries);
            // A total that does not fit 16 bits leaves the field at 19 zero and goes to the 32-bit
            // one at 32, as the 69632 sectors of the FAT32 volume do.
            if (f.total < 65536)
                wr16(out + 19, f.total);
            else
                wr32(out + 32, f.total);
            out[21] = 0xF8;
            if (f.fat == 32) {
                wr32(out + 36, f.fat_size);
                wr32(out + 44, 2);
                wr16(out + 48, 1);
                wr16(out + 50, 6);
            } else {
                wr16(out + 22, f.fat_size);
            }
            out[510] = 0x55, out[511] = 0xAA;
        } else if (f.fat == 32 && sector == 1) {
            wr32(out, 0x41615252);
            wr32(out + 484, 0x61417272);
            // All ones in the free count and the next free cluster mean that they are not known.
            wr32(out + 488, 0xFFFFFFFF);
            wr32(out + 492, 0xFFFFFFFF);
            wr32(out + 508, 0xAA550000);
        } else if (sector == f.reserved || sector == f.reserved + f.fat_size) {
            static const u8 first[3][12] = { { 0xF8, 0xFF, 0xFF },
                                             { 0xF8, 0xFF, 0xFF, 0xFF },
                                             { 0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F } };
            // 12, 16 and 32 divided by 16 give the rows 0, 1 and 2. The FAT32 row has a third
            // entry, which ends the chain of the root directory in cluster 2.
            memcpy(out, first[f.fat / 16], sizeof first[0]);
        }
    }

    // Sector 0 is never written; a volume there keeps its reserved sectors but the information
    // sector as they are
    void check_write(u32 sector)
    {
        // The boot sector is read back with its patches, so the limits are those that the damaged
        // volume itself states.
        u8 boot[SECTOR];
        read(0, boot);
        bool volume_at_0 = (boot[0] == 0xEB || boot[0] == 0xE9) && rd16(boot + 11) == SECTOR && boot[13] &&
                           !(boot[13] & (boot[13] - 1)) && rd16(boot + 14) >= 1 && boot[16] >= 1 && boot[16] <= 2 &&
                           (rd16(boot + 19) || rd16(boot + 32) || rd16(boot + 34));
        // On the unpatched FAT32 volume this covers sectors 2 to 31 and spares sector 1. On FAT16
        // the word at 48 is zero, so sectors 1 to 3 are all covered.
        bool reserved = volume_at_0 && sector < rd16(boot + 14) && sector != rd16(boot + 48);
        if (sector == 0 || reserved) {
            fprintf(stderr, "write of sector %u outside the volume's files\n", sector);
            abort();
        }
    }

    const Format &format;
    std::map<u32, std::array<u8, SECTOR>> changed;
};

class Input {
public:
    Input(const u8 *d, size_t n) : data(d), size(n) {}
    bool empty() const { return pos >= size; }
    // Past the end of the input every byte reads as 0, so a short input still gives a complete
    // run.
    u8 byte() { return pos < size ? data[pos++] : 0; }
    u32 word() { return byte() | byte() << 8; }

private:
    const u8 *data;
    size_t size, pos = 0;
};

const char *const PATHS[] = { "/a",   "/Tevro.fpr", "/tevro",          "/tevro/A game with a long name.d64",
                              "/b.prg", "/tevro/64prgs", "/tevro/64prgs/c", "/tevro/..",
                              "/.",   "/A LONG NAME WITH UPPER CASE.PRG", "/bad:name", "/tevro/64prgs/x.fss" };
const int NPATHS = sizeof PATHS / sizeof PATHS[0];
const int FLAGS[] = { O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT, O_WRONLY | O_APPEND | O_CREAT,
                      O_WRONLY | O_CREAT | O_EXCL };

void run_script(common::FatVolume &volume, Input &in)
{
    static u8 buffer[20000];
    int files[4] = { -1, -1, -1, -1 };
    for (int step = 0; step < 64 && !in.empty(); step++) {
        u8 op = in.byte();
        // One byte gives both slot and operation: 66 is slot 1 (66 >> 6) and operation 0 (66 %
        // 11), an open.
        int &file = files[op >> 6];
        const char *path = PATHS[in.byte() % NPATHS];
        switch (op % 11) {
        case 0:
            // The slot's old file is closed first, or its handle would be lost.
            if (file >= 0)
                volume.Close(file);
            file = volume.Open(path, FLAGS[in.byte() % 6]);
            break;
        case 1: {
            u32 n = in.word() % sizeof buffer;
            memset(buffer, op, n);
            // An empty slot passes -1 on, so calls without an open file are exercised too.
            volume.Write(file, buffer, n);
            break;
        }
        case 2:
            volume.Read(file, buffer, in.word() % sizeof buffer);
            break;
        case 3:
            // Offsets run from -1000 to 65535 * 255 - 1000, so seeks go before the start and far
            // past the end.
            volume.Seek(file, static_cast<long>(in.word() * in.byte()) - 1000, in.byte() % 3);
            break;
        case 4:
            volume.Close(file);
            file = -1;
            break;
        case 5:
            volume.Sync(file);
            break;
        case 6:
            volume.Remove(path);
            break;
        case 7:
            volume.Rename(path, PATHS[in.byte() % NPATHS]);
            break;
        case 8:
            volume.MakeDirectory(path);
            break;
        case 9: {
            common::FatDirectory dir;
            char name[256];
            struct stat st;
            // The limit ends the listing of a damaged directory that never reports its end.
            if (volume.OpenDirectory(path, &dir) == 0)
                for (int n = 0; n < 70000 && volume.NextEntry(&dir, name, &st) == 0; n++)
                    ;
            break;
        }
        default: {
            struct stat st;
            volume.Stat(path, &st);
            volume.FileStat(file, &st);
            volume.Flush();
            break;
        }
        }
    }
    for (int file : files)
        volume.Close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    Input in(data, size);
    VolumeDevice device(FORMATS[in.byte() % 3]);
    // Patches go in before Mount, so that mounting already meets the damage.
    for (int patches = in.byte() % 16; patches > 0; patches--) {
        u32 sector = in.word(), offset = in.word() % SECTOR, length = in.byte() % 16;
        u8 *s = device.Patch(sector);
        // A patch stops at the sector's end and takes no more input: at offset 510 with length 15
        // it uses two bytes, and the next patch or the script starts right behind them.
        for (u32 i = 0; i < length && offset + i < SECTOR; i++)
            s[offset + i] = in.byte();
    }
    common::FatVolume volume;
    // A volume too damaged to mount is a normal outcome and ends the run.
    if (volume.Mount(&device))
        run_script(volume, in);
    return 0;
}
