// The C library's system calls on the console: files on the card's volume when one is
// mounted, else on the RAM disk (and fatCommit, which puts an open file on the card); stdout and
// stderr to the text console, unbuffered; the heap between .bss and the program's stack, the
// time from the ARM7's clock, and no processes.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/times.h>

#include <fat.h>
#include <nds.h>

#include "card.h"
#include "common/fat_clock.h"
#include "ram_disk.h"
#include "text_output.h"

// Sorts descriptors by number: 0 to 2 are the console, 3 to 18 index files, the RAM disk's open
// table, and those from 19 are the card volume's handles shifted by CARD_FILE. Calls that take a
// path choose by CardMounted() instead. An entry holds only its own position and flags, while size
// and data stay in the node, so two descriptors on one file see each other's writes. _open and
// _close keep the node's open_count in step with the table.
struct OpenFile {
    int node;   // 0: free (the root directory is never open as a file)
    u32 position;
    int flags;
};

static const int FIRST_FILE = 3;
static const int OPEN_FILES = 16;
static OpenFile files[OPEN_FILES] = {};
// Files on the card's volume follow the RAM disk's numbers
static const int CARD_FILE = FIRST_FILE + OPEN_FILES;

static int card_file(int fd)
{
    // Descriptor 20 gives handle 1. The -1 sets no errno, so callers can use this as a plain test
    // before trying file_of.
    return fd >= CARD_FILE && fd < CARD_FILE + common::FatVolume::OPEN_FILES ? fd - CARD_FILE : -1;
}

// Console output appears as it is written: the file browser draws its rows with cursor
// sequences and no line ends, and waits on a message it has just printed
__attribute__((constructor)) static void unbuffered_console_output()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
}

static OpenFile *file_of(int fd)
{
    if (fd < FIRST_FILE || fd >= FIRST_FILE + OPEN_FILES || files[fd - FIRST_FILE].node <= 0) {
        errno = EBADF;
        return nullptr;
    }
    return &files[fd - FIRST_FILE];
}

int fatCommit(FILE *file)
{
    if (fflush(file) != 0)
        return EOF;
    int fd = __sfileno(file);   // fileno, which strict C++ hides
    return card_file(fd) >= 0 && TheCardVolume.Sync(card_file(fd)) < 0 ? EOF : 0;
}

extern "C" {

int _open(const char *path, int flags, int)
{
    if (CardMounted()) {
        int file = CardOpen(path, flags);
        return file < 0 ? -1 : CARD_FILE + file;
    }
    int slot = 0;
    // The slot is found before the path is looked at, so a full table cannot leave a file created
    // or truncated by a failed open.
    while (slot < OPEN_FILES && files[slot].node > 0)
        slot++;
    if (slot == OPEN_FILES) {
        errno = EMFILE;
        return -1;
    }
    int node = RamDiskFind(path);
    if (node >= 0 && (flags & O_CREAT) && (flags & O_EXCL)) {
        errno = EEXIST;
        return -1;
    }
    // ENOENT also covers a missing directory on the way; RamDiskCreate then walks the path again
    // and fails with the same error.
    if (node < 0 && errno == ENOENT && (flags & O_CREAT))
        node = RamDiskCreate(path, false);
    if (node < 0)
        return -1;
    RamNode &n = RamDiskNode(node);
    if (n.directory) {
        errno = EISDIR;
        return -1;
    }
    // Only the size drops. The buffer and its capacity stay for the writes to come.
    if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY)
        n.size = 0;
    // Holds off RamDiskRemove, and RamDiskRename onto this file, until _close takes the count
    // back.
    n.open_count++;
    files[slot] = OpenFile{ node, 0, flags };
    return FIRST_FILE + slot;
}

int _close(int fd)
{
    if (card_file(fd) >= 0)
        return TheCardVolume.Close(card_file(fd));
    OpenFile *f = file_of(fd);
    if (!f)
        return -1;
    RamDiskNode(f->node).open_count--;
    f->node = 0;
    return 0;
}

int _read(int fd, char *buffer, int bytes)
{
    if (card_file(fd) >= 0)
        return TheCardVolume.Read(card_file(fd), buffer, static_cast<u32>(bytes));
    OpenFile *f = file_of(fd);
    // Standard input has no entry in the table and reads as end of file.
    if (!f)
        return fd == 0 ? 0 : -1;
    if ((f->flags & O_ACCMODE) == O_WRONLY) {
        errno = EBADF;
        return -1;
    }
    const RamNode &n = RamDiskNode(f->node);
    // _lseek may have put the position past the end, where the plain subtraction would wrap. With
    // size 10 and position 7, a request for 8 bytes gets 3.
    u32 available = f->position < n.size ? n.size - f->position : 0;
    u32 count = static_cast<u32>(bytes) < available ? static_cast<u32>(bytes) : available;
    memcpy(buffer, n.data + f->position, count);
    f->position += count;
    return static_cast<int>(count);
}

