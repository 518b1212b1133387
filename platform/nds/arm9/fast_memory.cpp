// The fast data memory of the platform API on the console: the DTCM between the linked .dtcm data
// and the IRQ stack (arm9.ld).
#include <nds/fast_memory.h>

#include "fast_pool.h"

extern "C" char __dtcm_end[], __fast_memory_end[];

namespace {
FastPool pool(reinterpret_cast<uintptr_t>(__dtcm_end), reinterpret_cast<uintptr_t>(__fast_memory_end));
}

void *fastMemoryAlloc(size_t bytes)
{
	return pool.Alloc(bytes);
}

void fastMemoryFree(void *block)
{
	pool.Free(block);
}
