// The card's directory calls: mounting the cart's card, or else the RAM disk, and on either
// listing (on the RAM disk ".", ".." and then the names in byte order, as on the simulated
// console; on the card in the volume's order), chdir, getcwd and mkdir.
#include <errno.h>
#include <fat.h>
#include <stdlib.h>
#include <string.h>

#include "card.h"
#include "ram_disk.h"

// Backs the directory calls with either the card volume or the RAM disk. fatInitDefault settles
// which one by whether CardMount succeeds, so it has to run before the others. diropen allocates
// an iterator, dirnext advances it and dirclose frees it. On the RAM disk the iterator remembers
// the last name rather than a node, and dirnext searches the children afresh for the next greater
// name.
struct DIR_ITER {
    bool on_card;
    common::FatDirectory card;
    int directory;
    int dots;                       // "." and ".." still to list
    char last[RAM_DISK_PATH_MAX];   // name listed last
};

extern "C" u8 ramDiskImage[];

// The start-up lines naming the card head the text console (text_output.h): two rows of 32
// columns, clear of the file browser's cursor in the first two columns
static const char STARTUP_LINES[] = "  Memory card: %.17s\n  /rd is %s\n";

bool fatInitDefault(void)
{
    if (CardMount()) {
        printf(STARTUP_LINES, CardDriverName(), CardFolder());
        return true;
    }
    if (!RamDiskMount(ramDiskImage)) {
        errno = ENODEV;
        return false;
    }
    printf(STARTUP_LINES, "none", "the RAM disk");
    return true;
}

DIR_ITER *diropen(const char *path)
{
    common::FatDirectory card;
    int node = 0;
    // node is assigned only on the RAM disk; with a card it stays 0 and the position lives in
    // card.
    if (CardMounted() ? CardOpenDirectory(path, &card) < 0 : (node = RamDiskFind(path)) < 0)
        return nullptr;
    if (!CardMounted() && !RamDiskNode(node).directory) {
        errno = ENOTDIR;
        return nullptr;
    }
    DIR_ITER *dir = static_cast<DIR_ITER *>(malloc(sizeof(DIR_ITER)));
    if (!dir) {
        errno = ENOMEM;
        return nullptr;
    }
    dir->on_card = CardMounted();
    dir->card = card;
    dir->directory = node;
    // Counts down: 2 gives ".", 1 gives "..", 0 goes on to the names.
    dir->dots = 2;
    // The empty string sorts before any real name, so the first search can accept every child.
    dir->last[0] = 0;
    return dir;
}

int dirnext(DIR_ITER *dir, char *filename, struct stat *st)
{
    if (!dir || !filename)
        return -1;
    if (dir->on_card)
        return TheCardVolume.NextEntry(&dir->card, filename, st);
    if (dir->dots > 0) {
        int node = dir->dots == 2 ? dir->directory : RamDiskNode(dir->directory).parent;
        strcpy(filename, dir->dots == 2 ? "." : "..");
        dir->dots--;
        if (st)
            RamDiskStat(node, st);
        return 0;
    }
    int next = -1;
    // Picks the smallest name greater than last. With children "c", "a", "b" and last "a", "c" is
    // taken first and then "b" replaces it.
    for (int node = RamDiskNextChild(dir->directory, -1); node >= 0; node = RamDiskNextChild(dir->directory, node)) {
        const char *name = RamDiskNode(node).name;
        if (strcmp(name, dir->last) > 0 && (next < 0 || strcmp(name, RamDiskNode(next).name) < 0))
            next = node;
    }
    if (next < 0)
        return -1;
    // The iterator keeps its own copy, so removing or renaming that node between calls does not
    // upset the search.
    strncpy(dir->last, RamDiskNode(next).name, RAM_DISK_PATH_MAX - 1);
    dir->last[RAM_DISK_PATH_MAX - 1] = 0;
    // strncpy pads with zeros, so filename needs room for 256 bytes however short the name is.
    strncpy(filename, dir->last, 255);
    filename[255] = 0;
    if (st)
        RamDiskStat(next, st);
    return 0;
}

int dirclose(DIR_ITER *dir)
{
    if (!dir)
        return -1;
    free(dir);
    return 0;
}

extern "C" int chdir(const char *path)
{
    return CardMounted() ? CardChdir(path) : RamDiskChdir(path);
}

extern "C" char *getcwd(char *buffer, size_t size)
{
    const char *cwd = CardMounted() ? CardCwd() : RamDiskCwd();
    // size has to cover the terminator too: "/rd" needs 4 bytes.
    if (!buffer || strlen(cwd) >= size) {
        errno = ERANGE;
        return nullptr;
    }
    strcpy(buffer, cwd);
    return buffer;
}

extern "C" int mkdir(const char *path, mode_t)
{
    if (CardMounted())
        return CardMakeDirectory(path);
    // Creation returns a node index, which is reduced to the 0 that mkdir reports.
    return RamDiskCreate(path, true) < 0 ? -1 : 0;
}
