// 2D engines as the screens show them: the main engine's affine 8-bit
// bitmap, the sub engine's 16-colour tiles with palette banks and scroll,
// the text console above the keyboard background, bank mapping and the swap.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "host/console.h"
#include "host/video_engines.h"
#include "nds.h"

using host::Rgb15To24;
using host::Screen;
using host::TheConsole;

namespace {

// Sets up the two 2D engines through registers, video memory and palettes, renders a screen into
// an RGB buffer and compares single pixels with the palette entry that should show there. SetUp()
// gives both engines power, memory banks and palettes, so a test adds just its mode, background
// control and graphics. Expected colours are read back from the palette and converted with
// Rgb15To24(), so most checks depend on which entry is chosen and not on its colour.
const int W = 256, H = 192;

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        powerOn(POWER_ALL_2D);
        vramSetMainBanks(VRAM_A_MAIN_BG, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
        for (int i = 0; i < 256; i++) {
            // The factors differ between the engines and give 256 different colours in each
            // palette, so a wrong index or the wrong engine's palette shows up as a wrong pixel.
            BG_PALETTE[i] = (u16)(i * 97 + 1);
            BG_PALETTE_SUB[i] = (u16)(i * 131 + 7);
        }
    }
    std::vector<u32> screen(Screen s)
    {
        std::vector<u32> rgb(W * H);
        TheConsole.RenderScreen(s, rgb.data());
        return rgb;
    }
    // The value wraps at 256: pattern(20, 10) is 140 + 130 + 1 = 271, stored as 15. Neighbouring
    // pixels differ in both directions, so an error of one pixel is noticed.
    static u8 pattern(int x, int y) { return (u8)(x * 7 + y * 13 + 1); }
    void fill_bitmap()
    {
        u8 *bitmap = (u8 *)BG_GFX;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 512; x++)
                bitmap[y * 512 + x] = pattern(x, y);
    }
};

TEST_F(VideoTest, AffineBitmapFollowsStepsAndReferencePoint)
{
    videoSetMode(MODE_5_2D | DISPLAY_BG3_ACTIVE);
    REG_BG3CNT = BG_BMP8_512x256 | BG_BMP_BASE(0);
    fill_bitmap();
    struct Case {
        s16 pa, pb, pc, pd;
        // Steps and reference point have 8 fractional bits. The bitmap column is (x + pa * sx + pb
        // * sy) >> 8 and the line (y + pc * sx + pd * sy) >> 8. In the shear case that is (1024 +
        // 25600 + 6400) >> 8 = 129 and (512 + 6400 + 12800) >> 8 = 77.
        s32 x, y;
        int sx, sy;   // screen pixel
        int tx, ty;   // bitmap pixel expected there, tx < 0: outside (backdrop)
    };
    static const Case CASES[] = {
        {.pa = 256, .pb = 0, .pc = 0, .pd = 256, .x = 0, .y = 0, .sx = 0, .sy = 0, .tx = 0, .ty = 0},
        {.pa = 256, .pb = 0, .pc = 0, .pd = 256, .x = 0, .y = 0, .sx = 255, .sy = 191, .tx = 255, .ty = 191},
        {.pa = 341, .pb = 0, .pc = 0, .pd = 341, .x = 5291, .y = 2731, .sx = 0, .sy = 0, .tx = 20, .ty = 10}, // the C64 picture scaled to 3/4
        {.pa = 341, .pb = 0, .pc = 0, .pd = 341, .x = 5291, .y = 2731, .sx = 255, .sy = 180, .tx = 360, .ty = 250},
        {.pa = 341, .pb = 0, .pc = 0, .pd = 341, .x = 5291, .y = 2731, .sx = 255, .sy = 191, .tx = -1, .ty = 0}, // below the 256 bitmap lines
        {.pa = 341, .pb = 0, .pc = 0, .pd = 341, .x = 5547, .y = 2987, .sx = 10, .sy = 10, .tx = 34, .ty = 24}, // the alternate sub-pixel origin
        {.pa = 256, .pb = 128, .pc = 64, .pd = 256, .x = 1024, .y = 512, .sx = 100, .sy = 50, .tx = 129, .ty = 77}, // shear in both directions
        {.pa = 256, .pb = 0, .pc = 0, .pd = 256, .x = -2560, .y = 0, .sx = 5, .sy = 0, .tx = -1, .ty = 0}, // left of the bitmap
        {.pa = -256, .pb = 0, .pc = 0, .pd = 256, .x = 511 << 8, .y = 0, .sx = 11, .sy = 3, .tx = 500, .ty = 3}, // mirrored
    };
    for (const Case &c : CASES) {
        REG_BG3PA = c.pa;
        REG_BG3PB = c.pb;
        REG_BG3PC = c.pc;
        REG_BG3PD = c.pd;
        REG_BG3X = c.x;
        REG_BG3Y = c.y;
        std::vector<u32> top = screen(Screen::Top);
        u32 expected = Rgb15To24(BG_PALETTE[c.tx < 0 ? 0 : pattern(c.tx, c.ty)]);
        EXPECT_EQ(top[c.sy * W + c.sx], expected) << c.pa << " " << c.x << " at " << c.sx << "," << c.sy;
    }
}

TEST_F(VideoTest, UnscaledBitmapViewShowsTheFirst384Columns)
{
    fill_bitmap();
    REG_BG3CNT = BG_BMP8_512x256;
    std::vector<u32> rgb(384 * 256);
    TheConsole.RenderBitmap(rgb.data());
    // The bitmap has 512 bytes a line and the view 384, so lines after the first check that the
    // two strides are kept apart.
    for (int y : {0, 100, 255})
        for (int x : {0, 200, 383})
            EXPECT_EQ(rgb[y * 384 + x], Rgb15To24(BG_PALETTE[pattern(x, y)]));
}

