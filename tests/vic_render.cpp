// The raster line renderer on constructed scenes: display modes, idle state, scrolling, borders, sprites, budgets.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "vic_fixture.h"

namespace {

// Pixels(8, BACK) is eight pixels of one colour, Pixels({ 2, 6 }) a list of two. The elements are
// ints, so that a background held in an int variable can stand in a braced list without a
// narrowing error.
typedef std::vector<int> Pixels;

// Colours of the default scene
const int BORDER = 14, BACK = 6;

// Every test gets its own machine, but the cases looped over within a test share it: registers,
// enabled sprites, screen memory and collision latches carry over from one case to the next unless
// they are set again.
class VICScene : public VICMachine {
protected:
	// The colours checked here are 0-15, so a byte still at 0xee is one the renderer did not
	// write.
	VICScene() : VICMachine(0xee) {}

	void SetUp() override
	{
		// The base class creates the machine and sets vic and ram, which the register writes below
		// go through, so it has to come first.
		VICMachine::SetUp();

		// Text, 25 rows, 40 columns, y scroll 3, matrix $0400, characters $3000, sprite data at $2000
		wr(0x11, 0x1b);
		wr(0x16, 0x08);
		// The high nibble 1 times $0400 gives the matrix at $0400; bits 1-3 hold 6, and 6 times
		// $0800 gives the characters at $3000, in RAM that glyph() can write.
		wr(0x18, 0x1c);
		wr(0x20, BORDER);
		wr(0x21, BACK);
	}

	// $D019 without the raster source, which latches on line 0 of every frame here
	int irq() { return rd(0x19) & 0xfe; }

	// The budget of every line of one whole frame, index = raster line
	std::vector<int> frame_budgets()
	{
		// run_to emulates at least one line before it compares, so calling it when the counter
		// already stands on the last line would run a whole extra frame. The check keeps
		// consecutive calls at exactly one frame each, which tests that count frames depend on.
		if (raster() != TOTAL_RASTERS - 1)
			run_to(TOTAL_RASTERS - 1);
		std::vector<int> budgets(TOTAL_RASTERS);
		for (int y = 0; y < TOTAL_RASTERS; y++)
			budgets[y] = emulate_line();
		return budgets;
	}

	// Rows of the buffer are 512 bytes apart and row 0 is FIRST_DISP_LINE, so only displayed lines
	// may be asked for. The line must have been emulated first: before that, its row holds the
	// previous frame or the fill.
	uint8 *line_ptr(int line) { return frame.data() + (line - FIRST_DISP_LINE) * 512; }
	int px(int line, int x) { return line_ptr(line)[x]; }
	Pixels pixels(int line, int x, int n) { return Pixels(line_ptr(line) + x, line_ptr(line) + x + n); }
	// The 8 pixels of character cell `col` (40-column window, no x scroll)
	Pixels cell(int line, int col) { return pixels(line, 32 + col * 8, 8); }

