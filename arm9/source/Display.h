// Screen output, palette and the touch keyboard.
#ifndef DISPLAY_H
#define DISPLAY_H

#include "sysdeps.h"

class C64;
class Prefs;

const int DISPLAY_X = 384;
const int DISPLAY_Y = 272;

class C64Display {
public:
	C64Display(C64 *the_c64);
	~C64Display();

	uint8 *BitmapBase();
	int BitmapXMod();
	void Update();
	void BufSwap();
	void Speedometer(int speed);
	void UpdateLEDs(int l0, int l1, int l2, int l3);
	void NewPrefs(Prefs *prefs);
	bool NumLock();
	void InitColors(uint8 *colors);
	void KeyPress(int key, uint8 *key_matrix, uint8 *rev_matrix);
	void KeyRelease(int key, uint8 *key_matrix, uint8 *rev_matrix);
	void PollKeyboard(uint8 *key_matrix, uint8 *rev_matrix, uint8 *joystick);

	C64 *TheC64;
	int led_state[4];
	int old_led_state[4];
};

bool init_graphics();

#endif
