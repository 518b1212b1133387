// A FAT12/16/32 volume over a sector device: long names, directories, files opened by
// number, and writes ordered so that power lost between two sector writes leaves at worst
// unreachable clusters: file data first, then the FAT (both copies), then the directory
// entry. Paths are absolute from the volume's root ("/tevro/64prgs/x.d64").
#pragma once

#include <sys/stat.h>

#include "common/fat_names.h"
#include "common/sector_cache.h"

namespace common {

enum FatType { FAT12 = 12, FAT16 = 16, FAT32 = 32 };

// A directory entry as found: where its slots are and its short entry
struct FatEntry {
    bool root;              // the volume's root, which has no entry
    u32 directory;          // first cluster of the directory holding it (0: the root)
    u32 first_slot;         // its first long-name slot, or the short entry
    u32 slot;               // the short entry
    u8 raw[32];
    char name[3 * FAT_NAME_MAX + 1];
};

struct FatDirectory {
    u32 cluster;            // 0: the root
    u32 slot;               // next slot to read
    int dots;               // "." and ".." still to list for the root, which has none on disk
};

class FatVolume {
public:
    static const int OPEN_FILES = 8;

    // Finds the volume at sector 0 or in the first FAT partition of a partition table.
    bool Mount(SectorDevice *device);
    bool Mounted() const { return device != nullptr; }
    FatType Type() const { return type; }
    u32 ClusterBytes() const { return cluster_sectors * SECTOR_SIZE; }
    // Writes everything changed; false if the card failed.
    bool Flush();

    // The calls below return -1 with errno set on failure. flags are open(2)'s.
    int Open(const char *path, int flags);
    int Read(int file, void *buffer, u32 bytes);
    int Write(int file, const void *buffer, u32 bytes);
    long Seek(int file, long offset, int whence);
    // Puts the open file on the card as it is now, in the power-loss order: its data, the FAT
    // (every copy), then its directory entry; the file stays open.
    int Sync(int file);
    int Close(int file);
    int FileStat(int file, struct stat *st);
    int Stat(const char *path, struct stat *st);
    // Files and empty directories
    int Remove(const char *path);
    // Replaces an existing file `to`; a directory keeps its parent directory.
    int Rename(const char *from, const char *to);
    int MakeDirectory(const char *path);
    int OpenDirectory(const char *path, FatDirectory *dir);
    // Next entry and its status; -1 at the end (errno unchanged) or on error.
    int NextEntry(FatDirectory *dir, char *name, struct stat *st);

private:
    struct OpenFile {
        bool used;
        bool entry_changed;
        int flags;
        u32 first_cluster;
        u32 size;
        u32 position;
        u32 cluster;        // the cluster_index-th cluster of the file, 0 if not yet found
        u32 cluster_index;
        u32 entry_directory;
        u32 entry_slot;
    };

    // FAT table
    u32 fat_get(u32 cluster);
    bool fat_set(u32 cluster, u32 value);
    bool end_of_chain(u32 value) const;
    u32 chain_next(u32 cluster);
    bool whole_chain(u32 first);
    bool valid_cluster(u32 cluster) const { return cluster >= 2 && cluster < cluster_count + 2; }
    u32 allocate_cluster(u32 previous, bool zero);
    bool free_chain(u32 cluster);
    u32 cluster_sector(u32 cluster) const { return data_start + (cluster - 2) * cluster_sectors; }
    bool forget_free_count();

    // Directories
    u32 directory_start(u32 directory) const { return directory == 0 && type == FAT32 ? root_cluster : directory; }
    u32 entry_cluster(const u8 *raw) const;
    void set_entry_cluster(u8 *raw, u32 cluster) const;
    bool write_slot_now(u32 directory, u32 slot);
    bool slot_sector(u32 directory, u32 slot, bool extend, u32 *sector);
    u8 *slot_data(u32 directory, u32 slot, bool change, bool extend = false);
    bool read_entry(u32 directory, u32 *slot, FatEntry *entry);
    int find(u32 directory, const char *name, int length, FatEntry *entry);
    int resolve(const char *path, FatEntry *entry, u32 *parent, const char **last);
    bool short_name_taken(u32 directory, const u8 name[11]);
    int add_entry(u32 directory, const char *name, int length, const u8 *model, FatEntry *added);
    int delete_entry(const FatEntry &entry);
    int write_short_entry(u32 directory, u32 slot, const u8 *raw);
    int create(u32 parent, const char *name, u8 attributes, u32 first_cluster, FatEntry *added);
    bool entry_in_use(const FatEntry &entry) const;
    void move_open_files(const FatEntry &from, const FatEntry &to);
    void fill_stat(const u8 *raw, struct stat *st) const;

    // Files
    OpenFile *file_of(int file);
    bool seek_cluster(OpenFile &f, u32 index, bool extend);
    int transfer(OpenFile &f, u8 *buffer, u32 bytes, bool writing);
    bool write_file_entry(OpenFile &f);

    SectorDevice *device = nullptr;
    SectorCache cache;
    FatType type{};
    u32 volume_start = 0;
    u32 cluster_sectors = 0;
    u32 fat_start = 0, fat_sectors = 0, fat_copies = 0;
    u32 root_start = 0, root_entries = 0;   // the fixed root of FAT12/16
    u32 root_cluster = 0;                   // FAT32
    u32 data_start = 0, cluster_count = 0;
    u32 fsinfo_sector = 0;
    bool free_count_forgotten = false;
    u32 next_free = 0;
    OpenFile files[OPEN_FILES] = {};
};

}  // namespace common