	void glyph(uint16 chars, int code, int row, uint8 bits) { ram[chars + code * 8 + row] = bits; }
	void put_char(int row, int col, uint8 code, uint8 color)
	{
		ram[0x0400 + row * 40 + col] = code;
		c64->Color[row * 40 + col] = color;
	}
	// Fills the 1000 cells shown and stops at $07E7, so the sprite pointers from $07F8 on keep
	// their values and sprites may be set up before or after.
	void fill_screen(uint8 code, uint8 color)
	{
		memset(ram + 0x0400, code, 1000);
		memset(c64->Color, color, 1000);
	}
	// Sprite n with its 63 data bytes at $2000 + n * 64, pointer in the matrix at $0400
	void sprite(int n, int x, int y, std::initializer_list<uint8> row, uint8 color = 1)
	{
		// A pointer counts blocks of 64 bytes: $80 * 64 = $2000 for sprite 0, $81 * 64 = $2040 for
		// sprite 1.
		ram[0x07f8 + n] = 0x80 + n;
		// The same bytes go into all 21 lines of the sprite. The list should hold three: with
		// fewer, the rest of each line keeps what an earlier call wrote.
		for (int r = 0; r < 21; r++) {
			int i = 0;
			for (uint8 b : row)
				ram[0x2000 + n * 64 + r * 3 + i++] = b;
		}
		wr(2 * n, x & 0xff);
		// $D010 holds the ninth X bit of all eight sprites, so only bit n is replaced. X = 351
		// ($15F) writes $5F to the sprite's own register and sets its bit here; X must stay below
		// 512, or the shifted value reaches the next sprite's bit.
		wr(0x10, (rd(0x10) & ~(1 << n)) | ((x >> 8) << n));
		wr(2 * n + 1, y);
		wr(0x27 + n, color);
		// This only adds sprite n to those enabled. Sprites of earlier calls stay on, and
		// expansion, priority and multicolour registers are left as they were.
		wr(0x15, rd(0x15) | (1 << n));
	}
	// Counts matching pixels over the whole visible line, whether they adjoin or not, so it
	// measures a sprite's width only while nothing else on the line has that colour.
	int span_of(int line, int color)
	{
		int n = 0;
		for (int x = 0; x < DISPLAY_X; x++)
			n += px(line, x) == color;
		return n;
	}
};

TEST_F(VICScene, StandardText)
{
	glyph(0x3000, 1, 0, 0xf0);
	glyph(0x3000, 1, 7, 0x81);
	put_char(0, 0, 1, 2);
	put_char(0, 39, 1, 5);
	put_char(1, 1, 1, 7);
	run_to(66);
	EXPECT_EQ(cell(51, 0), Pixels({ 2, 2, 2, 2, 6, 6, 6, 6 }));
	EXPECT_EQ(cell(58, 0), Pixels({ 2, 6, 6, 6, 6, 6, 6, 2 }));
	EXPECT_EQ(cell(51, 39), Pixels({ 5, 5, 5, 5, 6, 6, 6, 6 }));
	EXPECT_EQ(cell(59, 1), Pixels({ 7, 7, 7, 7, 6, 6, 6, 6 }));
	EXPECT_EQ(cell(52, 0), Pixels(8, BACK));
	EXPECT_EQ(pixels(51, 0, 32), Pixels(32, BORDER));
	EXPECT_EQ(pixels(51, 352, 32), Pixels(32, BORDER));
	EXPECT_EQ(frame[(51 - FIRST_DISP_LINE) * 512 + 384], 0xee) << "bytes past the visible 384 stay untouched";
}

TEST_F(VICScene, MulticolourTextByColourRamBit3)
{
	wr(0x16, 0x18);
	wr(0x22, 1);
	wr(0x23, 3);
	glyph(0x3000, 1, 0, 0x1b);	// pairs 00 01 10 11
	// Bit 3 of the colour makes this cell multicolour, and its low three bits give 5 for pair 11.
	// The next cell has colour 2 with bit 3 clear, so the same byte 0x1b is drawn there as eight
	// single pixels, 00011011.
	put_char(0, 0, 1, 8 + 5);
	put_char(0, 1, 1, 2);
	run_to(51);
	EXPECT_EQ(cell(51, 0), Pixels({ 6, 6, 1, 1, 3, 3, 5, 5 }));
	EXPECT_EQ(cell(51, 1), Pixels({ 6, 6, 6, 2, 2, 6, 2, 2 }));
}

TEST_F(VICScene, StandardBitmap)
{
	wr(0x11, 0x3b);
	wr(0x18, 0x18);	// matrix $0400, bitmap $2000
	// In bitmap mode the matrix byte holds both colours of a cell: the high nibble for 1 bits, the
	// low one for 0 bits, so 0x25 with 0xf0 gives four pixels of 2 and four of 5.
	ram[0x0400] = 0x25;
	ram[0x2000] = 0xf0;
	ram[0x0401] = 0x71;
	ram[0x2008 + 2] = 0x0f;
	ram[0x0400 + 40] = 0x34;
	ram[0x2000 + 40 * 8] = 0x80;
	run_to(59);
	EXPECT_EQ(cell(51, 0), Pixels({ 2, 2, 2, 2, 5, 5, 5, 5 }));
	EXPECT_EQ(cell(53, 1), Pixels({ 1, 1, 1, 1, 7, 7, 7, 7 }));
	EXPECT_EQ(cell(59, 0), Pixels({ 3, 4, 4, 4, 4, 4, 4, 4 }));
}

TEST_F(VICScene, MulticolourBitmap)
{
	wr(0x11, 0x3b);
	wr(0x16, 0x18);
	wr(0x18, 0x18);
	ram[0x0400] = 0x25;
	c64->Color[0] = 7;
	// The pairs 00 01 10 11 take their colours from $D021 (6), the matrix high nibble (2), its low
	// nibble (5) and colour RAM (7).
	ram[0x2000] = 0x1b;
	run_to(51);
	EXPECT_EQ(cell(51, 0), Pixels({ 6, 6, 2, 2, 5, 5, 7, 7 }));
}

TEST_F(VICScene, ExtendedColourTextPicksBackgroundByCodeBits)
{
	wr(0x11, 0x5b);
	wr(0x22, 1);
	wr(0x23, 3);
	wr(0x24, 4);
	glyph(0x3000, 1, 0, 0xf0);
	glyph(0x3000, 0x41, 0, 0x0f);	// never shown: codes use only their low 6 bits
	struct Case {
		uint8 code;
		int background;
	} const cases[] = {
		{ .code = 0x01, .background = 6 },
		{ .code = 0x41, .background = 1 },
		{ .code = 0x81, .background = 3 },
		{ .code = 0xc1, .background = 4 },
	};
	for (int i = 0; i < 4; i++)
		put_char(0, i, cases[i].code, 2);
	run_to(51);
	for (int i = 0; i < 4; i++) {
		int b = cases[i].background;
		// All four codes have the same low 6 bits and so show glyph 1. Had code $41 used its own
		// glyph, 0x0f, the background would come first in cell 1.
		EXPECT_EQ(cell(51, i), Pixels({ 2, 2, 2, 2, b, b, b, b })) << "cell " << i;
	}
}

TEST_F(VICScene, InvalidModesDrawBlackWithoutForeground)
{
	struct Mode {
		uint8 d011, d016;
	} const modes[] = {
		{ .d011 = 0x5b, .d016 = 0x18 },
		{ .d011 = 0x7b, .d016 = 0x08 },
		{ .d011 = 0x7b, .d016 = 0x18 },
	};
	// Both the text glyph and the bitmap area are filled with 1 bits, so whichever the mode
	// fetches would show foreground if the mode did not suppress it.
	fill_screen(1, 1);
	for (int r = 0; r < 8; r++)
		glyph(0x3000, 1, r, 0xff);
	memset(ram + 0x2000, 0xff, 0x2000);
	sprite(0, 24, 60, { 0xff, 0xff, 0xff });
	for (const Mode &m : modes) {
		wr(0x11, m.d011);
		wr(0x16, m.d016);
		rd(0x1f);
		run_to(70);
		EXPECT_EQ(pixels(51, 32, 320), Pixels(320, 0)) << std::hex << int(m.d011) << " " << int(m.d016);
		EXPECT_EQ(px(51, 31), BORDER);
		EXPECT_EQ(rd(0x1f), 0) << "no foreground for the sprite to collide with";
	}
}

TEST_F(VICScene, IdleStateShowsTheLastByteOfTheBank)
{
	struct Case {
		uint8 d011, d016;
		Pixels cell;
	} cases[] = {
		{ .d011 = 0x18, .d016 = 0x08, .cell = { 0, 6, 6, 6, 6, 6, 6, 0 } },	// text: $3FFF in colour 0
		{ .d011 = 0x18, .d016 = 0x18, .cell = { 0, 6, 6, 6, 6, 6, 6, 0 } },	// multicolour text
		{ .d011 = 0x58, .d016 = 0x08, .cell = { 6, 0, 0, 0, 0, 0, 0, 6 } },	// extended colour: $39FF
		{ .d011 = 0x38, .d016 = 0x08, .cell = { 0, 0, 0, 0, 0, 0, 0, 0 } },	// bitmap: black
		{ .d011 = 0x38, .d016 = 0x18, .cell = { 0, 0, 6, 6, 6, 6, 0, 0 } },	// multicolour bitmap: pairs of $3FFF
	};
	// The two idle bytes are complements, so a fetch from the wrong address shows up as an
	// inverted cell. Extended colour mode forces address bits 9 and 10 low, which turns $3FFF into
	// $39FF.
	ram[0x3fff] = 0x81;
	ram[0x39ff] = 0x7e;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << int(c.d011) << " " << int(c.d016));
		wr(0x11, c.d011);
		wr(0x16, c.d016);
		// With y scroll 0 the 25 rows end on line 247; 248-250 are idle inside the open border
		run_to(250);
		EXPECT_EQ(cell(249, 0), c.cell);
		EXPECT_EQ(cell(249, 39), c.cell);
	}
	// The idle byte comes from the current bank
	ram[0x7fff] = 0xf0;
	vic->ChangedVA(1);
	wr(0x11, 0x18);
	wr(0x16, 0x08);
	run_to(250);
	EXPECT_EQ(cell(249, 5), Pixels({ 0, 0, 0, 0, 6, 6, 6, 6 }));
}

