// Console part of the display: screen set-up, the scaled picture, the palette and the touch keyboard.
#include "Display.h"

#include <algorithm>
#include <nds.h>
#include <fat.h>

#include "C64.h"
#include "VIC.h"
#include "file.h"
#include "keyboard/keyboard.h"

// Affine scaling of the main background: 341 frame buffer pixels fill 256 screen pixels
const int SCALE_STEP = 341;
const int ORIGIN_X = 5291;
const int ORIGIN_Y = 2731;
// Lines of the 512 x 256 bitmap; frame buffer lines below them are never shown
const int SHOWN_LINES = 256;

// Keyboard background on the sub engine: tiles at 16 KB, map at 58 KB, shown from screen line 96
const int KEYBOARD_TILE_BASE = 1;
const int KEYBOARD_MAP_BASE = 29;
const int KEYBOARD_SCROLL = 160;
const uint16 EMPTY_TILE = 0x1b60;
const int MAP_ENTRIES = 32 * 32;
const int PICTURE_ENTRIES = 32 * 16;

// The pen is up while bit 6 of the buttons is set
const uint16 PEN_UP = 0x40;
// A pen that moves further than this between two polls is sliding, not tapping
const int SLIDE_LIMIT = 15;

// Touch codes of the hit tables that press a key never sent with SHIFT, switch the picture,
// hold a key until the next one (CTRL, C=) or raise the NMI (RESTORE)
const int TOUCH_RUN_STOP = 0;
const int TOUCH_INST_DEL = 8;
const int TOUCH_RETURN = 10;
const int TOUCH_CTRL = 33;
const int TOUCH_SHIFT_LOCK = 37;
const int TOUCH_COMMODORE = 38;
const int TOUCH_SHIFT = 39;
const int TOUCH_RESTORE = 128;

// The latching keys in the order of latched_key: touch code and key number
const int LATCH_CODE[LATCH_KEYS] = { TOUCH_CTRL, TOUCH_COMMODORE };
const int LATCH_KEY[LATCH_KEYS] = { 58, 61 };

// Key number for each touch code of the character and function keys; -1 no key
struct TouchKeys {
	int8 key[256] = {};
	constexpr TouchKeys()
	{
		for (int i = 0; i < 256; i++)
			key[i] = -1;
		const int pairs[][2] = {
			{ 1, 4 }, { 3, 5 }, { 5, 6 }, { 7, 3 }, { 20, 7 }, { 21, 2 }, { 32, 60 },
			{ 34, 46 }, { 35, 54 }, { 42, 49 }, { 43, 40 }, { 44, 47 }, { 45, 43 }, { 46, 44 }, { 47, 55 },
			{ 48, 35 }, { 49, 56 }, { 50, 59 }, { 51, 8 }, { 52, 11 }, { 53, 16 }, { 54, 19 }, { 55, 24 },
			{ 56, 27 }, { 57, 32 }, { 58, 45 }, { 59, 50 }, { 61, 53 }, { 146, 48 }, { 147, 51 }, { 149, 57 },
		};
		for (const auto &p : pairs)
			key[p[0]] = p[1];
		const int letters[26] = { 10, 28, 20, 18, 14, 21, 26, 29, 33, 34, 37, 42, 36,
			                      39, 38, 41, 62, 17, 13, 22, 30, 31, 9, 23, 25, 12 };
		for (int i = 0; i < 26; i++)
			key['A' + i] = letters[i];
	}
};

constexpr TouchKeys TOUCH_KEYS;

// The number of the lowest set bit of a non-zero word
static inline int lowest_bit(uint32 bits)
{
	return 31 - __builtin_clz(bits & -bits);
}

