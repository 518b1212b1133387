// The RAM disk's node table, path resolution and the changes to it (create, grow, rename,
// remove).
// Paths resolve against the current directory; "." and ".." are understood and no path
// leaves "/rd".
#include "ram_disk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "card_paths.h"

// Keeps the tree in a flat table, where a node's index is its identity and the parent links are
// the only structure, so children are found by scanning. RamDiskMount fills the table from the
// image; walk then splits a path into a directory node and a last name, on which lookup, creation
// and renaming build. Names and data start as pointers into the image and move to the heap when
// replaced or outgrown. heap_name and heap_data record this, so that only heap blocks are freed.
static const u32 IMAGE_MAGIC = 0x44525654;   // "TVRD"
static const int NODES = 256;

static RamNode nodes[NODES];
static char cwd[RAM_DISK_PATH_MAX] = "/rd";

static u32 word_at(const u8 *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

// Frees what a node holds on the heap
static void release(RamNode &n)
{
    if (n.heap_data)
        free(n.data);
    if (n.heap_name)
        free(const_cast<char *>(n.name));
}

bool RamDiskMount(u8 *image)
{
    u32 count = word_at(image + 4);
    // Checked before the table is touched, so a rejected image leaves the present tree and current
    // directory as they were.
    if (word_at(image) != IMAGE_MAGIC || count == 0 || count > NODES)
        return false;
    // Clears the whole table, not just the first count entries, so nodes of an earlier mount do
    // not survive and their heap blocks are returned.
    for (RamNode &n : nodes) {
        release(n);
        n = RamNode{};
    }
    strcpy(cwd, "/rd");
    for (u32 i = 0; i < count; i++) {
        // An 8-byte header precedes entries of five words: name offset, parent, data offset, size
        // and flags. Entry 2 starts at byte 48; the offsets count from the start of the image.
        const u8 *entry = image + 8 + 20 * i;
        RamNode &n = nodes[i];
        n.name = reinterpret_cast<const char *>(image + word_at(entry));
        n.parent = static_cast<int>(word_at(entry + 4));
        n.data = image + word_at(entry + 8);
        // With no spare capacity, growing a file past its packed size moves it to the heap instead
        // of running over what follows it in the image.
        n.size = n.capacity = word_at(entry + 12);
        n.directory = word_at(entry + 16) & 1;
        n.used = true;
    }
    return true;
}

RamNode &RamDiskNode(int node) { return nodes[node]; }

static int child_named(int directory, const char *name, size_t length)
{
    // Starts at 1 because the root is its own parent and would otherwise turn up as its own child.
    for (int i = 1; i < NODES; i++) {
        const RamNode &n = nodes[i];
        // name need not end at length, so the terminator is tested in the node's name: looking for
        // "ab" matches two characters of "abc" but fails at the third.
        if (n.used && n.parent == directory && strncmp(n.name, name, length) == 0 && n.name[length] == 0)
            return i;
    }
    return -1;
}

static char *copy_name(const char *name)
{
    char *copy = static_cast<char *>(malloc(strlen(name) + 1));
    if (copy)
        strcpy(copy, name);
    return copy;
}

// Walks a path to its last component: returns the directory holding it and copies the component
// to leaf (empty when the path names that directory itself). An absolute path starts with the
// root's own name "rd"; ".." at the root stays there.
static int walk(const char *path, char *leaf)
{
    char full[2 * CARD_PATH_MAX + 1];
    if (!join_path(full, cwd, path))
        return -1;

    int directory = -1;   // above the root
    leaf[0] = 0;
    size_t length;
    for (char *p = next_component(full, &length); p; p = next_component(p + length, &length)) {
        // A component waits in leaf and is entered only when another follows, so the last one need
        // not exist. For "/rd/a/b", "a" moves directory to the root, "b" moves it to the node of
        // "a", and leaf ends as "b".
        if (leaf[0]) {
            int next = directory < 0 ? (strcmp(leaf, "rd") == 0 ? RAM_DISK_ROOT : -1)
                                     : child_named(directory, leaf, strlen(leaf));
            if (next < 0 || !nodes[next].directory) {
                errno = next < 0 ? ENOENT : ENOTDIR;
                return -1;
            }
            directory = next;
            leaf[0] = 0;
        }
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            // The component before ".." has just been entered, so it must exist and be a
            // directory, and its parent is the place to return to.
            if (directory > RAM_DISK_ROOT)
                directory = nodes[directory].parent;
        } else if (!(length == 1 && p[0] == '.')) {
            memcpy(leaf, p, length);
            leaf[length] = 0;
        }
    }
    // No second component came to enter the root: "/rd" still has "rd" waiting and becomes the
    // root with an empty leaf, while "/" has nothing and fails.
    if (directory < 0) {
        if (strcmp(leaf, "rd") != 0) {
            errno = ENOENT;
            return -1;
        }
        leaf[0] = 0;
        return RAM_DISK_ROOT;
    }
    return directory;
}

int RamDiskFind(const char *path)
{
    char leaf[RAM_DISK_PATH_MAX];
    int directory = walk(path, leaf);
    if (directory < 0 || leaf[0] == 0)
        return directory;
    int node = child_named(directory, leaf, strlen(leaf));
    if (node < 0)
        errno = ENOENT;
    return node;
}