// The budgets of this file: a bad line holds BA low in cycles 12-54 (43 cycles), a sprite fetching
// alone in cycles 55 + 2n to 59 + 2n (5), sprites 0 and 1 together in 55-61 (7); windows that
// meet join
const int BAD_LINE_HELD = 43, SPRITE_HELD = 5, TWO_SPRITES_HELD = 7;

TEST_F(VICScene, BadLinesFollowYScrollAndTheDisplayEnableOfLine48)
{
	std::vector<int> budgets = frame_budgets();
	int bad = 0;
	for (int y = 0; y < TOTAL_RASTERS; y++) {
		// Lines whose low three bits equal the y scroll of 3, from 51 to 243, are (243 - 51) / 8 +
		// 1 = 25, one for each character row.
		bool expect_bad = y >= 51 && y <= 243 && (y & 7) == 3;
		EXPECT_EQ(budgets[y], expect_bad ? 63 - BAD_LINE_HELD : 63) << "line " << y;
		bad += expect_bad;
	}
	EXPECT_EQ(bad, 25);

	// Display disabled on line 48: no bad line in the frame, even when enabled on line 49
	wr(0x11, 0x0b);
	run_to(48);
	wr(0x11, 0x1b);
	int lines_held = 0;
	for (int y = 49; y < TOTAL_RASTERS; y++)
		lines_held += emulate_line() != 63;
	EXPECT_EQ(lines_held, 0);
	EXPECT_EQ(pixels(60, 32, 320), Pixels(320, BACK)) << "idle graphics with byte $3FFF = 0";
}

// The cycle settings reach the chip through the machine's NewPrefs: a line gives the 6510
// NormalCycles, a bad line fetches NormalCycles - BadLineCycles matrix bytes from cycle 15 on
TEST_F(VICScene, BudgetsFollowTheCycleSettings)
{
	Prefs prefs = ThePrefs;
	prefs.NormalCycles = 60;
	prefs.BadLineCycles = 30;
	use_prefs(prefs);
	wr(0x15, 0x01);
	wr(0x01, 100);
	std::vector<int> budgets = frame_budgets();
	EXPECT_EQ(budgets[50], 60);
	// The 30 matrix fetches occupy cycles 15-44, and BA falls three cycles before the first:
	// cycles 12-44 are 33.
	EXPECT_EQ(budgets[51], 60 - 33) << "BA low from cycle 12 to the 30th fetch in cycle 44";
	EXPECT_EQ(budgets[101], 60 - SPRITE_HELD) << "a sprite's fetch still costs its cycles";
}