int _write(int fd, const char *buffer, int bytes)
{
    if (fd == 1 || fd == 2) {
        TextOutput(buffer, static_cast<u32>(bytes));
        return bytes;
    }
    if (card_file(fd) >= 0)
        return TheCardVolume.Write(card_file(fd), buffer, static_cast<u32>(bytes));
    OpenFile *f = file_of(fd);
    if (!f)
        return -1;
    if ((f->flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    RamNode &n = RamDiskNode(f->node);
    // Moved at every write, not just at open, because another descriptor may have grown the file
    // meanwhile.
    if (f->flags & O_APPEND)
        f->position = n.size;
    u32 end = f->position + static_cast<u32>(bytes);
    // This may replace the node's data block, so n.data is used only after it. The reference n
    // stays good, as the node table does not move.
    if (!RamDiskReserve(f->node, end))
        return -1;
    // Fills the gap left by a seek past the end: with size 10 and position 15, bytes 10 to 14
    // become zero. Otherwise old contents of the buffer would show there.
    if (f->position > n.size)
        memset(n.data + n.size, 0, f->position - n.size);
    memcpy(n.data + f->position, buffer, static_cast<u32>(bytes));
    f->position = end;
    // Overwriting inside the file leaves its size alone.
    if (end > n.size)
        n.size = end;
    return bytes;
}

int _lseek(int fd, int offset, int whence)
{
    if (card_file(fd) >= 0)
        return static_cast<int>(TheCardVolume.Seek(card_file(fd), offset, whence));
    OpenFile *f = file_of(fd);
    if (!f)
        return -1;
    // An unknown whence also takes the size here, but is refused below before the position
    // changes.
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : RamDiskNode(f->node).size;
    long position = base + offset;
    if (position < 0 || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)) {
        errno = EINVAL;
        return -1;
    }
    f->position = static_cast<u32>(position);
    return static_cast<int>(position);
}

int _fstat(int fd, struct stat *st)
{
    if (fd >= 0 && fd < FIRST_FILE) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFCHR;
        return 0;
    }
    if (card_file(fd) >= 0)
        return TheCardVolume.FileStat(card_file(fd), st);
    OpenFile *f = file_of(fd);
    if (!f)
        return -1;
    RamDiskStat(f->node, st);
    return 0;
}

int _stat(const char *path, struct stat *st)
{
    if (CardMounted())
        return CardStat(path, st);
    int node = RamDiskFind(path);
    if (node < 0)
        return -1;
    RamDiskStat(node, st);
    return 0;
}

int _isatty(int fd) { return fd >= 0 && fd < FIRST_FILE; }

int _unlink(const char *path) { return CardMounted() ? CardRemove(path) : RamDiskRemove(path); }

// In place of the C library's, which links and unlinks
int rename(const char *from, const char *to) { return CardMounted() ? CardRename(from, to) : RamDiskRename(from, to); }


extern char __heap_start[], __heap_end[];
static char *heap_top = __heap_start;

void *_sbrk(int increment)
{
    // Growth is compared with the room left instead of moving the pointer first. A negative
    // increment gives memory back, down to __heap_start at the lowest.
    if (increment > __heap_end - heap_top || heap_top + increment < __heap_start) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    // The old top is the start of the block just granted; an increment of 0 simply reports the
    // current top.
    char *old = heap_top;
    heap_top += increment;
    return old;
}

void _exit(int)
{
    // The instruction halts the core until an interrupt, and the loop halts it again after each
    // one, since there is nothing to return to.
    for (;;)
        asm volatile("mcr p15, 0, %0, c7, c0, 4" ::"r"(0));
}

int _kill(int, int)
{
    errno = EINVAL;
    return -1;
}

int _getpid(void) { return 1; }

// The program never ends, so the destructors of statics registered under this handle never run
void *__dso_handle = &__dso_handle;

// The clock the ARM7 publishes once a second, read again if it changed while being copied;
// 1970 until the first reading, which time() turns into the DOS epoch of undated files
int _gettimeofday(struct timeval *tv, void *)
{
    u8 reading[7], again[7];
    int tries = 0;
    do {
        for (int i = 0; i < 7; i++)
            reading[i] = IPC->time[i];
        for (int i = 0; i < 7; i++)
            again[i] = IPC->time[i];
    } while (memcmp(reading, again, sizeof reading) != 0 && ++tries < 3);
    time_t seconds = 0;
    common::FatClockSeconds(reading, &seconds);
    tv->tv_sec = seconds;
    tv->tv_usec = 0;
    return 0;
}

clock_t _times(struct tms *) { return static_cast<clock_t>(-1); }

}  // extern "C"
