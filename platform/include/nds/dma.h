// Block copies by DMA (complete when the call returns).
#pragma once

#include "nds/types.h"

void dmaCopy(const void *source, void *dest, u32 bytes);
void dmaCopyHalfWords(u8 channel, const void *source, void *dest, u32 bytes);
bool dmaBusy(u8 channel);
