// Memory card file system: "/rd" is the card's directory of this system.
// Paths starting with "/rd" name files on the card; relative paths resolve
// against the current directory; no path may leave "/rd".
// The calls below are redirected by function-like macros; the standard
// headers that declare functions of the same names come first (<cstdio>
// among them, which would otherwise undefine the macros when included
// later), so include order does not matter, but a file including this header cannot call the
// three-argument std::remove.
#pragma once

#ifdef __cplusplus
#include <algorithm>
#include <cstdio>
#include <functional>
#endif
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

// Mounts the card; false if it cannot be used. The current directory becomes "/rd".
bool fatInitDefault(void);

struct DIR_ITER;

DIR_ITER *diropen(const char *path);
// Next entry ("." and ".." included): name (at most 255 characters) and status.
// 0 on success, -1 at the end or on error.
int dirnext(DIR_ITER *dir, char *filename, struct stat *st);
int dirclose(DIR_ITER *dir);

// Declared as the C library declares the functions they stand for, so that
// the C library's headers may still be included after this one.
extern "C" {
FILE *fatFopen(const char *path, const char *mode);
int fatRemove(const char *path) noexcept;
int fatRename(const char *from, const char *to) noexcept;
int fatStat(const char *path, struct stat *st) noexcept;
int fatChdir(const char *path) noexcept;
int fatMkdir(const char *path, mode_t mode) noexcept;
char *fatGetcwd(char *buffer, size_t size) noexcept;
}

#define fopen(p, m) fatFopen(p, m)
#define remove(p) fatRemove(p)
#define rename(a, b) fatRename(a, b)
#define stat(p, s) fatStat(p, s)
#define chdir(p) fatChdir(p)
#define mkdir(p, m) fatMkdir(p, m)
#define getcwd(b, n) fatGetcwd(b, n)
