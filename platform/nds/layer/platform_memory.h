// Console addresses on the console itself: every pointer is its own address. The fixed area
// at $027FF000 is reached through the uncached mirror, and main RAM is cached write-through,
// so what the ARM9 stores in a shared heap block is in RAM for the ARM7 and the sound DMA.
#pragma once

#include "nds/types.h"

inline void *mainMemoryAt(u32 console_address) { return reinterpret_cast<void *>(console_address); }
inline u32 consoleAddress(const void *p, u32) { return reinterpret_cast<u32>(p); }
inline void *hostPointer(u32 console_address) { return reinterpret_cast<void *>(console_address); }