// New settings within a frame hold from the next line, with the same sprites fetching as before
TEST_F(VICScene, NewCycleSettingsHoldFromTheNextLine)
{
	wr(0x15, 0x01);
	wr(0x01, 100);
	run_to(60);
	Prefs prefs = ThePrefs;
	prefs.NormalCycles = 60;
	prefs.BadLineCycles = 30;
	use_prefs(prefs);
	EXPECT_EQ(run_to(66), 60);
	EXPECT_EQ(emulate_line(), 60 - 33) << "BA low from cycle 12 to the 30th fetch in cycle 44";
	EXPECT_EQ(run_to(101), 60 - SPRITE_HELD);
}

// The 6510 keeps the windows of lines it has not reached yet in their order: one that meets the
// last given joins it, six wait at most (the later ones of a line are left out), and those taken
// make room
TEST_F(VICScene, TheProcessorKeepsTheWindowsNotReached)
{
	MOS6510 *cpu = c64->TheCPU;
	auto take_all = [&]() {
		std::vector<uint32> got;
		uint32 from, to;
		while (cpu->TakeBAWindow(&from, &to)) {
			got.push_back(from);
			got.push_back(to);
		}
		return got;
	};
	// Windows already waiting would take up some of the six places and appear in the results, so
	// they are taken out first.
	take_all();
	const BACycles sprites[] = { { .from = 54, .to = 58 }, { .from = 62, .to = 72 } };
	const BACycles meeting[] = { { .from = 10, .to = 20 }, { .from = 30, .to = 31 } };
	const BACycles bad_line[] = { { .from = 11, .to = 53 }, { .from = 56, .to = 60 } };
	// Offsets count from the line's start cycle, both ends included. The window 1125-1135 of the
	// second line and 1136-1146 of the third adjoin and become 1125-1146. With 1054, 1062, 1117
	// and 1156 that makes five, 2011-2053 is the sixth, and both 2056-2060 and the whole line at
	// 3000 are left out.
	cpu->BALowLine(1000, sprites, 2);
	cpu->BALowLine(1063, sprites, 2);
	cpu->BALowLine(1126, meeting, 2);
	cpu->BALowLine(2000, bad_line, 2);
	cpu->BALowLine(3000, sprites, 2);
	EXPECT_EQ(take_all(), (std::vector<uint32>{ 1054, 1058, 1062, 1072, 1117, 1121, 1125, 1146,
	                                            1156, 1157, 2011, 2053 }));

	cpu->BALowLine(1000, sprites, 2);
	cpu->BALowLine(1063, sprites, 2);
	cpu->BALowLine(1126, sprites, 2);
	uint32 from, to;
	// Three lines of two windows fill all six places. Taking two frees exactly enough for both
	// windows of the line at 2000, and the line at 3000 again finds no room.
	ASSERT_TRUE(cpu->TakeBAWindow(&from, &to));
	ASSERT_TRUE(cpu->TakeBAWindow(&from, &to));
	cpu->BALowLine(2000, bad_line, 2);
	cpu->BALowLine(3000, sprites, 2);
	EXPECT_EQ(take_all(), (std::vector<uint32>{ 1117, 1121, 1125, 1135, 1180, 1184, 1188, 1198,
	                                            2011, 2053, 2056, 2060 }));
}

TEST_F(VICScene, BudgetsAreDecidedWithoutAFrameBuffer)
{
	// This machine is built without the base class's build(), so its memory is not cleared and
	// only budgets can be checked. It takes the place of the old one in c64, which TearDown
	// deletes.
	delete c64;
	bufmem = nullptr;
	ResetConsole();
	c64 = new C64;
	vic = c64->TheVIC;
	wr(0x11, 0x1b);
	wr(0x15, 0x01);
	wr(0x01, 100);
	std::vector<int> budgets = frame_budgets();
	EXPECT_EQ(budgets[51], 63 - BAD_LINE_HELD);
	EXPECT_EQ(budgets[52], 63);
	EXPECT_EQ(budgets[100], 63 - SPRITE_HELD);
}

TEST_F(VICScene, ScrollMovesGraphicsAndOpensAGap)
{
	glyph(0x3000, 1, 0, 0xff);
	put_char(0, 0, 1, 1);
	put_char(0, 39, 1, 1);

	wr(0x16, 0x0b);	// x scroll 3
	run_to(51);
	EXPECT_EQ(pixels(51, 31, 12), Pixels({ BORDER, BACK, BACK, BACK, 1, 1, 1, 1, 1, 1, 1, 1 }));
	// Cell 39 starts at pixel 32 + 39 * 8 + 3 = 347, and the border covers everything from 352 on,
	// which leaves five of its eight pixels visible.
	EXPECT_EQ(pixels(51, 343, 12), Pixels({ BACK, BACK, BACK, BACK, 1, 1, 1, 1, 1, BORDER, BORDER, BORDER }))
		<< "the last cell runs under the right border";

	wr(0x16, 0x08);
	wr(0x11, 0x1d);	// y scroll 5: the first row starts on line 53
	run_to(0);
	run_to(53);
	EXPECT_EQ(cell(51, 0), Pixels(8, BACK));
	EXPECT_EQ(cell(52, 0), Pixels(8, BACK));
	EXPECT_EQ(cell(53, 0), Pixels(8, 1));
}

