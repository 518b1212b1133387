// The ARM7's 16 sound channels and the sound control register. A channel
// plays 16756991 / (65536 - timer) samples per second.
#pragma once

#include "nds/access.h"

#define SCHANNEL_CR(n)            PLATFORM_REG32(0x04000400 + 16 * (n))
#define SCHANNEL_SOURCE(n)        PLATFORM_REG32(0x04000404 + 16 * (n))
#define SCHANNEL_TIMER(n)         PLATFORM_REG16(0x04000408 + 16 * (n))
#define SCHANNEL_REPEAT_POINT(n)  PLATFORM_REG16(0x0400040A + 16 * (n))
#define SCHANNEL_LENGTH(n)        PLATFORM_REG32(0x0400040C + 16 * (n))

// Channel control: volume bits 0-6, pan bits 16-22 (64 = centre)
#define SOUND_VOL(n)              ((u32)(n))
#define SOUND_PAN(n)              ((u32)(n) << 16)
#define SOUND_REPEAT              BIT(27)
#define SOUND_ONE_SHOT            BIT(28)
#define SOUND_FORMAT_8BIT         (0u << 29)
#define SOUND_FORMAT_16BIT        (1u << 29)
#define SOUND_ENABLE              BIT(31)

// Sound control: master volume bits 0-6, master enable bit 15
#define REG_SOUNDCNT              PLATFORM_REG16(0x04000500)
