// Video set-up, power control and DMA of the platform API.
#include <string.h>

#include "host/console.h"
#include "nds/dma.h"
#include "nds/video.h"

using host::TheConsole;

void videoSetMode(u32 mode)
{
    REG_DISPCNT = mode;
}

void videoSetModeSub(u32 mode)
{
    REG_DISPCNT_SUB = mode;
}

void vramSetMainBanks(VRAM_A_TYPE a, VRAM_B_TYPE b, VRAM_C_TYPE c, VRAM_D_TYPE d)
{
    TheConsole.Enter();
    TheConsole.video.SetBanks((u8)a, (u8)b, (u8)c, (u8)d);
}

// Only sets bits: whatever is already on, the screen swap bit included, stays as it is.
void powerOn(u32 flags)
{
    REG_POWERCNT |= (u16)flags;
}

void lcdMainOnTop(void)
{
    REG_POWERCNT |= POWER_SWAP_LCDS;
}

void lcdMainOnBottom(void)
{
    REG_POWERCNT &= (u16)~POWER_SWAP_LCDS;
}

void lcdSwap(void)
{
    REG_POWERCNT ^= POWER_SWAP_LCDS;
}

void dmaCopy(const void *source, void *dest, u32 bytes)
{
    TheConsole.Enter();
    // memmove keeps overlapping ranges correct.
    memmove(dest, source, bytes);
    TheConsole.NoteDma(dest);
}

void dmaCopyHalfWords(u8 channel, const void *source, void *dest, u32 bytes)
{
    (void)channel;
    TheConsole.Enter();
    // Rounds down to whole halfwords: 5 bytes copy 4.
    memmove(dest, source, bytes & ~1u);
    TheConsole.NoteDma(dest);
}

// The simulated DMA is done at once
void dmaCopyWordsAsynch(u8 channel, const void *source, void *dest, u32 bytes)
{
    (void)channel;
    TheConsole.Enter();
    // Rounds down to whole words: 7 bytes copy 4.
    memmove(dest, source, bytes & ~3u);
    TheConsole.NoteDma(dest);
}

// Copies finish inside the calls that start them, so the answer is false for every channel and a
// loop waiting on it ends at its first test.
bool dmaBusy(u8 channel)
{
    (void)channel;
    TheConsole.Enter();
    TheConsole.DmaDone();
    return false;
}
