// The machine's ROMs and upper RAM each filled with a byte of its own, so that a read shows
// which of them answered.
#ifndef TESTS_MEMORY_MARKS_H
#define TESTS_MEMORY_MARKS_H

#include <cstring>

#include "C64.h"

const uint8 RAM_BYTE = 0x11, BASIC_BYTE = 0xb0, KERNAL_BYTE = 0xe0, CHAR_BYTE = 0xc0;

// The three ROMs, and RAM from ram_from to its end
inline void mark_memory(C64 &c64, uint16 ram_from)
{
	memset(c64.Basic, BASIC_BYTE, BASIC_ROM_SIZE);
	memset(c64.Kernal, KERNAL_BYTE, KERNAL_ROM_SIZE);
	memset(c64.Char, CHAR_BYTE, CHAR_ROM_SIZE);
	memset(c64.RAM + ram_from, RAM_BYTE, 0x10000 - ram_from);
}

#endif
