// Register and memory-area access on the console itself: plain volatile accesses at the address.
#pragma once

#include "nds/types.h"

inline void *platformArea(u32 address) { return reinterpret_cast<void *>(address); }

#define PLATFORM_REG16(a) (*(volatile u16 *)(a))
#define PLATFORM_REG32(a) (*(volatile u32 *)(a))
#define PLATFORM_REGS16(a) (*(volatile s16 *)(a))
#define PLATFORM_REGS32(a) (*(volatile s32 *)(a))
