// The two 2D engines as the programs set them up: display modes, video memory banks and the
// power and screen-swap bits of the ARM9's power control.
#include <nds.h>

#define VRAM_CR(bank) (*(volatile u8 *)(0x04000240 + (bank)))
static const u8 VRAM_ENABLE = 0x80;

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
    VRAM_CR(0) = VRAM_ENABLE | a;
    VRAM_CR(1) = VRAM_ENABLE | b;
    VRAM_CR(2) = VRAM_ENABLE | c;
    VRAM_CR(3) = VRAM_ENABLE | d;
}

void powerOn(u32 flags)
{
    REG_POWERCNT |= static_cast<u16>(flags);
}

void lcdMainOnTop(void)
{
    REG_POWERCNT |= POWER_SWAP_LCDS;
}

void lcdMainOnBottom(void)
{
    REG_POWERCNT &= static_cast<u16>(~POWER_SWAP_LCDS);
}

void lcdSwap(void)
{
    REG_POWERCNT ^= POWER_SWAP_LCDS;
}
