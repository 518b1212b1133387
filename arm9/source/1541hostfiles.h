// Host files of the drives: C64 names as host names, the temporary file beside a file being
// saved, and the leftovers of saves that were cut off.
#ifndef C1541HOSTFILES_H
#define C1541HOSTFILES_H

#include "sysdeps.h"

// C64 names as host file names: letters swap case ($41-$5A become a-z, $61-$7A and $C1-$DA
// become A-Z), the patterns '*' and '?' stay, digits, blanks and the printable characters that
// both the host and FAT take stay, and every other byte becomes '%' and its two hex digits
// (upper case): control characters, " / \ < > | % : $7F and $80-$FF. A '.' in front (a hidden
// host file) and a '.' or blank at the end (which FAT drops) are written as %2E and %20.
// False if the host name does not fit into size bytes.
bool c64_to_host_name(const uint8 *name, int len, char *host, size_t size);
// The C64 name of a host file (zero-terminated, at most max bytes): %XX is the byte XX, a-z
// become $41-$5A and A-Z the shifted letters $C1-$DA (as the C64 keyboard types them), everything
// else stays
void host_to_c64_name(const char *host, uint8 *name, int max);

// A save is written to ".NAME.part" beside NAME and takes NAME only when it is complete. False
// if that path does not fit into size bytes.
bool save_temp_path(char *temp, size_t size, const char *path);

// Removes the temporary files of cut-off saves in a directory: ".NAME.part" of the drives and
// "NAME.fss.tmp" of the snapshots (nothing else, even if hidden)
void remove_save_leftovers(const char *dir_path);

#endif
