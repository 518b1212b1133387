// The ARM9's fast data memory (DTCM on the console): a few KB for the state read at every
// emulated instruction, which there bypasses the small data cache.
#pragma once

#include <cstddef>

// A block of the fast memory, or of the heap where it has no room (or the platform none)
void *fastMemoryAlloc(size_t bytes);
// Gives a block of either back
void fastMemoryFree(void *block);