// Moves the lines the video chip wrote since the last copy, a run of neighbouring lines in one
// DMA (the frame buffer's lines and the bitmap's are equally long), and leaves the last copy
// running: it stays ahead of the video chip, which draws the next frame from its top line
// in far more time than the copy takes. A drawn frame moves at least its first line, so that
// one who watches the copies (the host's simulated console) sees every frame shown.
void C64Display::Update()
{
	// A machine built without the platform set-up (as in tests of the chips) has no screen
	if (!frontBuffer)
		return;
	// Without a machine no video chip says what changed: every line is moved
	uint32 changed[CHANGED_LINE_WORDS];
	if (TheC64)
		TheC64->TheVIC->TakeChangedLines(changed);
	else
		memset(changed, 0xff, sizeof(changed));
	changed[0] |= 1;
	// Only the first 256 lines lie inside the bitmap that the screen shows
	int y = 0;
	while (y < SHOWN_LINES) {
		uint32 ahead = changed[y >> 5] >> (y & 31);
		if (!ahead) {
			y = (y | 31) + 1;
			continue;
		}
		y += lowest_bit(ahead);
		int first = y;
		for (;;) {
			uint32 unchanged = ~changed[y >> 5] >> (y & 31);
			if (unchanged) {
				y += lowest_bit(unchanged);
				break;
			}
			y = (y | 31) + 1;
			if (y >= SHOWN_LINES)
				break;
		}
		y = std::min(y, SHOWN_LINES);
		dmaCopyWordsAsynch(3, bufmem + first * BITMAP_MOD, frontBuffer + first * BITMAP_MOD / 2,
			(y - 1 - first) * BITMAP_MOD + DISPLAY_X);
	}
}

void C64Display::InitColors(uint8 *colors)
{
	for (int i = 0; i < 16; i++)
		BG_PALETTE[i] = RGB15(palette[i][0], palette[i][1], palette[i][2]);
	for (int i = 0; i < 256; i++)
		colors[i] = i & 15;
}

// Lights the cells of the held latching keys and shows the others as in the current picture
static void show_latched_keys()
{
	const uint16 *picture = TheKeyboardPicture == KeyboardPicture::Shifted ? keyboard_Map + PICTURE_ENTRIES : keyboard_Map;
	for (int i = 0; i < PICTURE_ENTRIES; i++)
		for (int l = 0; l < LATCH_KEYS; l++)
			if (keyboard_Hit_Shift[i] == LATCH_CODE[l])
				map[i] = latched_key[l] >= 0 ? keyboard_Map_Latched[i] : picture[i];
}

void C64Display::PollKeyboard(uint8 *key_matrix, uint8 *rev_matrix, uint8 *)
{
	// A tapped key is held for exactly one frame, and the latching keys are let go with it
	if (lastc64key >= 0 && keystate[lastc64key]) {
		KeyRelease(lastc64key, key_matrix, rev_matrix);
		bool latched = false;
		for (int l = 0; l < LATCH_KEYS; l++)
			if (latched_key[l] >= 0) {
				KeyRelease(latched_key[l], key_matrix, rev_matrix);
				latched_key[l] = -1;
				latched = true;
			}
		if (latched)
			show_latched_keys();
	}

	if (!(IPC->buttons & PEN_UP)) {
		int x = IPC->touchXpx;
		int y = IPC->touchYpx - KEYBOARD_TOP;
		if (!ThePen.down) {
			ThePen.x = x;
			ThePen.y = y;
			ThePen.down = true;
		} else if (abs(x - ThePen.x) <= SLIDE_LIMIT && abs(y - ThePen.y) <= SLIDE_LIMIT) {
			ThePen.x = x;
			ThePen.y = y;
		} else {
			ThePen.down = false;
		}
		return;
	}
	if (!ThePen.down)
		return;

	// The tap ends: decode the cell where the pen was last seen
	ThePen.down = false;
	int tx = ThePen.x / 8;
	int ty = ThePen.y / 8;
	if (tx < 1 || tx > 31 || ty < 0 || ty > 12)
		return;
	int code = (TheKeyboardPicture == KeyboardPicture::Shifted ? keyboard_Hit : keyboard_Hit_Shift)[ty * 32 + tx];

	int key;
	int latch = -1;
	switch (code) {
	case TOUCH_RETURN:
		key = 1;
		break;
	case TOUCH_INST_DEL:
		key = 0;
		break;
	case TOUCH_RUN_STOP:
		key = 63;
		break;
	case TOUCH_SHIFT_LOCK:
	case TOUCH_SHIFT:
		// Switches the picture; no key
		if (TheKeyboardPicture == KeyboardPicture::Shifted) {
			dmaCopy(keyboard_Map, map, PICTURE_ENTRIES * 2);
			TheKeyboardPicture = KeyboardPicture::Plain;
		} else {
			dmaCopy(keyboard_Map + PICTURE_ENTRIES, map, PICTURE_ENTRIES * 2);
			TheKeyboardPicture = KeyboardPicture::Shifted;
		}
		show_latched_keys();
		return;
	case TOUCH_RESTORE:
		// Not part of the matrix: the key pulls the processor's NMI line
		c64_key = -1;
		if (TheC64)
			TheC64->NMI();
		return;
	case TOUCH_CTRL:
	case TOUCH_COMMODORE:
		// Held from this tap until the next key's tap has ended; a second tap lets go
		latch = code == TOUCH_CTRL ? 0 : 1;
		if (latched_key[latch] >= 0) {
			KeyRelease(latched_key[latch], key_matrix, rev_matrix);
			latched_key[latch] = -1;
			c64_key = -1;
			show_latched_keys();
			return;
		}
		key = LATCH_KEY[latch] | (TheKeyboardPicture == KeyboardPicture::Shifted ? 0x80 : 0);
		break;
	default:
		key = TOUCH_KEYS.key[code];
		if (key >= 0 && TheKeyboardPicture == KeyboardPicture::Shifted)
			key |= 0x80;
		break;
	}
	c64_key = key;
	if (key < 0)
		return;
	KeyPress(key, key_matrix, rev_matrix);
	if (latch >= 0) {
		latched_key[latch] = key;
		show_latched_keys();
	} else {
		lastc64key = key;
	}
}