TEST_F(VICScene, EveryXScrollShiftsTheWholeRowOfCells)
{
	for (int i = 0; i < 40; i++) {
		// Since 37 is odd, the 40 glyph bytes all differ, so a cell drawn from a neighbour's data
		// does not pass for the right one.
		glyph(0x3000, i + 1, 0, static_cast<uint8>(i * 37 + 11));
		put_char(0, i, i + 1, i % 15 + 1);
	}
	run_to(51);
	Pixels unscrolled = pixels(51, 32, 320);
	for (int scroll = 1; scroll < 8; scroll++) {
		SCOPED_TRACE(testing::Message() << "x scroll " << scroll);
		wr(0x16, 0x08 | scroll);
		run_to(51);
		EXPECT_EQ(pixels(51, 32, scroll), Pixels(scroll, BACK));
		// At scroll 3, pixels 35-351 must equal the first 317 of the unscrolled row; its last
		// three have moved under the border.
		EXPECT_EQ(pixels(51, 32 + scroll, 320 - scroll), Pixels(unscrolled.begin(), unscrolled.end() - scroll));
		EXPECT_EQ(pixels(51, 352, 32), Pixels(32, BORDER));
	}
}

TEST_F(VICScene, RowsAndColumnsSetTheBorders)
{
	struct Case {
		uint8 d011, d016;
		int first_line, last_line, first_x, last_x;
	} cases[] = {
		{ .d011 = 0x1b, .d016 = 0x08, .first_line = ROW25_YSTART, .last_line = ROW25_YSTOP - 1,
			.first_x = COL40_XSTART, .last_x = COL40_XSTOP - 1 },
		{ .d011 = 0x13, .d016 = 0x08, .first_line = ROW24_YSTART, .last_line = ROW24_YSTOP - 1,
			.first_x = COL40_XSTART, .last_x = COL40_XSTOP - 1 },
		{ .d011 = 0x1b, .d016 = 0x00, .first_line = ROW25_YSTART, .last_line = ROW25_YSTOP - 1,
			.first_x = COL38_XSTART, .last_x = COL38_XSTOP - 1 },
		{ .d011 = 0x13, .d016 = 0x00, .first_line = ROW24_YSTART, .last_line = ROW24_YSTOP - 1,
			.first_x = COL38_XSTART, .last_x = COL38_XSTOP - 1 },
		// display disabled: the border never opens
		{ .d011 = 0x0b, .d016 = 0x08, .first_line = 1, .last_line = 0, .first_x = COL40_XSTART, .last_x = COL40_XSTOP - 1 },
	};
	for (int r = 0; r < 8; r++)
		glyph(0x3000, 1, r, 0xff);
	fill_screen(1, 1);
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << int(c.d011) << " " << int(c.d016));
		wr(0x11, c.d011);
		wr(0x16, c.d016);
		// The first run finishes the frame in which the registers changed, because the border's
		// state carries over from line to line; the second draws the lines checked, with one
		// setting throughout.
		run_to(TOTAL_RASTERS - 1);
		run_to(LAST_DISP_LINE);
		for (int y = FIRST_DISP_LINE; y <= LAST_DISP_LINE; y++) {
			bool open = y >= c.first_line && y <= c.last_line;
			// The two counts add up to DISPLAY_X, so together they also rule out a pixel of some
			// third colour. In the last case first_line is above last_line, so no line counts as
			// open.
			ASSERT_EQ(span_of(y, 1), open ? c.last_x - c.first_x + 1 : 0) << "line " << y;
			ASSERT_EQ(span_of(y, BORDER), open ? DISPLAY_X - (c.last_x - c.first_x + 1) : DISPLAY_X) << "line " << y;
			if (open) {
				ASSERT_EQ(px(y, c.first_x - 1), BORDER);
				ASSERT_EQ(px(y, c.first_x), 1);
				ASSERT_EQ(px(y, c.last_x), 1);
				ASSERT_EQ(px(y, c.last_x + 1), BORDER);
			}
		}
	}
}

TEST_F(VICScene, BorderMissedByASwitchTo24RowsStaysOpen)
{
	run_to(249);
	wr(0x11, 0x13);
	run_to(260);
	EXPECT_EQ(px(260, 100), BACK);
	run_to(30);
	EXPECT_EQ(px(30, 100), BACK) << "still open in the next frame";
	run_to(ROW24_YSTOP);
	EXPECT_EQ(px(ROW24_YSTOP, 100), BORDER);
	EXPECT_EQ(px(ROW24_YSTOP - 1, 100), BACK);
}

TEST_F(VICScene, VideoMatrixReadsWrapAt1024)
{
	// A video counter past the matrix, as a snapshot may hold it, reads cells from the start again
	glyph(0x3000, 1, 0, 0xff);
	for (int i = 0; i < 1024; i++) {
		ram[0x0400 + i] = 1;
		c64->Color[i] = i % 15 + 1;
	}
	MOS6569State st;
	vic->GetState(&st);
	st.vc_base = 1030;
	vic->SetState(&st);
	run_to(51);
	for (int col = 0; col < 40; col++)
		ASSERT_EQ(px(51, 32 + col * 8), (1030 + col) % 1024 % 15 + 1) << "cell " << col;
}