TEST_F(VideoTest, BitmapInAnUnmappedBankIsNotShown)
{
    videoSetMode(MODE_5_2D | DISPLAY_BG3_ACTIVE);
    REG_BG3CNT = BG_BMP8_512x256;
    REG_BG3PA = 256;
    REG_BG3PD = 256;
    fill_bitmap();
    // The bitmap is written while bank A is still mapped; taking the bank away afterwards must
    // leave the backdrop, although the background stays enabled.
    vramSetMainBanks(VRAM_A_LCD, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
    EXPECT_EQ(screen(Screen::Top)[5 * W + 5], Rgb15To24(BG_PALETTE[0]));
}

TEST_F(VideoTest, SixteenColourTilesWithPaletteBankFlipAndVerticalScroll)
{
    videoSetModeSub(MODE_0_2D | DISPLAY_BG1_ACTIVE);
    REG_BG1CNT_SUB = BG_32x32 | BG_COLOR_16 | BG_MAP_BASE(29) | BG_TILE_BASE(1);
    REG_BG1VOFS_SUB = 160;
    u8 *tiles = (u8 *)BG_TILE_RAM_SUB(1);
    for (int i = 0; i < 32; i++)   // tile 5: pixel (x, y) has colour (x + y) & 15
        tiles[5 * 32 + i] = (u8)((((i % 4) * 2 + i / 4) & 15) | ((((i % 4) * 2 + 1 + i / 4) & 15) << 4));
    u16 *map = BG_MAP_RAM_SUB(29);
    // The tile number is in the low bits and the palette bank in bits 12 to 15; bits 10 and 11 in
    // the second entry flip it both ways. Columns 4 and 6 start at screen columns 32 and 48.
    map[3 * 32 + 4] = 5 | (2 << 12);
    map[3 * 32 + 6] = 5 | (7 << 12) | BIT(10) | BIT(11);
    std::vector<u32> bottom = screen(Screen::Bottom);
    // Map line 0 appears at screen line 96 (scroll 160).
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            int colour = (x + y) & 15;
            // Colour 0 is transparent in every bank and shows entry 0 of the whole palette, not
            // entry 0 of bank 2. Here that happens at pixel (0, 0), in the flipped tile at (7, 7).
            u32 plain = colour ? Rgb15To24(BG_PALETTE_SUB[2 * 16 + colour]) : Rgb15To24(BG_PALETTE_SUB[0]);
            EXPECT_EQ(bottom[(96 + 24 + y) * W + 32 + x], plain) << x << "," << y;
            int flipped = ((7 - x) + (7 - y)) & 15;
            u32 f = flipped ? Rgb15To24(BG_PALETTE_SUB[7 * 16 + flipped]) : Rgb15To24(BG_PALETTE_SUB[0]);
            EXPECT_EQ(bottom[(96 + 24 + y) * W + 48 + x], f) << x << "," << y;
        }
    }
    EXPECT_EQ(bottom[(24 + 3) * W + 33], Rgb15To24(BG_PALETTE_SUB[0]));   // tile 0 of map line 23 is empty
}

TEST_F(VideoTest, TextConsoleOnBackground0CoversBackground1)
{
    videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE | DISPLAY_BG1_ACTIVE);
    REG_BG0CNT_SUB = BG_MAP_BASE(31) | BG_TILE_BASE(0);
    REG_BG1CNT_SUB = BG_MAP_BASE(29) | BG_TILE_BASE(1);
    u8 *tiles = (u8 *)BG_TILE_RAM_SUB(1);
    memset(tiles + 32, 0x33, 32);   // tile 1: all colour 3
    u16 *map = BG_MAP_RAM_SUB(29);
    for (int i = 0; i < 1024; i++)
        map[i] = 1;
    // The console's strokes are expected in this entry; SetUp() gave it another colour.
    BG_PALETTE_SUB[255] = 0x7FFF;
    consoleInitDefault(BG_MAP_RAM_SUB(31), BG_TILE_RAM_SUB(0), 16);
    TheConsole.text.Write("I", 1);
    std::vector<u32> bottom = screen(Screen::Bottom);
    EXPECT_EQ(bottom[1 * W + 3], 0xFFFFFFu);                         // stroke of the I
    EXPECT_EQ(bottom[1 * W + 0], Rgb15To24(BG_PALETTE_SUB[3]));      // background 1 shows through
}

TEST_F(VideoTest, SwapChoosesWhichEngineIsOnTop)
{
    videoSetMode(MODE_0_2D);
    videoSetModeSub(MODE_0_2D);
    // With no background enabled each screen is filled by its engine's backdrop, so red marks the
    // main engine and blue the sub engine.
    BG_PALETTE[0] = RGB15(31, 0, 0);
    BG_PALETTE_SUB[0] = RGB15(0, 0, 31);
    EXPECT_EQ(screen(Screen::Top)[0], 0xFF0000u);   // main engine on top after power-on
    EXPECT_EQ(screen(Screen::Bottom)[0], 0x0000FFu);
    lcdMainOnBottom();
    EXPECT_EQ(screen(Screen::Top)[0], 0x0000FFu);
    EXPECT_EQ(screen(Screen::Bottom)[0], 0xFF0000u);
    lcdMainOnTop();
    EXPECT_EQ(screen(Screen::Top)[0], 0xFF0000u);
}

}  // namespace
