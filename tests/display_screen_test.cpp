// What the two screens show after start-up: the keyboard below, the scaled frame buffer above.
#include <gtest/gtest.h>

#include <vector>

#include <nds.h>

#include "Display.h"
#include "display_fixture.h"
#include "display_layout.h"
#include "keyboard/keyboard.h"

namespace {

uint32 rgb(uint16 c)
{
	return host::Rgb15To24(c);
}

class ScreenTest : public DisplayTest {};

TEST_F(ScreenTest, LowerScreenShowsThePlainKeyboardBelowLine96)
{
	std::vector<uint32_t> screen(256 * 192);
	host::TheConsole.RenderScreen(host::Screen::Bottom, screen.data());
	for (int y = 0; y < 192; y++) {
		for (int x = 0; x < 256; x++) {
			uint32 expected = y < KEYBOARD_TOP ? 0 : rgb(keyboard_Palette[picture_pixel(0, x, y - KEYBOARD_TOP)]);
			ASSERT_EQ(screen[y * 256 + x] & 0xffffff, expected) << "pixel " << x << "," << y;
		}
	}
}

TEST_F(ScreenTest, UpperScreenShowsTheFrameBufferScaledToThreeQuarters)
{
	C64Display display(nullptr);
	uint8 colors[256];
	display.InitColors(colors);
	for (int i = 0; i < 256; i++)
		ASSERT_EQ(colors[i], i & 15);
	const uint16 c64_colors[16] = { 0x0000, 0x7fff, 0x14cd, 0x5a8e, 0x40ed, 0x222b, 0x3ca6, 0x3717,
		                            0x112d, 0x00e8, 0x2d93, 0x2108, 0x35ad, 0x4353, 0x596d, 0x4a52 };
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(BG_PALETTE[i], c64_colors[i]) << "colour " << i;

	// A frame buffer whose every pixel tells its position
	ASSERT_EQ(display.BitmapBase(), bufmem);
	ASSERT_EQ(display.BitmapXMod(), 512);
	for (int y = 0; y < DISPLAY_Y; y++)
		for (int x = 0; x < 512; x++)
			bufmem[y * 512 + x] = (x / 7 + y / 5) & 15;
	display.Update();

	std::vector<uint32_t> bitmap(384 * 256);
	host::TheConsole.RenderBitmap(bitmap.data());
	for (int y = 0; y < 256; y += 5)
		for (int x = 0; x < 384; x += 3)
			ASSERT_EQ(bitmap[y * 384 + x] & 0xffffff, rgb(c64_colors[bufmem[y * 512 + x]])) << x << "," << y;

	// Screen pixel (x, y) shows frame buffer pixel ((5291 + 341 x) / 256, (2731 + 341 y) / 256);
	// frame buffer lines from 256 on lie outside the bitmap and leave the backdrop (black)
	std::vector<uint32_t> screen(256 * 192);
	host::TheConsole.RenderScreen(host::Screen::Top, screen.data());
	for (int y = 0; y < 192; y += 3) {
		for (int x = 0; x < 256; x += 5) {
			int fx = (5291 + 341 * x) >> 8, fy = (2731 + 341 * y) >> 8;
			uint16 colour = fy < 256 ? c64_colors[bufmem[fy * 512 + fx]] : 0;
			ASSERT_EQ(screen[y * 256 + x] & 0xffffff, rgb(colour)) << x << "," << y;
		}
	}
}

} // namespace
