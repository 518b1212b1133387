// Screen output and the touch keyboard (stand-in until the front end lands: a frame buffer, no keyboard).
#include "Display.h"

uint8 *bufmem = nullptr;

C64Display::C64Display(C64 *the_c64) : TheC64(the_c64)
{
	for (int i = 0; i < 4; i++)
		led_state[i] = old_led_state[i] = 0;
}

C64Display::~C64Display() {}

uint8 *C64Display::BitmapBase()
{
	return bufmem;
}

int C64Display::BitmapXMod()
{
	return 512;
}

void C64Display::Update() {}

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

bool C64Display::NumLock()
{
	return false;
}

void C64Display::InitColors(uint8 *colors)
{
	for (int i = 0; i < 256; i++)
		colors[i] = i & 15;
}

void C64Display::KeyPress(int, uint8 *, uint8 *) {}

void C64Display::KeyRelease(int, uint8 *, uint8 *) {}

void C64Display::PollKeyboard(uint8 *, uint8 *, uint8 *) {}