int RamDiskCreate(const char *path, bool directory)
{
    char leaf[RAM_DISK_PATH_MAX];
    int parent = walk(path, leaf);
    if (parent < 0)
        return -1;
    // An empty leaf means the path names a directory already there, as "/rd" or "/rd/a/.." do.
    if (leaf[0] == 0 || child_named(parent, leaf, strlen(leaf)) >= 0) {
        errno = EEXIST;
        return -1;
    }
    for (int i = 1; i < NODES; i++) {
        RamNode &n = nodes[i];
        if (n.used)
            continue;
        // leaf is on the stack, so the node needs its own copy. Failure here ends in the same
        // ENOSPC as a full table.
        char *name = copy_name(leaf);
        if (!name)
            break;
        // No data is allocated yet; capacity 0 makes the first write of any bytes go through
        // RamDiskReserve's allocation.
        n = RamNode{ name, parent, nullptr, 0, 0, directory, true, false, true, 0 };
        return i;
    }
    errno = ENOSPC;
    return -1;
}

bool RamDiskReserve(int node, u32 bytes)
{
    RamNode &n = nodes[node];
    if (bytes <= n.capacity)
        return true;
    // At least doubles, so that small appends do not copy the file each time: from 100 bytes, a
    // request for 101 gives 200 and one for 500 gives 500.
    u32 capacity = bytes < 2 * n.capacity ? 2 * n.capacity : bytes;
    // A new block rather than realloc, since the old data may lie in the image. If this fails, the
    // node is unchanged.
    u8 *data = static_cast<u8 *>(malloc(capacity));
    if (!data) {
        errno = ENOSPC;
        return false;
    }
    if (n.size)
        memcpy(data, n.data, n.size);
    if (n.heap_data)
        free(n.data);
    n.data = data;
    n.capacity = capacity;
    n.heap_data = true;
    return true;
}

int RamDiskRemove(const char *path)
{
    int node = RamDiskFind(path);
    if (node < 0)
        return -1;
    if (node == RAM_DISK_ROOT || nodes[node].open_count) {
        errno = EBUSY;
        return -1;
    }
    if (nodes[node].directory && RamDiskNextChild(node, -1) >= 0) {
        errno = ENOTEMPTY;
        return -1;
    }
    release(nodes[node]);
    nodes[node] = RamNode{};
    return 0;
}

int RamDiskRename(const char *from, const char *to)
{
    int node = RamDiskFind(from);
    if (node < 0)
        return -1;
    char leaf[RAM_DISK_PATH_MAX];
    int parent = walk(to, leaf);
    if (parent < 0)
        return -1;
    // With an empty leaf the target is the directory itself, which the check below refuses to
    // replace.
    int existing = leaf[0] ? child_named(parent, leaf, strlen(leaf)) : parent;
    // Renaming to itself must succeed here, before the code that releases an existing target.
    if (existing == node)
        return 0;
    // A file replaces a file; nothing replaces a directory or the root
    if (node == RAM_DISK_ROOT || (existing >= 0 && (nodes[existing].directory || nodes[node].directory))) {
        errno = EEXIST;
        return -1;
    }
    if (existing >= 0 && nodes[existing].open_count) {
        errno = EBUSY;
        return -1;
    }
    // Climbs from the new parent to the root. Meeting node means a directory would move into
    // itself, as "/rd/a" to "/rd/a/b", and be cut off from the root.
    for (int up = parent; up != RAM_DISK_ROOT; up = nodes[up].parent) {
        if (up == node) {
            errno = EINVAL;
            return -1;
        }
    }
    // Allocated before anything changes, so running out of memory leaves both source and target
    // intact.
    char *name = copy_name(leaf);
    if (!name) {
        errno = ENOSPC;
        return -1;
    }
    if (existing >= 0) {
        release(nodes[existing]);
        nodes[existing] = RamNode{};
    }
    // The node keeps its index, so descriptors open on the file stay valid.
    RamNode &n = nodes[node];
    if (n.heap_name)
        free(const_cast<char *>(n.name));
    n.name = name;
    n.heap_name = true;
    n.parent = parent;
    return 0;
}

int RamDiskNextChild(int directory, int after)
{
    for (int i = after < 1 ? 1 : after + 1; i < NODES; i++) {
        if (nodes[i].used && nodes[i].parent == directory)
            return i;
    }
    return -1;
}

int RamDiskChdir(const char *path)
{
    int node = RamDiskFind(path);
    if (node < 0)
        return -1;
    if (!nodes[node].directory) {
        errno = ENOTDIR;
        return -1;
    }
    // The path of a node, built from the root down
    char built[RAM_DISK_PATH_MAX] = "";
    // Climbing yields the names last to first, so each is put in front: "/b", then "/a/b". cwd is
    // written only after the whole path fits.
    for (int up = node; up != RAM_DISK_ROOT; up = nodes[up].parent) {
        size_t length = strlen(nodes[up].name);
        // The 4 covers "/rd" and the terminator.
        if (length + 1 + strlen(built) + 4 >= RAM_DISK_PATH_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        memmove(built + length + 1, built, strlen(built) + 1);
        built[0] = '/';
        memcpy(built + 1, nodes[up].name, length);
    }
    strcpy(cwd, "/rd");
    strcat(cwd, built);
    return 0;
}

const char *RamDiskCwd() { return cwd; }

void RamDiskStat(int node, struct stat *st)
{
    const RamNode &n = RamDiskNode(node);
    memset(st, 0, sizeof *st);
    // Offset by one so that the root's inode number is not 0.
    st->st_ino = node + 1;
    st->st_mode = n.directory ? S_IFDIR | 0755 : S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = n.size;
    st->st_blksize = 512;
    st->st_blocks = (n.size + 511) / 512;
}
