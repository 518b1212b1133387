// Host files of the drives: the temporary file beside a file being saved, and the leftovers of
// saves that were cut off.
#ifndef C1541HOSTFILES_H
#define C1541HOSTFILES_H

#include "sysdeps.h"

// A save is written to ".NAME.part" beside NAME and takes NAME only when it is complete. False
// if that path does not fit into size bytes.
bool save_temp_path(char *temp, size_t size, const char *path);

// Removes the temporary files of cut-off saves in a directory: ".NAME.part" of the drives and
// "NAME.fss.tmp" of the snapshots (nothing else, even if hidden)
void remove_save_leftovers(const char *dir_path);

#endif
