// Lines the renderer leaves as they are: every change of what a line shows draws it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "vic_fixture.h"

namespace {

// The check build draws every line whole as well and stops at a frame buffer line that differs:
// a test that writes into the frame buffer to see which lines are drawn again cannot run there
#ifdef TEVRO_VIC_CHECK_REDRAW
#define SKIP_IN_CHECK_BUILD() GTEST_SKIP() << "the check build stops at a frame buffer line written by the test"
#else
#define SKIP_IN_CHECK_BUILD()
#endif

// Checks from two sides that the renderer redraws what changed and leaves the rest alone. One side
// lets a machine settle, makes a change and compares the next frame with that of a second machine,
// which had the change from the start and draws into a new buffer. The other side writes 0xee,
// which is no colour number, over drawn pixels and looks at which of them survive the next frame.
// A rebuild replaces machine, chip and RAM pointers together, so the scene has to be set up again
// after it.
class VICRedraw : public VICMachine {
protected:
	VICRedraw() : VICMachine(0xee) {}

	// build() overwrites c64 without freeing it, so the old machine has to go first. It also
	// resets the preferences and points bufmem back at the fixture's own frame.
	void rebuild()
	{
		delete c64;
		build();
	}

	// Text in 25 rows and 40 columns, matrix $0400, characters $3000 in RAM, bitmap $2000; every
	// cell, glyph and bitmap byte different from its neighbours, a second character set in ROM
	void scene()
	{
		wr(0x11, 0x1b);
		wr(0x16, 0x08);
		wr(0x18, 0x1c);
		wr(0x20, 14);
		wr(0x21, 6);
		wr(0x22, 1);
		wr(0x23, 3);
		wr(0x24, 4);
		for (int i = 0; i < 1000; i++) {
			// 7 is odd, so 256 cells in a row have different codes. One row further on, the code
			// differs by 40 * 7 mod 256 = 24 and the colour by 40 * 5 mod 16 = 8.
			ram[0x0400 + i] = (i * 7) & 0xff;
			c64->Color[i] = (i * 5) & 0x0f;
		}
		// Fills bitmap and RAM characters in one go. The page number added in keeps pages from
		// repeating, as i * 13 alone has a period of 256. The two idle bytes lie inside this
		// range, so they are set afterwards.
		for (int i = 0; i < 0x2000; i++)
			ram[0x2000 + i] = (i * 13 + (i >> 8)) & 0xff;
		for (int i = 0; i < CHAR_ROM_SIZE; i++)
			c64->Char[i] = (i * 11 + (i >> 8) * 7 + 3) & 0xff;
		ram[0x3fff] = 0x81;
		ram[0x39ff] = 0x3c;
		// Sprite 0 from $0340
		ram[0x07f8] = 0x0d;
		// Pointer $0d times 64 is $0340. The pattern 10100101 has clear bits, so the text shows
		// through the sprite.
		for (int i = 0; i < 63; i++)
			ram[0x0340 + i] = 0xa5;
	}

	// Emulates whole frames; the frame buffer afterwards
	std::vector<uint8> frames(int n)
	{
		for (int f = 0; f < n; f++)
			run_to(TOTAL_RASTERS - 1);
		return std::vector<uint8>(bufmem, bufmem + 512 * DISPLAY_Y);
	}

