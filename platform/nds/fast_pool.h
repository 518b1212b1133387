// A pool of the console's fast memory handed out from its start: its blocks stay until the last
// of them is given back (the few long-lived objects that live there); the heap serves what does
// not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class FastPool {
public:
	FastPool(uintptr_t start, uintptr_t end) : start(start), top(start), end(end) {}

	void *Alloc(size_t bytes)
	{
		size_t rounded = (bytes + 7) & ~size_t(7);
		if (rounded > end - top)
			return ::operator new(bytes);
		void *block = reinterpret_cast<void *>(top);
		top += rounded;
		live++;
		return block;
	}

	void Free(void *block)
	{
		uintptr_t at = reinterpret_cast<uintptr_t>(block);
		if (at < start || at >= end) {
			::operator delete(block);
			return;
		}
		if (--live == 0)
			top = start;
	}

private:
	uintptr_t start, top, end;
	int live = 0;
};
