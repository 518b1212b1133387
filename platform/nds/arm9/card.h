// The memory card "/rd" on the cart's own card: the FAT volume found through the driver area,
// with "/rd" its folder "tevro" (the card's root if there is none). Program paths resolve
// lexically against the current directory, and ".." at "/rd" stays there, so no path leaves
// the folder.
#pragma once

#include <sys/stat.h>

#include "common/fat_volume.h"

extern common::FatVolume TheCardVolume;

// Starts the driver and mounts its volume; false if the loader put no driver in the area,
// there is no card or no FAT volume on it. The current directory becomes "/rd".
bool CardMount();
bool CardMounted();
// Where "/rd" is on the card, and the driver's name, for the start-up message
const char *CardFolder();
const char *CardDriverName();

// As the volume's calls, with program paths; -1 with errno set on failure
int CardOpen(const char *path, int flags);
int CardStat(const char *path, struct stat *st);
int CardRemove(const char *path);
int CardRename(const char *from, const char *to);
int CardMakeDirectory(const char *path);
int CardOpenDirectory(const char *path, common::FatDirectory *dir);
int CardChdir(const char *path);
const char *CardCwd();
