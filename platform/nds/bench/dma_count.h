// What the benchmark's null DMA engine was asked to move while counting: the copies cost bus time
// that the instruction counter does not see.
#pragma once

#include <nds.h>

struct DMACount {
	u32 halfwords;	// moved 16 bits at a time
	u32 words;	// moved 32 bits at a time
};

extern DMACount TheDMACount;