void vblankhandler() {}

void WaitForVblank()
{
	while (REG_VCOUNT != 192)
		;
	while (REG_VCOUNT == 192)
		;
}

bool init_graphics()
{
	irqInit();
	irqSet(IRQ_VBLANK, vblankhandler);
	irqEnable(IRQ_VBLANK);

	powerOn(POWER_ALL_2D | POWER_3D_CORE | POWER_MATRIX);

	// Main engine: the frame buffer as an 8-bit affine bitmap
	videoSetMode(MODE_5_2D | DISPLAY_BG3_ACTIVE);
	vramSetMainBanks(VRAM_A_MAIN_BG_0x06000000, VRAM_B_MAIN_BG_0x06020000, VRAM_C_SUB_BG, VRAM_D_LCD);
	REG_BG3CNT = BG_BMP8_512x256 | BG_BMP_BASE(0);
	frontBuffer = BG_GFX;

	bufmem = static_cast<uint8 *>(malloc(BITMAP_MOD * DISPLAY_Y));
	memset(bufmem, 0, BITMAP_MOD * DISPLAY_Y);

	if (!fatInitDefault()) {
		printf("Unable to initialize media device!\n");
		return false;
	}

	WaitForVblank();
	WaitForVblank();
	chdir("/rd");
	WaitForVblank();
	WaitForVblank();

	dotextmenu();

	REG_BG3PA = SCALE_STEP;
	REG_BG3PB = 0;
	REG_BG3PC = 0;
	REG_BG3PD = SCALE_STEP;
	REG_BG3X = ORIGIN_X;
	REG_BG3Y = ORIGIN_Y;
	return true;
}

void init_keyboard_screen()
{
	BG_PALETTE_SUB[255] = RGB15(0, 0, 0);
	videoSetModeSub(MODE_0_2D | DISPLAY_BG1_ACTIVE);
	REG_BG1CNT_SUB = BG_COLOR_16 | BG_32x32 | BG_TILE_BASE(KEYBOARD_TILE_BASE) | BG_MAP_BASE(KEYBOARD_MAP_BASE);
	map = BG_MAP_RAM_SUB(KEYBOARD_MAP_BASE);
	for (int i = 0; i < MAP_ENTRIES; i++)
		map[i] = EMPTY_TILE;
	REG_BG1VOFS_SUB = KEYBOARD_SCROLL;

	dmaCopy(keyboard_Palette, BG_PALETTE_SUB, sizeof(keyboard_Palette));
	dmaCopy(keyboard_Map, map, PICTURE_ENTRIES * 2);
	dmaCopy(keyboard_Tiles, BG_TILE_RAM_SUB(KEYBOARD_TILE_BASE), sizeof(keyboard_Tiles));
	show_latched_keys();
}
