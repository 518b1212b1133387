// Screen output, palette and the touch keyboard.
#ifndef DISPLAY_H
#define DISPLAY_H

#include "VICOutput.h"
#include "sysdeps.h"

class C64;
class Prefs;

// Frame buffer: the video chip's DISPLAY_Y lines of DISPLAY_X visible pixels, each in a 512-byte line
const int BITMAP_MOD = 512;

// The keyboard picture occupies the lower half of the touch screen
const int KEYBOARD_TOP = 96;

class C64Display final : public VICOutput {
public:
	C64Display(C64 *the_c64);

	uint8 *BitmapBase() override;
	int BitmapXMod() override;
	void Update();
	void BufSwap();
	void Speedometer(int speed);
	void UpdateLEDs(int l0, int l1, int l2, int l3);
	void NewPrefs(Prefs *prefs);
	void InitColors(uint8 *colors) override;
	void KeyPress(int key, uint8 *key_matrix, uint8 *rev_matrix);
	void KeyRelease(int key, uint8 *key_matrix, uint8 *rev_matrix);
	void PollKeyboard(uint8 *key_matrix, uint8 *rev_matrix, uint8 *joystick);

	C64 *TheC64;
	int led_state[4];
	int old_led_state[4];
};

// Module data of the display
extern uint8 *bufmem;
extern uint16 *frontBuffer;
extern uint16 *map;
extern const uint8 palette[16][3];
extern int keystate[256];
// The pen on the keyboard picture: whether it has been down since the last poll, and where it
// was last seen (relative to the picture)
struct PenTrack {
	bool down;
	int x, y;
};
extern PenTrack ThePen;
// The keyboard picture shown: plain (keys as they are) or shifted (keys pressed with SHIFT)
enum class KeyboardPicture { Plain, Shifted };
extern KeyboardPicture TheKeyboardPicture;
extern int c64_key;
extern int lastc64key;
// CTRL and C= stay held from their tap until the next key's tap has ended: the key number
// held (bit 7 set when tapped in the shifted picture), -1 while the key is up
const int LATCH_KEYS = 2;
extern int latched_key[LATCH_KEYS];

bool init_graphics();
void vblankhandler();
void WaitForVblank();
// Shows the keyboard picture on the sub engine (after the text console had it)
void init_keyboard_screen();

#endif
