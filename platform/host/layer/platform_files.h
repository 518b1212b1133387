// Files on the simulated console: the standard calls on paths are redirected to the memory
// card by function-like macros. The standard headers that declare functions of the same names
// come first (<cstdio> among them, which would otherwise undefine the macros when included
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
