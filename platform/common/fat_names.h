// File names on a FAT volume: the 11-byte short name (with the lower-case flags), the 8.3
// alias of a long name, the long-name checksum, and long names as UCS-2 from and to UTF-8.
#pragma once

#include "nds/types.h"

namespace common {

const int FAT_NAME_MAX = 255;        // characters of a long name
const u8 SHORT_LOWER_BASE = 0x08;    // case flags of a short entry (byte 12)
const u8 SHORT_LOWER_EXTENSION = 0x10;

// A name as the entry stores it: UCS-2 units, and the short form if the name is one.
struct FatName {
    u16 units[FAT_NAME_MAX];
    int length;
    bool is_short;          // fits a short entry alone (with the case flags)
    u8 short_name[11];      // when is_short
    u8 case_flags;
};

// Decodes a UTF-8 component; false if it is empty, ".", "..", too long, or holds a character
// FAT does not allow. Trailing dots and spaces are dropped, as FAT does.
bool FatParseName(const char *name, int bytes, FatName *out);
// The alias basis of a long name ("LONGNA", "TXT"), for the n-th alias: "LONGNA~1TXT".
void FatAlias(const FatName &name, u32 n, u8 alias[11]);
u8 FatChecksum(const u8 short_name[11]);
// Display form of a short entry: "NAME.EXT", lower case where its flags say so.
void FatShortToText(const u8 short_name[11], u8 case_flags, char *text);
// UCS-2 units to UTF-8, zero-terminated; text holds at least 3 * FAT_NAME_MAX + 1 bytes.
void FatUnitsToText(const u16 *units, int length, char *text);
// Compares a display name with a looked-up name as FAT does: ASCII letters in either case.
bool FatSameName(const char *a, const char *b);

}  // namespace common
