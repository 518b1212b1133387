// Block copies by DMA: complete when the call returns, but for the asynchronous one, which is
// complete when dmaBusy says the channel is no longer busy.
#pragma once

#include "nds/types.h"

void dmaCopy(const void *source, void *dest, u32 bytes);
void dmaCopyHalfWords(u8 channel, const void *source, void *dest, u32 bytes);
// Starts a copy in 32-bit units (source, dest and bytes multiples of 4; dest outside the cached
// main RAM) and returns at once; a copy still running on the channel is waited for first
void dmaCopyWordsAsynch(u8 channel, const void *source, void *dest, u32 bytes);
bool dmaBusy(u8 channel);
