// The touch keyboard, the placeholder KERNAL and the screen copy in a whole machine with the real ROM images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nds.h>

#include "C64.h"
#include "Display.h"
#include "Prefs.h"
#include "VIC.h"
#include "harness.h"
#include "main.h"

#include "host/touch_typist.h"

namespace {

const uint16 PEN_UP = 0x40;

// Pen on a point of the lower screen for three frames, then lifted for three, as the second
// processor would report it
void tap(RunningC64 &machine, int x, int y)
{
	IPC->touchXpx = x;
	IPC->touchYpx = y;
	IPC->buttons = IPC->buttons & ~PEN_UP;
	machine.RunFrames(3);
	IPC->buttons = IPC->buttons | PEN_UP;
	machine.RunFrames(3);
}

void type(RunningC64 &machine, const std::string &text)
{
	const host::KeyTap shift = host::ShiftTap();
	for (char c : text) {
		host::KeyTap t;
		ASSERT_TRUE(host::FindKeyTap(c, &t)) << c;
		if (t.shift)
			tap(machine, shift.x, shift.y);
		tap(machine, t.x, t.y);
		if (t.shift)
			tap(machine, shift.x, shift.y);
	}
}

std::string trimmed(std::string s)
{
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

// A machine with the platform set-up, on a card with the ROM images, booted to READY
class TouchKeyboardMachine : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(ResetFrontEnd());
		running = std::make_unique<RunningC64>();
		ASSERT_TRUE(running->roms_loaded());
		ASSERT_TRUE(running->WaitForText("READY.", 300));
	}

	TestCard card;
	std::unique_ptr<RunningC64> running;
};

TEST_F(TouchKeyboardMachine, TapsOnTheKeyboardTypeIntoBasic)
{
	RunningC64 &machine = *running;
	type(machine, "PRINT 1+1:PRINT \"AB!\"\n");
	machine.RunFrames(10);
	int row = 0;
	while (row < 23 && trimmed(machine.ScreenLine(row)) != "PRINT 1+1:PRINT \"AB!\"")
		row++;
	ASSERT_LT(row, 23) << machine.ScreenText();
	EXPECT_EQ(trimmed(machine.ScreenLine(row + 1)), " 2");
	EXPECT_EQ(trimmed(machine.ScreenLine(row + 2)), "AB!");
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Plain) << "every SHIFT was tapped twice";
}

// The keys that type no character: CTRL + 9 (reverse on), CLR, HOME, and RESTORE pulling the NMI
TEST_F(TouchKeyboardMachine, ControlKeysAndRestoreReachTheC64)
{
	RunningC64 &machine = *running;
	type(machine, std::string{ host::TYPE_CLR, host::TYPE_CTRL, '9' } + "AB");
	machine.RunFrames(5);
	EXPECT_EQ(machine.c64->RAM[0x400], 0x81) << "reversed A at the top left";
	EXPECT_EQ(machine.c64->RAM[0x401], 0x82);
	type(machine, std::string{ host::TYPE_HOME } + "X");
	machine.RunFrames(5);
	EXPECT_EQ(machine.c64->RAM[0x400], 0x98) << "reversed X over the A";

	// An NMI routine of our own: INC $C010, RTI
	const uint8 handler[] = { 0xee, 0x10, 0xc0, 0x40 };
	memcpy(machine.c64->RAM + 0xc000, handler, sizeof(handler));
	machine.c64->RAM[0xc010] = 0;
	machine.c64->RAM[0x318] = 0x00;
	machine.c64->RAM[0x319] = 0xc0;
	type(machine, std::string{ host::TYPE_RESTORE, host::TYPE_RESTORE });
	EXPECT_EQ(machine.c64->RAM[0xc010], 2);
}

