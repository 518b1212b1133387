// Memory card file system: "/rd" is the card's directory of this system.
// Paths starting with "/rd" name files on the card; relative paths resolve
// against the current directory; no path may leave "/rd".
// Include this header after the standard headers: the calls below are
// redirected by function-like macros.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Mounts the card; false if it cannot be used. The current directory becomes "/rd".
bool fatInitDefault(void);

struct DIR_ITER;

DIR_ITER *diropen(const char *path);
// Next entry ("." and ".." included): name (at most 255 characters) and status.
// 0 on success, -1 at the end or on error.
int dirnext(DIR_ITER *dir, char *filename, struct stat *st);
int dirclose(DIR_ITER *dir);

FILE *fatFopen(const char *path, const char *mode);
int fatRemove(const char *path);
int fatRename(const char *from, const char *to);
int fatStat(const char *path, struct stat *st);
int fatChdir(const char *path);
int fatMkdir(const char *path, mode_t mode);
char *fatGetcwd(char *buffer, size_t size);

#define fopen(p, m) fatFopen(p, m)
#define remove(p) fatRemove(p)
#define rename(a, b) fatRename(a, b)
#define stat(p, s) fatStat(p, s)
#define chdir(p) fatChdir(p)
#define mkdir(p, m) fatMkdir(p, m)
#define getcwd(b, n) fatGetcwd(b, n)
