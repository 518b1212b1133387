// The start screen of a booted machine as the video chip draws it into the frame buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vic_fixture.h"

namespace {

const int LIGHT_BLUE = 14, BLUE = 6;

// Text rows with 25 rows and y scroll 3 start on line 51, columns on pixel 32
const int TOP_LINE = 51, LEFT_X = 32;

class VICBoot : public ::testing::Test {
protected:
	void SetUp() override
	{
		UseTestFrame(frame, 0xee);
		glyphs.resize(CHAR_ROM_SIZE);
		ASSERT_TRUE(ReadSharedRom("Char ROM", glyphs.data(), CHAR_ROM_SIZE));
		machine = new RunningC64;
		ASSERT_TRUE(machine->roms_loaded());
	}
	void TearDown() override
	{
		delete machine;
		bufmem = nullptr;
	}

	int px(int line, int x) const { return frame[(line - FIRST_DISP_LINE) * 512 + x]; }

	// Screen code of an upper-case character as the start screen uses them
	static uint8 screen_code(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : c; }

	// Compares a text row, padded with spaces to 40 columns, pixel by pixel with the glyphs in the given colours
	void expect_row(int row, const std::string &text, int fg, int bg)
	{
		std::string padded = text + std::string(40 - text.size(), ' ');
		for (int col = 0; col < 40; col++)
			for (int r = 0; r < 8; r++) {
				uint8 bits = glyphs[screen_code(padded[col]) * 8 + r];
				for (int b = 0; b < 8; b++) {
					int line = TOP_LINE + row * 8 + r, x = LEFT_X + col * 8 + b;
					ASSERT_EQ(px(line, x), (bits & (0x80 >> b)) ? fg : bg)
						<< "row " << row << " column " << col << " '" << padded[col] << "' pixel " << r << "," << b;
				}
			}
	}

	// Whether the 8 x 8 cell shows only the given colour
	bool cell_is(int row, int col, int color) const
	{
		for (int r = 0; r < 8; r++)
			for (int b = 0; b < 8; b++)
				if (px(TOP_LINE + row * 8 + r, LEFT_X + col * 8 + b) != color)
					return false;
		return true;
	}

	std::vector<uint8> frame;
	std::vector<uint8> glyphs;
	RunningC64 *machine = nullptr;
};

TEST_F(VICBoot, StartScreen)
{
	ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();
	machine->RunFrames(2);

	// Border all round, background inside the 320 x 200 window
	for (int line = FIRST_DISP_LINE; line <= LAST_DISP_LINE; line++) {
		bool window = line >= TOP_LINE && line < TOP_LINE + 200;
		for (int x = 0; x < DISPLAY_X; x++) {
			bool border = !window || x < LEFT_X || x >= LEFT_X + 320;
			ASSERT_TRUE(!border || px(line, x) == LIGHT_BLUE) << "border at line " << line << " pixel " << x;
		}
	}

	expect_row(0, "", LIGHT_BLUE, BLUE);
	expect_row(1, "    **** COMMODORE 64 BASIC V2 ****", LIGHT_BLUE, BLUE);
	expect_row(2, "", LIGHT_BLUE, BLUE);
	expect_row(3, " 64K RAM SYSTEM  38911 BASIC BYTES FREE", LIGHT_BLUE, BLUE);
	expect_row(4, "", LIGHT_BLUE, BLUE);
	expect_row(5, "READY.", LIGHT_BLUE, BLUE);
	for (int row = 7; row < 25; row++)
		expect_row(row, "", LIGHT_BLUE, BLUE);

	// The cursor cell below READY. shows a light blue block or the background, whichever its blink phase is
	EXPECT_TRUE(cell_is(6, 0, LIGHT_BLUE) || cell_is(6, 0, BLUE));
	for (int col = 1; col < 40; col++)
		EXPECT_TRUE(cell_is(6, col, BLUE)) << "column " << col;
}

TEST_F(VICBoot, CursorCellBlinks)
{
	ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();

	// The cursor cell below READY. alternates between a light blue block and the background
	bool seen_block = false, seen_blank = false;
	for (int f = 0; f < 100 && !(seen_block && seen_blank); f++) {
		machine->RunFrames(1);
		seen_block |= cell_is(6, 0, LIGHT_BLUE);
		seen_blank |= cell_is(6, 0, BLUE);
		ASSERT_TRUE(cell_is(6, 0, LIGHT_BLUE) || cell_is(6, 0, BLUE)) << "frame " << f;
	}
	EXPECT_TRUE(seen_block);
	EXPECT_TRUE(seen_blank);
}

} // namespace
