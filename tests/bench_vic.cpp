// Host time per frame of the video chip, without the machine's frame work: drawn frames of a few
// typical scenes and skipped frames. Results go to standard error.
#include <chrono>
#include <cstdio>
#include <vector>

#include "C64.h"
#include "Prefs.h"
#include "VIC.h"
#include "harness.h"

// us_per_frame points this at its own buffer before it makes the machine and clears it once the
// machine is deleted, because the buffer dies when the function returns.
extern uint8 *bufmem;

namespace {

const int FRAMES = 2000;

struct Scene {
	const char *name;
	uint8 d011, d016;
	bool sprites;
	// Goes to ThePrefs.SkipFrames. 1 measures drawn frames; 1000000 lies far beyond the 2001
	// frames that one scene emulates.
	int skip_frames;
};

double us_per_frame(const Scene &s)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	ThePrefs.SkipFrames = s.skip_frames;
	std::vector<uint8> frame(512 * DISPLAY_Y);
	bufmem = frame.data();
	ResetConsole();
	C64 *c64 = new C64;
	MOS6569 *vic = c64->TheVIC;

	// Screen, characters and bitmap with varied content
	for (int i = 0; i < C64_RAM_SIZE; i++)
		c64->RAM[i] = static_cast<uint8>(i * 13 + (i >> 8));
	for (int i = 0; i < COLOR_RAM_SIZE; i++)
		c64->Color[i] = i & 15;
	vic->WriteRegister(0x11, s.d011);
	vic->WriteRegister(0x16, s.d016);
	// Screen at 0x0400, characters and bitmap at 0x2000 of the chip's bank, so one value serves
	// the text and the bitmap scenes.
	vic->WriteRegister(0x18, 0x18);
	vic->WriteRegister(0x20, 14);
	vic->WriteRegister(0x21, 6);
	if (s.sprites) {
		for (int n = 0; n < 8; n++) {
			// The last sprite lands at x = 40 + 7 * 30 = 250, which still fits in 8 bits, so the
			// ninth x bits in register 0x10 need no write.
			vic->WriteRegister(2 * n, 40 + n * 30);
			vic->WriteRegister(2 * n + 1, 60 + n * 20);
		}
		// All eight sprites are on: 0-3 in multicolour, 0, 1, 4 and 5 doubled in x, 0, 2, 4 and 6
		// doubled in y, 4-7 behind the foreground.
		vic->WriteRegister(0x15, 0xff);
		vic->WriteRegister(0x1c, 0x0f);
		vic->WriteRegister(0x1d, 0x33);
		vic->WriteRegister(0x17, 0x55);
		vic->WriteRegister(0x1b, 0xf0);
	}

	// One frame runs untimed, to keep first-use costs out of the result.
	for (int y = 0; y < TOTAL_RASTERS; y++)
		vic->EmulateLine();
	auto start = std::chrono::steady_clock::now();
	for (int f = 0; f < FRAMES; f++)
		for (int y = 0; y < TOTAL_RASTERS; y++)
			vic->EmulateLine();
	std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;

	// The machine's own frame work inside these frames, timed alone
	start = std::chrono::steady_clock::now();
	for (int f = 0; f < FRAMES; f++)
		c64->VBlank(s.skip_frames == 1);
	std::chrono::duration<double, std::micro> vblank = std::chrono::steady_clock::now() - start;
	d -= vblank;

	delete c64;
	bufmem = nullptr;
	return d.count() / FRAMES;
}

} // namespace

int main()
{
	const Scene scenes[] = {
		{ .name = "text, no sprites", .d011 = 0x1b, .d016 = 0x08, .sprites = false, .skip_frames = 1 },
		{ .name = "text, x scroll 3, 38 columns", .d011 = 0x1b, .d016 = 0x03, .sprites = false, .skip_frames = 1 },
		{ .name = "text, 8 sprites", .d011 = 0x1b, .d016 = 0x08, .sprites = true, .skip_frames = 1 },
		{ .name = "multicolour text, 8 sprites", .d011 = 0x1b, .d016 = 0x18, .sprites = true, .skip_frames = 1 },
		{ .name = "multicolour bitmap, 8 sprites", .d011 = 0x3b, .d016 = 0x18, .sprites = true, .skip_frames = 1 },
		{ .name = "skipped frames, 8 sprites", .d011 = 0x1b, .d016 = 0x08, .sprites = true, .skip_frames = 1000000 },
	};
	for (const Scene &s : scenes)
		fprintf(stderr, "%-32s %8.1f us per frame\n", s.name, us_per_frame(s));
	return 0;
}