TEST_F(VICScene, SpritePositionAndLines)
{
	struct Case {
		bool x_exp, y_exp;
		int width, first_line, last_line;
	} cases[] = {
		{ .x_exp = false, .y_exp = false, .width = 24, .first_line = 101, .last_line = 121 },
		{ .x_exp = true, .y_exp = false, .width = 48, .first_line = 101, .last_line = 121 },
		{ .x_exp = false, .y_exp = true, .width = 24, .first_line = 101, .last_line = 142 },
		{ .x_exp = true, .y_exp = true, .width = 48, .first_line = 101, .last_line = 142 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "x exp " << c.x_exp << " y exp " << c.y_exp);
		sprite(0, 100, 100, { 0xff, 0xff, 0xff }, 2);
		wr(0x1d, c.x_exp);
		wr(0x17, c.y_exp);
		run_to(99);
		for (int y = 100; y < 150; y++) {
			int budget = emulate_line();
			bool shown = y >= c.first_line && y <= c.last_line;
			// The data of each line shown is fetched on the line before it
			bool fetches = y >= c.first_line - 1 && y < c.last_line;
			ASSERT_EQ(span_of(y, 2), shown ? c.width : 0) << "line " << y;
			ASSERT_EQ(budget, 63 - ((y & 7) == 3 ? BAD_LINE_HELD : 0) - (fetches ? SPRITE_HELD : 0)) << "line " << y;
			if (shown) {
				ASSERT_EQ(px(y, 107), BACK);
				// Sprite X coordinates are 8 less than buffer positions: X = 100 starts at pixel
				// 108, just as X = 24 starts at pixel 32, the window's left edge.
				ASSERT_EQ(px(y, 108), 2);
				ASSERT_EQ(px(y, 108 + c.width - 1), 2);
				ASSERT_EQ(px(y, 108 + c.width), BACK);
			}
		}
	}
}

TEST_F(VICScene, ClearingTheEnableBitDoesNotStopADisplayedSprite)
{
	sprite(0, 100, 100, { 0xff, 0x00, 0x00 }, 2);
	run_to(105);
	wr(0x15, 0x00);
	run_to(121);
	EXPECT_EQ(span_of(121, 2), 8);
	run_to(122);
	EXPECT_EQ(span_of(122, 2), 0);
}

TEST_F(VICScene, SpritesAtTheRightEdge)
{
	struct Case {
		int x;
		bool x_exp;
		uint8 collisions;
	} cases[] = {
		{ .x = 351, .x_exp = false, .collisions = 0x03 },
		{ .x = 352, .x_exp = false, .collisions = 0x00 },
		{ .x = 327, .x_exp = true, .collisions = 0x03 },
		{ .x = 328, .x_exp = true, .collisions = 0x00 },
		{ .x = 24, .x_exp = false, .collisions = 0x03 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "x " << c.x << " x exp " << c.x_exp);
		sprite(0, c.x, 100, { 0xff, 0xff, 0xff }, 2);
		sprite(1, c.x, 100, { 0xff, 0xff, 0xff }, 3);
		wr(0x1d, c.x_exp ? 0x03 : 0x00);
		// The lines up to here may still show the previous case's sprites. Their collisions are
		// dropped only now, and the latch has to be read as well as $D019 acknowledged, since a
		// latch that is not clear keeps the next collision from raising the interrupt.
		run_to(0);
		rd(0x1e);
		wr(0x19, 0xff);
		run_to(110);
		EXPECT_EQ(rd(0x1e), c.collisions);
		EXPECT_EQ(irq() & 0x04, c.collisions ? 0x04 : 0x00);
		EXPECT_EQ(span_of(110, 3), 0) << "sprite 0 wins the overlap";
		EXPECT_EQ(pixels(110, 352, 32), Pixels(32, BORDER));
		EXPECT_EQ(pixels(110, 0, 32), Pixels(32, BORDER));
	}
	EXPECT_EQ(px(110, 32), 2) << "X = 24 starts at the left edge of the window";
}

TEST_F(VICScene, PriorityBehindACharacter)
{
	struct Case {
		int x;
		bool x_exp;
		int x_scroll, col;
		uint8 glyph;
	} cases[] = {
		{ .x = 40, .x_exp = false, .x_scroll = 0, .col = 2, .glyph = 0xf0 },
		{ .x = 40, .x_exp = false, .x_scroll = 3, .col = 2, .glyph = 0xf0 },
		// the character covers pixels 25-32 of the sprite
		{ .x = 31, .x_exp = true, .x_scroll = 0, .col = 4, .glyph = 0xff },
		{ .x = 31, .x_exp = true, .x_scroll = 5, .col = 4, .glyph = 0xc3 },
	};
	for (const Case &c : cases)
		for (int behind = 0; behind < 2; behind++) {
			SCOPED_TRACE(testing::Message() << "x " << c.x << " x exp " << c.x_exp << " x scroll " << c.x_scroll
							<< (behind ? " behind" : " in front"));
			memset(ram + 0x0400, 0, 1000);
			glyph(0x3000, 1, 0, c.glyph);
			put_char(2, c.col, 1, 1);	// row 2 starts on line 67
			sprite(0, c.x, 66, { 0xff, 0xff, 0xff }, 2);
			wr(0x1d, c.x_exp);
			wr(0x16, 0x08 | c.x_scroll);
			wr(0x1b, behind);
			run_to(0);
			rd(0x1f);
			run_to(67);
			int width = c.x_exp ? 48 : 24;
			for (int x = c.x + 8; x < c.x + 8 + width; x++) {
				// The pixel's position within the character: with x scroll 3 and column 2, pixel
				// 51 is bit 0, the leftmost. Values outside 0-7 lie beside the character, where
				// the sprite shows whatever its priority.
				int bit = x - 32 - c.x_scroll - c.col * 8;
				bool fore = bit >= 0 && bit < 8 && (c.glyph & (0x80 >> bit));
				ASSERT_EQ(px(67, x), behind && fore ? 1 : 2) << "pixel " << x;
			}
			// The collision is recorded with either priority, and the second read shows that the
			// first one cleared it.
			EXPECT_EQ(rd(0x1f), 0x01);
			EXPECT_EQ(rd(0x1f), 0x00);
		}
}

