// Screen output and the touch keyboard: the frame buffer, the C64 palette and key presses in the matrix.
#include "Display.h"

uint8 *bufmem = nullptr;
uint16 *frontBuffer = nullptr;
uint16 *map = nullptr;

// The C64 colours as 5-bit red, green, blue
const uint8 palette[16][3] = {
	{ 0, 0, 0 }, { 31, 31, 31 }, { 13, 6, 5 }, { 14, 20, 22 },
	{ 13, 7, 16 }, { 11, 17, 8 }, { 6, 5, 15 }, { 23, 24, 13 },
	{ 13, 9, 4 }, { 8, 7, 0 }, { 19, 12, 11 }, { 8, 8, 8 },
	{ 13, 13, 13 }, { 19, 26, 16 }, { 13, 11, 22 }, { 18, 18, 18 },
};

int keystate[256];
PenTrack ThePen = { false, 0, 0 };
KeyboardPicture TheKeyboardPicture = KeyboardPicture::Plain;
int c64_key = -1;
int lastc64key = -1;
int latched_key[LATCH_KEYS] = { -1, -1 };

C64Display::C64Display(C64 *the_c64) : TheC64(the_c64)
{
	for (int i = 0; i < 4; i++)
		led_state[i] = old_led_state[i] = 0;
}

uint8 *C64Display::BitmapBase()
{
	return bufmem;
}

int C64Display::BitmapXMod()
{
	return BITMAP_MOD;
}

void C64Display::BufSwap() {}

void C64Display::Speedometer(int) {}

void C64Display::UpdateLEDs(int l0, int l1, int l2, int l3)
{
	led_state[0] = l0;
	led_state[1] = l1;
	led_state[2] = l2;
	led_state[3] = l3;
}

void C64Display::NewPrefs(Prefs *) {}

// Key numbers are row * 8 + column of the matrix; bit 7 adds the right SHIFT (row 6, column 4)
void C64Display::KeyPress(int key, uint8 *key_matrix, uint8 *rev_matrix)
{
	if (keystate[key])
		return;
	keystate[key] = 1;
	if (key & 0x80) {
		key_matrix[6] &= ~0x10;
		rev_matrix[4] &= ~0x40;
	}
	int row = (key >> 3) & 7;
	int col = key & 7;
	key_matrix[row] &= ~(1 << col);
	rev_matrix[col] &= ~(1 << row);
}

void C64Display::KeyRelease(int key, uint8 *key_matrix, uint8 *rev_matrix)
{
	if (!keystate[key])
		return;
	keystate[key] = 0;
	if (key & 0x80) {
		key_matrix[6] |= 0x10;
		rev_matrix[4] |= 0x40;
	}
	int row = (key >> 3) & 7;
	int col = key & 7;
	key_matrix[row] |= 1 << col;
	rev_matrix[col] |= 1 << row;
}
