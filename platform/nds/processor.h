// What differs between the two processors for the layer: where the BIOS finds the interrupt
// handler and keeps its check word.
#pragma once

#include "nds/types.h"

#if defined(__ARM_ARCH_5TE__)
const u32 IRQ_CHECK_WORD_ADDRESS = 0x0B003FF8;   // in DTCM
const u32 IRQ_VECTOR_ADDRESS = 0x0B003FFC;
#else
const u32 IRQ_CHECK_WORD_ADDRESS = 0x0380FFF8;
const u32 IRQ_VECTOR_ADDRESS = 0x0380FFFC;
#endif

#define IRQ_CHECK_WORD (*(volatile u32 *)IRQ_CHECK_WORD_ADDRESS)
#define IRQ_VECTOR (*(volatile u32 *)IRQ_VECTOR_ADDRESS)