TEST_F(VICScene, MulticolourForegroundTreatsPair01AsBackground)
{
	wr(0x16, 0x18);
	glyph(0x3000, 1, 0, 0x55);	// all pairs 01: background for sprites
	// The pair 10 lies on pixels 58-59, within the 56-63 that the sprite covers at X = 48. At X =
	// 40 it covers 48-55, where the glyph has only 01 pairs.
	glyph(0x3000, 2, 0, 0x20);	// one pair 10: foreground
	put_char(2, 2, 1, 8 + 1);
	put_char(2, 3, 2, 8 + 1);
	sprite(0, 40, 66, { 0xff, 0x00, 0x00 }, 2);	// cell 2 only
	run_to(68);
	EXPECT_EQ(rd(0x1f), 0x00);
	sprite(0, 48, 66, { 0xff, 0x00, 0x00 }, 2);	// cell 3
	run_to(68);
	EXPECT_EQ(rd(0x1f), 0x01);
}

TEST_F(VICScene, MulticolourSprites)
{
	wr(0x25, 4);
	wr(0x26, 5);
	wr(0x1c, 0x01);
	// Pair 01 takes $D025, 10 the sprite's own colour and 11 $D026. Each byte is 8 pixels wide, so
	// the check at 124 sees the third byte; expanded it is 16 wide, and the third starts at 140.
	sprite(0, 100, 100, { 0x1b, 0x1b, 0x1b }, 2);	// pairs 00 01 10 11
	run_to(101);
	EXPECT_EQ(pixels(101, 108, 8), Pixels({ BACK, BACK, 4, 4, 2, 2, 5, 5 }));
	EXPECT_EQ(pixels(101, 124, 8), Pixels({ BACK, BACK, 4, 4, 2, 2, 5, 5 }));

	wr(0x1d, 0x01);
	run_to(101);
	EXPECT_EQ(pixels(101, 108, 16), Pixels({ BACK, BACK, BACK, BACK, 4, 4, 4, 4, 2, 2, 2, 2, 5, 5, 5, 5 }));
	EXPECT_EQ(pixels(101, 140, 16), Pixels({ BACK, BACK, BACK, BACK, 4, 4, 4, 4, 2, 2, 2, 2, 5, 5, 5, 5 }));

	// Pairs that straddle groups of four pixels and words of the line
	sprite(0, 101, 100, { 0x1b, 0x1b, 0x1b }, 2);
	wr(0x1d, 0x00);
	run_to(101);
	EXPECT_EQ(pixels(101, 109, 8), Pixels({ BACK, BACK, 4, 4, 2, 2, 5, 5 }));
	sprite(0, 115, 100, { 0x1b, 0x1b, 0x1b }, 2);
	wr(0x1d, 0x01);
	run_to(101);
	EXPECT_EQ(pixels(101, 123, 16), Pixels({ BACK, BACK, BACK, BACK, 4, 4, 4, 4, 2, 2, 2, 2, 5, 5, 5, 5 }));
	EXPECT_EQ(pixels(101, 155, 16), Pixels({ BACK, BACK, BACK, BACK, 4, 4, 4, 4, 2, 2, 2, 2, 5, 5, 5, 5 }));
}

TEST_F(VICScene, SpriteCollisionInterruptOnlyWhenTheLatchWasClear)
{
	wr(0x1a, 0x06);
	sprite(0, 100, 100, { 0xff, 0x00, 0x00 }, 2);
	sprite(1, 104, 100, { 0xff, 0x00, 0x00 }, 3);
	run_to(101);
	// Bits 4-6 of $D019 read as 1, which makes 0x70 the value with nothing pending. Bit 2 is the
	// sprite collision and bit 7 says that an enabled source is raised.
	EXPECT_EQ(irq(), 0xf4);
	EXPECT_TRUE(cpu_request());
	EXPECT_EQ(px(101, 112), 2) << "lower sprite number in front";
	EXPECT_EQ(px(101, 116), 3);

	// Acknowledged but the latch not read: the next collisions raise nothing
	wr(0x19, 0x04);
	run_to(101);
	EXPECT_EQ(irq(), 0x70);
	EXPECT_FALSE(cpu_request());
	EXPECT_EQ(rd(0x1e), 0x03);
	EXPECT_EQ(rd(0x1e), 0x00);
	run_to(101);
	EXPECT_EQ(irq(), 0xf4);

	// Background collision: its own bit
	wr(0x19, 0xff);
	glyph(0x3000, 1, 0, 0xff);
	put_char(6, 9, 1, 1);	// row 6 starts on line 99
	sprite(2, 96, 98, { 0x80, 0x00, 0x00 }, 4);	// pixel 104 on line 99
	run_to(99);
	EXPECT_EQ(irq(), 0xf2);
	EXPECT_TRUE(cpu_request());
	EXPECT_EQ(rd(0x1f), 0x04);

	// A frame without overlaps sets nothing
	wr(0x15, 0x00);
	rd(0x1e);
	rd(0x1f);
	wr(0x19, 0xff);
	run_to(99);
	run_to(200);
	EXPECT_EQ(irq(), 0x70);
}

