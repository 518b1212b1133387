// The two 2D engines: display control, backgrounds, video memory banks,
// palettes and power.
#pragma once

#include "nds/access.h"
#include "nds/registers.h"

// Display control (REG_DISPCNT, REG_DISPCNT_SUB)
#define MODE_0_2D            0x10000u
#define MODE_5_2D            0x10005u
#define DISPLAY_BG0_ACTIVE   BIT(8)
#define DISPLAY_BG1_ACTIVE   BIT(9)
#define DISPLAY_BG2_ACTIVE   BIT(10)
#define DISPLAY_BG3_ACTIVE   BIT(11)

void videoSetMode(u32 mode);
void videoSetModeSub(u32 mode);

// Background control
#define BG_PRIORITY(n)       ((u16)(n))
#define BG_TILE_BASE(n)      ((u16)((n) << 2))   // 16 KB units
#define BG_MAP_BASE(n)       ((u16)((n) << 8))   // 2 KB units
#define BG_BMP_BASE(n)       ((u16)((n) << 8))   // 16 KB units, bitmap backgrounds
#define BG_COLOR_16          ((u16)0)
#define BG_COLOR_256         ((u16)BIT(7))
#define BG_32x32             ((u16)(0 << 14))
#define BG_BMP8_512x256      ((u16)(BIT(7) | (2 << 14)))

// Video memory banks
enum VRAM_A_TYPE { VRAM_A_LCD = 0, VRAM_A_MAIN_BG = 1, VRAM_A_MAIN_BG_0x06000000 = 1 };
enum VRAM_B_TYPE { VRAM_B_LCD = 0, VRAM_B_MAIN_BG = 1 | (1 << 3), VRAM_B_MAIN_BG_0x06020000 = 1 | (1 << 3) };
enum VRAM_C_TYPE { VRAM_C_LCD = 0, VRAM_C_SUB_BG = 4, VRAM_C_SUB_BG_0x06200000 = 4 };
enum VRAM_D_TYPE { VRAM_D_LCD = 0, VRAM_D_ARM7 = 2 };

void vramSetMainBanks(VRAM_A_TYPE a, VRAM_B_TYPE b, VRAM_C_TYPE c, VRAM_D_TYPE d);

// Memory areas
#define BG_GFX               ((u16 *)platformArea(0x06000000))
#define BG_GFX_SUB           ((u16 *)platformArea(0x06200000))
#define BG_PALETTE           ((u16 *)platformArea(0x05000000))
#define BG_PALETTE_SUB       ((u16 *)platformArea(0x05000400))
#define BG_BMP_RAM(n)        ((u16 *)platformArea(0x06000000 + (n) * 0x4000))
#define BG_TILE_RAM_SUB(n)   ((u16 *)platformArea(0x06200000 + (n) * 0x4000))
#define BG_MAP_RAM_SUB(n)    ((u16 *)platformArea(0x06200000 + (n) * 0x800))

#define RGB15(r, g, b)       ((u16)((r) | ((g) << 5) | ((b) << 10)))

// Power control (ARM9 side of REG_POWERCNT)
#define POWER_LCD            BIT(0)
#define POWER_2D_A           BIT(1)
#define POWER_MATRIX         BIT(2)
#define POWER_3D_CORE        BIT(3)
#define POWER_2D_B           BIT(9)
#define POWER_SWAP_LCDS      BIT(15)   // set: main engine on the top screen
#define POWER_ALL_2D         (POWER_LCD | POWER_2D_A | POWER_2D_B)

// Power control (ARM7 side of REG_POWERCNT)
#define POWER_SOUND          BIT(0)

void powerOn(u32 flags);
void lcdMainOnTop(void);
void lcdMainOnBottom(void);
void lcdSwap(void);
