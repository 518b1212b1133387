// The memory card on the cart's card: mounting through the driver area, and program paths
// ("/rd/...", or relative to the current directory) turned into paths of the volume.
#include "card.h"

#include <errno.h>
#include <string.h>

#include "card_paths.h"
#include "dldi.h"

common::FatVolume TheCardVolume;

// Volume paths: the folder and a card path
static const size_t PATH_BYTES = CARD_PATH_MAX + 8;
static DldiCard card;
static bool mounted = false;
static char folder[8] = "";            // the volume path of "/rd": "/tevro", or "" for the root
static char cwd[PATH_BYTES] = "/rd";

bool CardMount()
{
    mounted = false;
    if (!card.Start() || !TheCardVolume.Mount(&card))
        return false;
    struct stat st;
    strcpy(folder, TheCardVolume.Stat("/tevro", &st) == 0 && S_ISDIR(st.st_mode) ? "/tevro" : "");
    strcpy(cwd, "/rd");
    mounted = true;
    return true;
}

bool CardMounted() { return mounted; }

const char *CardFolder() { return folder[0] ? "tevro/" : "the card's root"; }

const char *CardDriverName() { return card.Name(); }

// "/rd" and what follows, normalised, from a program path
static bool card_path(const char *path, char *out)
{
    char full[2 * CARD_PATH_MAX + 1];
    if (!join_path(full, cwd, path))
        return false;
    strcpy(out, "/rd");
    size_t length = 3, n;
    char *p = next_component(full, &n);
    if (!p || n != 2 || strncmp(p, "rd", 2) != 0) {
        errno = ENOENT;
        return false;
    }
    while ((p = next_component(p + n, &n))) {
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (length > 3 && out[--length] != '/')
                ;
            out[length] = 0;
        } else if (!(n == 1 && p[0] == '.')) {
            if (length + 1 + n >= CARD_PATH_MAX) {
                errno = ENAMETOOLONG;
                return false;
            }
            out[length++] = '/';
            memcpy(out + length, p, n);
            length += n;
            out[length] = 0;
        }
    }
    return true;
}

// The volume's path of a program path
static bool volume_path(const char *path, char *out)
{
    char normal[PATH_BYTES];
    if (!card_path(path, normal))
        return false;
    strcpy(out, folder);
    strcat(out, normal[3] ? normal + 3 : folder[0] ? "" : "/");
    return true;
}

int CardOpen(const char *path, int flags)
{
    char p[PATH_BYTES];
    return volume_path(path, p) ? TheCardVolume.Open(p, flags) : -1;
}

int CardStat(const char *path, struct stat *st)
{
    char p[PATH_BYTES];
    return volume_path(path, p) ? TheCardVolume.Stat(p, st) : -1;
}

int CardRemove(const char *path)
{
    char p[PATH_BYTES];
    return volume_path(path, p) ? TheCardVolume.Remove(p) : -1;
}

int CardRename(const char *from, const char *to)
{
    char a[PATH_BYTES], b[PATH_BYTES];
    return volume_path(from, a) && volume_path(to, b) ? TheCardVolume.Rename(a, b) : -1;
}

int CardMakeDirectory(const char *path)
{
    char p[PATH_BYTES];
    return volume_path(path, p) ? TheCardVolume.MakeDirectory(p) : -1;
}

int CardOpenDirectory(const char *path, common::FatDirectory *dir)
{
    char p[PATH_BYTES];
    return volume_path(path, p) ? TheCardVolume.OpenDirectory(p, dir) : -1;
}

int CardChdir(const char *path)
{
    char normal[PATH_BYTES];
    struct stat st;
    if (!card_path(path, normal) || CardStat(normal, &st) < 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    strcpy(cwd, normal);
    return 0;
}

const char *CardCwd() { return cwd; }