TEST(DisplayMachine, PlaceholderKernalTellsWhereTheRomsBelong)
{
	RunningC64 machine;
	std::string dir = std::string(TEVRO_SOURCE_DIR) + "/arm9/source/placeholder/";
	const struct {
		const char *file;
		uint8 *rom;
		unsigned size;
	} images[] = {
		{ .file = "kernal.bin", .rom = machine.c64->Kernal, .size = KERNAL_ROM_SIZE },
		{ .file = "chargen.bin", .rom = machine.c64->Char, .size = CHAR_ROM_SIZE },
	};
	for (const auto &image : images) {
		FILE *f = fopen((dir + image.file).c_str(), "rb");
		ASSERT_NE(f, nullptr) << image.file;
		ASSERT_EQ(fread(image.rom, 1, image.size, f), image.size);
		fclose(f);
	}
	machine.c64->Reset();
	machine.RunFrames(5);

	// Row 3 from column 11, in screen codes of the lower/upper case set, in white
	const std::string title = "ROM images missing";
	for (size_t i = 0; i < title.size(); i++) {
		char c = title[i];
		int code = c >= 'a' && c <= 'z' ? c - 'a' + 1 : c;
		EXPECT_EQ(machine.c64->RAM[0x400 + 3 * 40 + 11 + i], code) << "column " << 11 + i;
		EXPECT_EQ(machine.c64->Color[3 * 40 + 11 + i] & 15, 1);
	}
	// The file names the user has to supply
	std::string screen;
	for (int i = 0; i < 1000; i++) {
		uint8 code = machine.c64->RAM[0x400 + i];
		screen += code >= 65 && code <= 90 ? static_cast<char>(code) : code >= 1 && code <= 26 ? static_cast<char>('a' + code - 1) : static_cast<char>(code);
	}
	for (const char *name : { "Basic ROM", "Kernal ROM", "Char ROM", "1541 ROM", "(rd/)" })
		EXPECT_NE(screen.find(name), std::string::npos) << name;
}

} // namespace

namespace {

// The screen copy on a booted machine: a character put on row 2 reaches the bitmap with the
// whole lines of its row, while lines nothing wrote since the last copy are not copied again
// (marked in the bitmap, they keep the mark)
class ScreenCopyMachine : public TouchKeyboardMachine {};

TEST_F(ScreenCopyMachine, OnlyTheLinesDrawnSinceTheLastCopyAreCopied)
{
	RunningC64 &machine = *running;
	machine.RunFrames(2);
	const int pitch = BITMAP_MOD / 2;
	const int border_line = 5, text_line = 51 + 8 * 20 - FIRST_DISP_LINE;	// top border, text row 20
	frontBuffer[border_line * pitch + 100] = 0xabcd;
	frontBuffer[text_line * pitch + 100] = 0xabcd;
	frontBuffer[text_line * pitch + 191] = 0xabcd;
	machine.c64->RAM[0x0400 + 2 * 40 + 5] = 1;
	// A drawn frame is copied at the start of the next drawn one
	machine.RunFrames(2 * ThePrefs.SkipFrames + 1);
	EXPECT_EQ(frontBuffer[border_line * pitch + 100], 0xabcd);
	EXPECT_EQ(frontBuffer[text_line * pitch + 100], 0xabcd);
	EXPECT_EQ(frontBuffer[text_line * pitch + 191], 0xabcd);
	const int row_first = 51 + 8 * 2 - FIRST_DISP_LINE;
	for (int y = row_first; y < row_first + 8; y++)
		EXPECT_EQ(memcmp(frontBuffer + y * pitch, bufmem + y * BITMAP_MOD, DISPLAY_X), 0) << "line " << y;
	bool letter = false;
	for (int y = row_first; y < row_first + 8; y++)
		letter = letter || memcmp(bufmem + y * BITMAP_MOD, bufmem + (y + 8) * BITMAP_MOD, DISPLAY_X) != 0;
	EXPECT_TRUE(letter) << "the letter is drawn in the frame buffer";
}

} // namespace
