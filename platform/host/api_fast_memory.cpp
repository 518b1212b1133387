// The fast data memory of the platform API: on the host, the heap.
#include "nds/fast_memory.h"

#include <new>

void *fastMemoryAlloc(size_t bytes)
{
	return ::operator new(bytes);
}

void fastMemoryFree(void *block)
{
	::operator delete(block);
}
