// The unscaled C64 picture of a headless screenshot (the "bitmap" view), read back as
// C64 colour numbers and as the text of the 40 x 25 screen.
#ifndef BUTTONS_SCREEN_H
#define BUTTONS_SCREEN_H

#include <string>
#include <vector>

#include "sysdeps.h"

class C64Picture {
public:
	static const int WIDTH = 384;
	static const int HEIGHT = 256;
	// Top left pixel of the text window in the picture (25 rows, 40 columns)
	static const int TEXT_X = 32;
	static const int TEXT_Y = 35;

	// False (and the reason) if the file is no 384 x 256 PNG of the emulator or holds a colour
	// outside the C64 palette
	bool Load(const std::string &png_path, std::string *error);

	// C64 colour number 0-15 of a pixel
	int At(int x, int y) const { return pixels[y * WIDTH + x]; }

	// Rows of the text window as ASCII (letters, digits and punctuation; '?' for anything
	// else), matched against the character ROM; reversed cells read as normal ones
	std::vector<std::string> Text(const uint8 *char_rom) const;
	std::string JoinedText(const uint8 *char_rom) const;

	// Number of pixels of one colour within a rectangle, and their mean position
	int Count(int colour, int x0, int y0, int x1, int y1, double *mean_x = nullptr, double *mean_y = nullptr) const;

private:
	std::vector<int> pixels;
};

#endif
