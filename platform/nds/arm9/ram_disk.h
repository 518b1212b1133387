// The memory card "/rd" as a RAM disk: the packed image linked into the program, unpacked
// into a table of nodes at mount. Files can be read, written, grown, created, renamed and
// removed;
// everything lives in RAM and is gone at power-off.
#pragma once

#include <sys/stat.h>

#include "nds/types.h"

struct RamNode {
    const char *name;
    int parent;      // node of the directory holding it; the root is its own parent
    u8 *data;
    u32 size;
    u32 capacity;    // bytes available at data
    bool directory;
    bool used;
    bool heap_data;  // data was allocated after mount
    bool heap_name;
    u8 open_count;   // open file descriptors: an open file is neither removed nor replaced
};

const int RAM_DISK_ROOT = 0;
const int RAM_DISK_PATH_MAX = 256;

// Unpacks an image made by tools/rdpack (4-aligned, writable: files are changed in place);
// false if it is not one. The current directory becomes "/rd".
bool RamDiskMount(u8 *image);
RamNode &RamDiskNode(int node);
// Node of a path (absolute, or relative to the current directory); -1 with errno set.
int RamDiskFind(const char *path);
// New empty file or directory; -1 with errno set (EEXIST, ENOENT, ENOSPC, ENAMETOOLONG).
int RamDiskCreate(const char *path, bool directory);
// Room for at least bytes at the node's data; false (errno ENOSPC) if RAM is short.
bool RamDiskReserve(int node, u32 bytes);
// Removes a file that is not open or an empty directory; 0 or -1 with errno set (EBUSY when open).
int RamDiskRemove(const char *path);
// Moves or renames; a file replaces a file of the new name that is not open. 0 or -1 with errno set.
int RamDiskRename(const char *from, const char *to);
// Next child of a directory after node `after` (-1: the first); -1 at the end.
int RamDiskNextChild(int directory, int after);
// The current directory, always inside "/rd"
int RamDiskChdir(const char *path);
const char *RamDiskCwd();
// File status of a node
void RamDiskStat(int node, struct stat *st);
