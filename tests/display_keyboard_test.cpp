// Taps on the touch keyboard: which key reaches the C64 matrix, for how long, and with or without SHIFT.
#include <gtest/gtest.h>

#include <cstring>

#include <nds.h>

#include "Display.h"
#include "display_fixture.h"
#include "host/touch_typist.h"
#include "keyboard/keyboard.h"

namespace {

const uint16 PEN_UP = 0x40;

class KeyboardTest : public DisplayTest {
protected:
	void SetUp() override
	{
		DisplayTest::SetUp();
		memset(key_matrix, 0xff, sizeof(key_matrix));
		memset(rev_matrix, 0xff, sizeof(rev_matrix));
	}

	// One frame of the second processor's touch publication followed by the keyboard poll
	void poll(bool pen_down, int x = 0, int y = 0)
	{
		if (pen_down) {
			IPC->touchXpx = x;
			IPC->touchYpx = y;
			IPC->buttons = IPC->buttons & ~PEN_UP;
		} else {
			IPC->buttons = IPC->buttons | PEN_UP;
		}
		display.PollKeyboard(key_matrix, rev_matrix, &joystick);
	}

	// Pen down for a frame, then lifted: the key is pressed in the lifting frame
	void tap(int x, int y)
	{
		poll(true, x, y);
		poll(false);
	}

	// Centre of a key cell (column, row counted from screen line 96)
	void tap_cell(int col, int row)
	{
		tap(col * 8 + 4, KEYBOARD_TOP + row * 8 + 4);
	}

	bool matrix_idle() const
	{
		for (int i = 0; i < 8; i++)
			if (key_matrix[i] != 0xff || rev_matrix[i] != 0xff)
				return false;
		return true;
	}

	// The matrices exactly as they are with `key` alone held (key -1: none)
	void expect_only(int key) const
	{
		uint8 km[8], rm[8];
		memset(km, 0xff, 8);
		memset(rm, 0xff, 8);
		if (key >= 0) {
			if (key & 0x80) {
				km[6] &= ~0x10;
				rm[4] &= ~0x40;
			}
			int row = (key >> 3) & 7, col = key & 7;
			km[row] &= ~(1 << col);
			rm[col] &= ~(1 << row);
		}
		for (int i = 0; i < 8; i++) {
			EXPECT_EQ(key_matrix[i], km[i]) << "key matrix byte " << i << " for key " << key;
			EXPECT_EQ(rev_matrix[i], rm[i]) << "reverse matrix byte " << i << " for key " << key;
		}
	}

	bool map_shows(const uint16 *picture) const
	{
		return memcmp(map, picture, 512 * 2) == 0;
	}

