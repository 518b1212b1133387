// Console addresses on the simulated console: the fixed main-memory area and heap blocks
// shared with the other processor live in host memory, so addresses are translated.
#pragma once

#include "nds/types.h"

// Pointer to the fixed main-memory area ($027FF000-$027FFFFF); nullptr outside it.
void *mainMemoryAt(u32 console_address);

// Console address of a heap block whose address goes into a record or register
// (registers the block on the host); 0 if it cannot be given one.
u32 consoleAddress(const void *p, u32 bytes);
// The reverse: host pointer for a console address (fixed area or registered
// block); nullptr if the address belongs to neither.
void *hostPointer(u32 console_address);
