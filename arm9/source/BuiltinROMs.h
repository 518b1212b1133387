// The four ROM images linked into the program, embedded by the build from its ROM directory or
// the placeholder images.
#ifndef BUILTINROMS_H
#define BUILTINROMS_H

#include "sysdeps.h"

extern const uint8 builtin_basic_rom[0x2000];
extern const uint8 builtin_kernal_rom[0x2000];
extern const uint8 builtin_char_rom[0x1000];
extern const uint8 builtin_drive_rom[0x4000];

#endif