	C64Display display{ nullptr };
	uint8 key_matrix[8], rev_matrix[8], joystick = 0xff;
};

TEST_F(KeyboardTest, TappedKeyIsHeldForExactlyOneFrame)
{
	tap_cell(10, 2); // digit 5
	expect_only(16);
	poll(false);
	EXPECT_TRUE(matrix_idle());
	EXPECT_EQ(keystate[16], 0);
}

TEST_F(KeyboardTest, CellsPressTheirKeysInThePlainPicture)
{
	struct Case {
		const char *what;
		int col, row;
		int key;
	};
	const Case cases[] = {
		{ .what = "left arrow", .col = 1, .row = 2, .key = 57 },
		{ .what = "digit 1", .col = 2, .row = 3, .key = 56 },
		{ .what = "digit 0", .col = 20, .row = 2, .key = 35 },
		{ .what = "pound", .col = 26, .row = 2, .key = 48 },
		{ .what = "CLR/HOME", .col = 28, .row = 2, .key = 51 },
		{ .what = "INST/DEL", .col = 31, .row = 3, .key = 0 },
		{ .what = "INST/DEL above its key", .col = 30, .row = 1, .key = 0 },
		{ .what = "Q", .col = 3, .row = 4, .key = 62 },
		{ .what = "up arrow", .col = 27, .row = 5, .key = 54 },
		{ .what = "RESTORE", .col = 30, .row = 4, .key = -1 },
		{ .what = "RUN/STOP key", .col = 1, .row = 6, .key = 63 },
		{ .what = "A", .col = 4, .row = 6, .key = 10 },
		{ .what = "=", .col = 27, .row = 7, .key = 53 },
		{ .what = "RETURN", .col = 29, .row = 6, .key = 1 },
		{ .what = "Z", .col = 5, .row = 8, .key = 12 },
		{ .what = "/", .col = 24, .row = 9, .key = 55 },
		{ .what = "cursor down", .col = 28, .row = 8, .key = 7 },
		{ .what = "cursor right", .col = 31, .row = 9, .key = 2 },
		{ .what = "SPACE", .col = 6, .row = 10, .key = 60 },
		{ .what = "SPACE end", .col = 23, .row = 11, .key = 60 },
		{ .what = "F1", .col = 24, .row = 10, .key = 4 },
		{ .what = "F3", .col = 27, .row = 10, .key = 5 },
		{ .what = "F5", .col = 28, .row = 11, .key = 6 },
		{ .what = "F7", .col = 31, .row = 10, .key = 3 },
		{ .what = "empty cell of row 0", .col = 10, .row = 0, .key = -1 },
		{ .what = "left of SPACE", .col = 3, .row = 10, .key = -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		tap_cell(c.col, c.row);
		expect_only(c.key);
		poll(false);
		EXPECT_TRUE(matrix_idle());
	}
}

TEST_F(KeyboardTest, TapsOutsideTheKeyAreaPressNothing)
{
	struct Case {
		const char *what;
		int x, y;
		int key;
	};
	const Case cases[] = {
		{ .what = "leftmost cell column", .x = 7, .y = KEYBOARD_TOP + 20, .key = -1 },
		{ .what = "7 lines above the keyboard: the bare case of row 0", .x = 100, .y = KEYBOARD_TOP - 7, .key = -1 },
		{ .what = "8 lines above the keyboard", .x = 100, .y = KEYBOARD_TOP - 8, .key = -1 },
		{ .what = "upper half of the screen", .x = 100, .y = 10, .key = -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		tap(c.x, c.y);
		expect_only(c.key);
		poll(false);
	}
}

TEST_F(KeyboardTest, ShiftSwitchesPictureAndAddsShiftToCharacterKeys)
{
	ASSERT_TRUE(map_shows(keyboard_Map));

	tap_cell(3, 8); // left SHIFT
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Shifted);
	EXPECT_TRUE(map_shows(keyboard_Map + 512));
	EXPECT_TRUE(matrix_idle());

	tap_cell(4, 6); // A, shifted
	expect_only(10 | 0x80);
	poll(false);
	EXPECT_TRUE(matrix_idle());

	// Never shifted: RETURN, INST/DEL, RUN/STOP
	const struct {
		int col, row;
		int key;
	} unshifted[] = {
		{ .col = 29, .row = 6, .key = 1 },
		{ .col = 30, .row = 2, .key = 0 },
		{ .col = 1, .row = 6, .key = 63 },
	};
	for (const auto &u : unshifted) {
		tap_cell(u.col, u.row);
		expect_only(u.key);
		poll(false);
	}
	// The shifted table has no INST/DEL above its key
	tap_cell(30, 1);
	EXPECT_TRUE(matrix_idle());
	// SHIFT + CLR/HOME clears the screen
	tap_cell(29, 3);
	expect_only(51 | 0x80);
	poll(false);

	tap_cell(26, 9); // right SHIFT back to the plain picture
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Plain);
	EXPECT_TRUE(map_shows(keyboard_Map));
	tap_cell(4, 6);
	expect_only(10);
	poll(false);

	tap_cell(2, 6); // SHIFT LOCK switches too
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Shifted);
	tap_cell(3, 7);
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Plain);
	EXPECT_TRUE(matrix_idle());
}

// CTRL and C= stay held, and lit, from their tap until the next key's tap has ended
TEST_F(KeyboardTest, CtrlAndCommodoreAreHeldUntilTheNextKey)
{
	const int CTRL = 58, COMMODORE = 61, DIGIT_1 = 56;
	auto lit = [&](int col, int row) { return map[row * 32 + col] == keyboard_Map_Latched[row * 32 + col]; };
	ASSERT_NE(keyboard_Map[4 * 32 + 1], keyboard_Map_Latched[4 * 32 + 1]) << "the lit picture differs";

	tap_cell(1, 4);
	for (int frame = 0; frame < 3; frame++) {
		expect_only(CTRL);
		poll(false);
	}
	EXPECT_TRUE(lit(1, 4) && lit(2, 5));
	EXPECT_FALSE(lit(1, 8));

	tap_cell(1, 8); // C= as well
	tap_cell(2, 2); // digit 1 with both
	EXPECT_EQ(key_matrix[7], static_cast<uint8>(~(1 << 0 | 1 << 2 | 1 << 5)));
	poll(false);
	EXPECT_TRUE(matrix_idle());
	EXPECT_TRUE(map_shows(keyboard_Map)) << "no longer lit";
	EXPECT_EQ(keystate[CTRL] + keystate[COMMODORE] + keystate[DIGIT_1], 0);

	// A second tap lets go without another key
	tap_cell(1, 8);
	expect_only(COMMODORE);
	tap_cell(1, 8);
	EXPECT_TRUE(matrix_idle());
	EXPECT_TRUE(map_shows(keyboard_Map));

	// In the shifted picture C= comes with SHIFT (the character set switch), and stays lit
	// across a picture change
	tap_cell(3, 8);
	tap_cell(1, 8);
	expect_only(COMMODORE | 0x80);
	tap_cell(3, 8);
	EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Plain);
	EXPECT_TRUE(lit(0, 9));
	expect_only(COMMODORE | 0x80);
	tap_cell(1, 8);
	EXPECT_TRUE(matrix_idle());
	EXPECT_TRUE(map_shows(keyboard_Map));
}