TEST_F(VICScene, CollisionMarksOfExpandedSpritesDoNotOutliveTheirLine)
{
	// 0 and 1 overlap over 48 pixels; later 2 and 3 are apart, 2 on pixels 0 and 1 covered before
	sprite(0, 100, 100, { 0xff, 0xff, 0xff }, 2);
	sprite(1, 100, 100, { 0xff, 0xff, 0xff }, 3);
	sprite(2, 130, 130, { 0xff, 0xff, 0xff }, 4);
	sprite(3, 250, 130, { 0xff, 0xff, 0xff }, 5);
	wr(0x1d, 0x03);
	run_to(0);
	rd(0x1e);
	run_to(140);
	// Sprite 2 covers pixels 138-161, of which 138-155 were overlapped by sprites 0 and 1 on
	// earlier lines. Marks left over from those would add bit 2 here.
	EXPECT_EQ(rd(0x1e), 0x03);
	EXPECT_EQ(span_of(140, 4), 24);
}

TEST_F(VICScene, PreferencesTurnSpritesAndCollisionsOff)
{
	struct Case {
		bool sprites_on, collisions;
		uint8 latch;
	} cases[] = {
		{ .sprites_on = true, .collisions = true, .latch = 0x03 },
		{ .sprites_on = true, .collisions = false, .latch = 0x00 },
		{ .sprites_on = false, .collisions = true, .latch = 0x00 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "sprites " << c.sprites_on << " collisions " << c.collisions);
		Prefs prefs = ThePrefs;
		prefs.SpritesOn = c.sprites_on;
		prefs.SpriteCollisions = c.collisions;
		use_prefs(prefs);
		sprite(0, 100, 100, { 0xff, 0x00, 0x00 }, 2);
		sprite(1, 104, 100, { 0xff, 0x00, 0x00 }, 3);
		rd(0x1e);
		// Turning sprites off suppresses their pixels and collisions but not the fetches, so the
		// processor keeps the same timing under every setting.
		EXPECT_EQ(run_to(101), 63 - TWO_SPRITES_HELD) << "the data is fetched either way";
		EXPECT_EQ(span_of(101, 2), c.sprites_on ? 8 : 0);
		EXPECT_EQ(rd(0x1e), c.latch);
	}
}

TEST_F(VICScene, NoSpritesInsideTheClosedBorderButTheyStillCostCycles)
{
	sprite(0, 100, 250, { 0xff, 0xff, 0xff }, 2);
	sprite(1, 100, 250, { 0xff, 0xff, 0xff }, 3);
	rd(0x1e);
	EXPECT_EQ(run_to(250), 63 - TWO_SPRITES_HELD);
	for (int y = 251; y <= 271; y++) {
		EXPECT_EQ(emulate_line(), y < 271 ? 63 - TWO_SPRITES_HELD : 63) << "line " << y;
		EXPECT_EQ(span_of(y, BORDER), DISPLAY_X);
	}
	EXPECT_EQ(rd(0x1e), 0x00);
}

TEST_F(VICScene, ReInitColorsKeepsTheDrawnPictureAndTheRestOfEachLine)
{
	glyph(0x3000, 1, 0, 0xf0);
	fill_screen(1, 2);
	sprite(0, 100, 100, { 0xff, 0xff, 0xff }, 7);
	run_to(TOTAL_RASTERS - 1);
	std::vector<uint8> before = frame;
	vic->ReInitColors();
	EXPECT_EQ(frame, before);
	run_to(101);
	EXPECT_EQ(px(101, 108), 7);
	EXPECT_EQ(px(51, 32), 2);
	EXPECT_EQ(px(51, 0), BORDER);
}

TEST_F(VICScene, SkippedFramesAreCountedButNotDrawn)
{
	Prefs prefs = ThePrefs;
	prefs.SkipFrames = 2;
	use_prefs(prefs);
	sprite(0, 100, 100, { 0xff, 0xff, 0xff }, 2);
	sprite(1, 100, 100, { 0xff, 0xff, 0xff }, 3);
	for (int f = 0; f < 4; f++) {
		// Every frame on a new buffer of 0xee, which a drawn frame fills whole
		std::vector<uint8> next(frame.size(), 0xee);
		frame.swap(next);
		// After the swap, the old storage belongs to next and is freed at the end of this pass, so
		// bufmem must point to the new one before any line is emulated.
		bufmem = frame.data();
		rd(0x1e);
		std::vector<int> budgets = frame_budgets();
		// This parity holds because frame_budgets runs exactly one frame per pass.
		bool drawn = !(f & 1);	// the frames after construction: drawn, skipped, drawn, ...
		SCOPED_TRACE(testing::Message() << "frame " << f);
		EXPECT_EQ(px(100, 100), drawn ? BACK : 0xee);
		EXPECT_EQ(budgets[51], 63 - BAD_LINE_HELD);
		EXPECT_EQ(budgets[107], 63 - BAD_LINE_HELD - TWO_SPRITES_HELD);
		EXPECT_EQ(budgets[110], 63 - TWO_SPRITES_HELD);
		EXPECT_EQ(rd(0x1e), drawn ? 0x03 : 0x00) << "collisions only in drawn frames";
	}
}

} // namespace
