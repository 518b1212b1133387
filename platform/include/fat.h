// Memory card file system: "/rd" is the card's directory of this system.
// Paths starting with "/rd" name files on the card; relative paths resolve
// against the current directory; no path may leave "/rd".
// The standard calls on files (fopen, stat, chdir ...) reach the card as the layer's
// platform_files.h arranges.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

// Mounts the card; false if it cannot be used. The current directory becomes "/rd".
bool fatInitDefault(void);

// Puts what has been written to an open file on the card as it is now, even if the file stays
// open: the C library's buffer, then the file's data, the FAT and its directory entry, in the
// order that keeps the card consistent if power is lost. 0 on success, EOF on failure.
int fatCommit(FILE *file);

struct DIR_ITER;

DIR_ITER *diropen(const char *path);
// Next entry ("." and ".." included): name (at most 255 characters) and status.
// 0 on success, -1 at the end or on error.
int dirnext(DIR_ITER *dir, char *filename, struct stat *st);
int dirclose(DIR_ITER *dir);

#include <platform_files.h>