TEST_F(KeyboardTest, SlidingPenPressesNothing)
{
	// Moves of 16 pixels in either direction end the tap
	const struct {
		int dx, dy;
	} moves[] = { { .dx = 16, .dy = 0 }, { .dx = 0, .dy = 16 }, { .dx = -16, .dy = 0 }, { .dx = 0, .dy = -16 } };
	for (const auto &m : moves) {
		poll(true, 100, 150);
		poll(true, 100 + m.dx, 150 + m.dy);
		poll(false);
		EXPECT_TRUE(matrix_idle());
		poll(false);
	}

	// Moves of up to 15 pixels are followed; the tap lands where the pen was lifted
	poll(true, 36, 152); // A
	poll(true, 51, 152); // S
	poll(true, 66, 165); // X, one key row lower
	poll(false);
	expect_only(23);
}

TEST_F(KeyboardTest, KeyHeldByButtonIsSharedWithTheTap)
{
	display.KeyPress(60, key_matrix, rev_matrix); // SPACE held by the B button
	tap_cell(10, 10);
	expect_only(60);
	poll(false); // the tap's release lets go of it for both
	EXPECT_TRUE(matrix_idle());
	EXPECT_EQ(keystate[60], 0);
	display.KeyRelease(60, key_matrix, rev_matrix);
	EXPECT_TRUE(matrix_idle());
}

// The console types host keys by tapping cells; each character must reach the C64 as its own key
TEST_F(KeyboardTest, TypedCharactersReachTheirKeys)
{
	// C64 keyboard matrix, key number = row * 8 + column
	const char *const matrix[8] = { "\b\n", "3WA4ZSE", "5RD6CFTX", "7YG8BHUV", "9IJ0MKON", "+PL-.:@,",
		                            "\x01*;\x01\x01=^/", ("1_\x01" "2 \x01Q") };
	struct Shifted {
		char typed, base;
	};
	const Shifted shifted[] = {
		{ .typed = '!', .base = '1' }, { .typed = '"', .base = '2' }, { .typed = '#', .base = '3' },
		{ .typed = '$', .base = '4' }, { .typed = '%', .base = '5' }, { .typed = '&', .base = '6' },
		{ .typed = '\'', .base = '7' }, { .typed = '(', .base = '8' }, { .typed = ')', .base = '9' },
		{ .typed = '<', .base = ',' }, { .typed = '>', .base = '.' }, { .typed = '?', .base = '/' },
		{ .typed = '[', .base = ':' }, { .typed = ']', .base = ';' },
	};
	auto key_of = [&](char c) {
		for (int row = 0; row < 8; row++)
			for (int col = 0; matrix[row][col]; col++)
				if (matrix[row][col] == c)
					return row * 8 + col;
		return -1;
	};

	const host::KeyTap shift = host::ShiftTap();
	int typed = 0;
	for (int c = 32; c < 127; c++) {
		host::KeyTap t;
		if (!host::FindKeyTap(static_cast<char>(c), &t))
			continue;
		typed++;
		SCOPED_TRACE(testing::Message() << "character '" << static_cast<char>(c) << "'");
		int expected = key_of(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
		if (t.shift) {
			for (const Shifted &s : shifted)
				if (s.typed == c)
					expected = key_of(s.base) | 0x80;
			tap(shift.x, shift.y);
		}
		ASSERT_GE(expected, 0);
		tap(t.x, t.y);
		expect_only(expected);
		poll(false);
		if (t.shift)
			tap(shift.x, shift.y);
		EXPECT_EQ(TheKeyboardPicture, KeyboardPicture::Plain);
	}
	EXPECT_GE(typed, 80) << "letters, digits and punctuation";
	for (char c : { '\n', '\b' }) {
		host::KeyTap t;
		ASSERT_TRUE(host::FindKeyTap(c, &t));
		tap(t.x, t.y);
		expect_only(c == '\n' ? 1 : 0);
		poll(false);
	}
}

} // namespace