	// Members, as bufmem goes on pointing into them after the function that set it returns.
	std::vector<uint8> other_frame, whole_frame;
};

struct Change {
	const char *what;
	std::function<void()> before, change;
};

// After two frames of `before`, the frame after `change` must be the one drawn whole after both,
// and every line that differs from the frame before must be among those reported changed
class VICRedrawCases : public VICRedraw {
protected:
	void check(const Change &c)
	{
		SCOPED_TRACE(c.what);
		rebuild();
		scene();
		c.before();
		std::vector<uint8> before = frames(2);
		uint32 changed[CHANGED_LINE_WORDS];
		vic->TakeChangedLines(changed);
		c.change();
		std::vector<uint8> redrawn = frames(1);
		vic->TakeChangedLines(changed);
		for (int y = 0; y < DISPLAY_Y; y++) {
			bool same = std::equal(redrawn.begin() + y * 512, redrawn.begin() + y * 512 + DISPLAY_X, before.begin() + y * 512);
			EXPECT_TRUE(same || (changed[y / 32] >> (y % 32) & 1)) << "line " << y + FIRST_DISP_LINE << " changed unreported";
		}

		rebuild();
		scene();
		c.before();
		c.change();
		// The first frame of a machine opens the border on its top lines: the reference is its second,
		// drawn whole into a new frame buffer
		frames(1);
		whole_frame.assign(512 * DISPLAY_Y, 0xee);
		bufmem = whole_frame.data();
		std::vector<uint8> fresh = frames(1);
		ASSERT_EQ(redrawn.size(), fresh.size());
		int first_bad = -1;
		for (size_t i = 0; i < fresh.size() && first_bad < 0; i++)
			if (redrawn[i] != fresh[i])
				first_bad = static_cast<int>(i);
		EXPECT_EQ(first_bad, -1) << "first stale pixel on line " << first_bad / 512 + FIRST_DISP_LINE << " x "
								 << first_bad % 512;
	}
};

TEST_F(VICRedrawCases, EveryInputOfALineDrawsItAgain)
{
	auto text_rom = [this] { wr(0x18, 0x14); };
	auto bitmap = [this] { wr(0x11, 0x3b); wr(0x18, 0x18); };
	auto multicolour = [this] { wr(0x16, 0x18); };
	auto ecm = [this] { wr(0x11, 0x5b); };
	auto nothing = [] {};
	auto sprite_at = [this](int y) {
		return [this, y] {
			wr(0x00, 120);
			wr(0x01, y);
			wr(0x27, 2);
			wr(0x15, 0x01);
		};
	};
	auto scroll_up = [this] {
		memmove(ram + 0x0400, ram + 0x0400 + 40, 960);
		memmove(c64->Color, c64->Color + 40, 960);
	};
	const Change changes[] = {
		{ .what = "the screen scrolls up a row", .before = nothing, .change = scroll_up },
		{ .what = "the screen scrolls up a row, characters in ROM", .before = text_rom, .change = scroll_up },
		{ .what = "the screen scrolls up a row and a glyph changes",
			.before = nothing,
			.change = [this, scroll_up] {
				scroll_up();
				ram[0x3000 + 7 * 8 + 2] ^= 0x5a;
			} },
		{ .what = "the screen scrolls up a row, bitmap", .before = bitmap, .change = scroll_up },
		{ .what = "the screen scrolls down a row",
			.before = nothing,
			.change = [this] {
				memmove(ram + 0x0400 + 40, ram + 0x0400, 960);
				memmove(c64->Color + 40, c64->Color, 960);
			} },
		{ .what = "a glyph byte of a character set in RAM",
			.before = nothing,
			.change = [this] { ram[0x3000 + 7 * 8 + 2] ^= 0x5a; } },
		{ .what = "a colour RAM byte", .before = nothing, .change = [this] { c64->Color[123] ^= 0x07; } },
		{ .what = "a screen code", .before = nothing, .change = [this] { ram[0x0400 + 456] ^= 0x21; } },
		{ .what = "a screen code, characters in ROM",
			.before = text_rom,
			.change = [this] { ram[0x0400 + 456] ^= 0x21; } },
		{ .what = "the other ROM character set", .before = text_rom, .change = [this] { wr(0x18, 0x16); } },
		{ .what = "ROM characters to RAM ones of the same codes",
			.before = text_rom,
			.change = [this] { wr(0x18, 0x1c); } },
		{ .what = "a sprite moves away", .before = sprite_at(100), .change = [this] { wr(0x01, 180); } },
		{ .what = "a sprite goes", .before = sprite_at(100), .change = [this] { wr(0x15, 0x00); } },
		{ .what = "a sprite moves sideways", .before = sprite_at(100), .change = [this] { wr(0x00, 200); } },
		{ .what = "a sprite moves a pixel", .before = sprite_at(100), .change = [this] { wr(0x00, 121); } },
		{ .what = "an expanded sprite moves sideways",
			.before = [this, sprite_at] {
				sprite_at(100)();
				wr(0x1d, 0x01);
			},
			.change = [this] { wr(0x00, 60); } },
		{ .what = "two sprites, one moves",
			.before = [this, sprite_at] {
				sprite_at(100)();
				wr(0x02, 40);
				wr(0x03, 104);
				wr(0x15, 0x03);
			},
			.change = [this] { wr(0x02, 250); } },
		{ .what = "a sprite stays, the text under it changes",
			.before = sprite_at(100),
			.change = [this] { ram[0x0400 + 12 * 40 + 12] ^= 0x11; } },
		{ .what = "a sprite moves, x scroll",
			.before = [this, sprite_at] { sprite_at(100)(); wr(0x16, 0x0d); },
			.change = [this] { wr(0x00, 200); } },
		{ .what = "a sprite moves into the border", .before = sprite_at(100), .change = [this] { wr(0x00, 10); } },
		{ .what = "a sprite moves past the right edge of the line",
			.before = sprite_at(100),
			.change = [this] {
				wr(0x00, 104);
				wr(0x10, 0x01);
			} },
		{ .what = "a sprite over the left cells moves, 38 columns",
			.before = [this, sprite_at] {
				sprite_at(100)();
				wr(0x00, 26);
				wr(0x16, 0x00);
			},
			.change = [this] { wr(0x00, 27); } },
		{ .what = "an expanded multicolour sprite behind the text moves a pixel",
			.before = [this, sprite_at] {
				sprite_at(100)();
				wr(0x1b, 0x01);
				wr(0x1c, 0x01);
				wr(0x1d, 0x01);
				wr(0x25, 7);
				wr(0x26, 8);
			},
			.change = [this] { wr(0x00, 121); } },
		{ .what = "two overlapping sprites, the front one moves",
			.before = [this, sprite_at] {
				sprite_at(100)();
				wr(0x02, 130);
				wr(0x03, 104);
				wr(0x28, 5);
				wr(0x15, 0x03);
			},
			.change = [this] { wr(0x00, 127); } },
		{ .what = "the border colour", .before = nothing, .change = [this] { wr(0x20, 2); } },
		{ .what = "the border colour, 38 columns",
			.before = [this] { wr(0x16, 0x00); },
			.change = [this] { wr(0x20, 2); } },
		{ .what = "background 0", .before = nothing, .change = [this] { wr(0x21, 9); } },
		{ .what = "x scroll", .before = nothing, .change = [this] { wr(0x16, 0x0b); } },
		{ .what = "38 columns", .before = nothing, .change = [this] { wr(0x16, 0x00); } },
		{ .what = "y scroll", .before = nothing, .change = [this] { wr(0x11, 0x1e); } },
		{ .what = "24 rows", .before = nothing, .change = [this] { wr(0x11, 0x13); } },
		{ .what = "display off", .before = nothing, .change = [this] { wr(0x11, 0x0b); } },
		{ .what = "text to bitmap", .before = nothing, .change = bitmap },
		{ .what = "bitmap to text", .before = bitmap, .change = [this] { wr(0x11, 0x1b); } },
		{ .what = "a bitmap byte", .before = bitmap, .change = [this] { ram[0x2000 + 8 * 45 + 3] ^= 0x0f; } },
		{ .what = "a bitmap colour", .before = bitmap, .change = [this] { ram[0x0400 + 45] ^= 0x30; } },
		{ .what = "multicolour text", .before = nothing, .change = multicolour },
		{ .what = "multicolour background 1", .before = multicolour, .change = [this] { wr(0x22, 9); } },
		{ .what = "multicolour bitmap colour RAM",
			.before = [this] { wr(0x11, 0x3b); wr(0x16, 0x18); },
			.change = [this] { c64->Color[80] ^= 0x05; } },
		{ .what = "extended colour background 3", .before = ecm, .change = [this] { wr(0x24, 12); } },
		{ .what = "extended colour code bits 6-7", .before = ecm, .change = [this] { ram[0x0400 + 300] ^= 0x40; } },
		{ .what = "the idle byte", .before = [this] { wr(0x11, 0x18); }, .change = [this] { ram[0x3fff] = 0x42; } },
		{ .what = "the extended colour idle byte",
			.before = [this] { wr(0x11, 0x58); },
			.change = [this] { ram[0x39ff] = 0x42; } },
		{ .what = "the video matrix moves", .before = nothing, .change = [this] { wr(0x18, 0x2c); } },
		{ .what = "the bank", .before = nothing, .change = [this] { vic->ChangedVA(1); } },
		{ .what = "a new frame buffer",
			.before = nothing,
			.change = [this] {
				other_frame.assign(512 * DISPLAY_Y, 0xee);
				bufmem = other_frame.data();
			} },
	};
	for (const Change &c : changes)
		check(c);
}

TEST_F(VICRedraw, UnchangedLinesAreLeftAsTheyAreButTheCellsUnderSpritesAreDrawn)
{
	SKIP_IN_CHECK_BUILD();
	scene();
	wr(0x00, 120);
	wr(0x01, 100);
	wr(0x15, 0x01);
	frames(2);
	uint8 *text = bufmem + (60 - FIRST_DISP_LINE) * 512 + 40;
	uint8 *border = bufmem + (20 - FIRST_DISP_LINE) * 512 + 40;
	uint8 *beside_sprite = bufmem + (110 - FIRST_DISP_LINE) * 512 + 40;
	uint8 *under_sprite = bufmem + (110 - FIRST_DISP_LINE) * 512 + 131;
	uint8 drawn = *under_sprite;
	*text = *border = *beside_sprite = *under_sprite = 0xee;
	frames(1);
	EXPECT_EQ(*text, 0xee);
	EXPECT_EQ(*border, 0xee);
	EXPECT_EQ(*beside_sprite, 0xee);
	EXPECT_EQ(*under_sprite, drawn);
}

// The lines reported changed are those drawn again: none in a frame like the last, the 8 lines of a
// character row whose colour changed, every line once the colours are set again; a skipped frame
// adds none, and a drawn one adds to what was not yet taken
TEST_F(VICRedraw, OnlyTheLinesDrawnAgainAreReportedChanged)
{
	const int row_first = 75 - FIRST_DISP_LINE;	// character row 3
	scene();
	frames(2);
	uint32 changed[CHANGED_LINE_WORDS];
	vic->TakeChangedLines(changed);
	auto lines = [&] {
		std::vector<int> ys;
		for (int y = 0; y < DISPLAY_Y; y++)
			if (changed[y / 32] >> (y % 32) & 1)
				ys.push_back(y);
		return ys;
	};
	frames(1);
	vic->TakeChangedLines(changed);
	EXPECT_EQ(lines(), std::vector<int>());

	c64->Color[3 * 40 + 3] ^= 0x07;
	frames(1);
	vic->TakeChangedLines(changed);
	std::vector<int> row;
	for (int y = row_first; y < row_first + 8; y++)
		row.push_back(y);
	EXPECT_EQ(lines(), row);

	c64->Color[3 * 40 + 3] ^= 0x07;
	frames(1);
	vic->ReInitColors();
	vic->TakeChangedLines(changed);
	EXPECT_EQ(lines().size(), static_cast<size_t>(DISPLAY_Y));

	Prefs prefs = ThePrefs;
	prefs.SkipFrames = 2;
	use_prefs(prefs);
	frames(2);
	vic->TakeChangedLines(changed);
	c64->Color[3 * 40 + 3] ^= 0x07;
	frames(2);
	vic->TakeChangedLines(changed);
	EXPECT_EQ(lines(), row);
}

// A skipped frame draws nothing, so the frame buffer still holds what its records say: the next
// drawn frame draws what changed meanwhile and leaves the rest
TEST_F(VICRedraw, ASkippedFrameKeepsTheLinesDrawnBefore)
{
	SKIP_IN_CHECK_BUILD();
	const int first = 75 - FIRST_DISP_LINE, lines = 8;	// character row 3
	scene();
	Prefs prefs = ThePrefs;
	prefs.SkipFrames = 2;
	use_prefs(prefs);
	frames(4);
	uint8 *text = bufmem + (60 - FIRST_DISP_LINE) * 512 + 40;
	*text = 0xee;
	c64->Color[3 * 40 + 3] ^= 0x07;
	std::vector<uint8> redrawn = frames(2);
	EXPECT_EQ(*text, 0xee);

	rebuild();
	scene();
	c64->Color[3 * 40 + 3] ^= 0x07;
	frames(1);
	whole_frame.assign(512 * DISPLAY_Y, 0xee);
	bufmem = whole_frame.data();
	std::vector<uint8> fresh = frames(1);
	EXPECT_TRUE(std::equal(fresh.begin() + first * 512, fresh.begin() + (first + lines) * 512,
		redrawn.begin() + first * 512));
}

#ifdef TEVRO_VIC_CHECK_REDRAW
// A line its record leaves standing but that differs from the line drawn whole stops the program
TEST_F(VICRedraw, TheCheckBuildStopsAtTheFirstPixelThatDiffers)
{
	scene();
	frames(2);
	bufmem[(60 - FIRST_DISP_LINE) * 512 + 40] ^= 1;
	EXPECT_DEATH(frames(1), "VIC line check: raster line 60 pixel 40 ");
}
#endif

} // namespace
