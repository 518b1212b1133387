// What the video chip tests share: a frame buffer of the test's own for the chip to draw into,
// and a bare machine whose video chip the test drives line by line.
#ifndef VIC_FIXTURE_H
#define VIC_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "C64.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "VIC.h"
#include "harness.h"

extern uint8 *bufmem;

// Default preferences with every frame drawn and no speed limit; `frame` (lines of 512 bytes,
// filled with `fill`) stands in for the front end's frame buffer
inline void UseTestFrame(std::vector<uint8> &frame, uint8 fill)
{
	ThePrefs = Prefs();
	ThePrefs.SkipFrames = 1;
	ThePrefs.LimitSpeed = false;
	frame.assign(512 * DISPLAY_Y, fill);
	bufmem = frame.data();
}

// A machine on a reset console with RAM, colour RAM and character ROM cleared
class VICMachine : public ::testing::Test {
protected:
	explicit VICMachine(uint8 fill) : fill(fill) {}

	void SetUp() override { build(); }

	// A fresh machine on a fresh frame buffer
	void build()
	{
		UseTestFrame(frame, fill);
		ResetConsole();
		c64 = new C64;
		vic = c64->TheVIC;
		ram = c64->RAM;
		memset(ram, 0, C64_RAM_SIZE);
		memset(c64->Color, 0, COLOR_RAM_SIZE);
		memset(c64->Char, 0, CHAR_ROM_SIZE);
	}
	void TearDown() override
	{
		delete c64;
		bufmem = nullptr;
	}

	// New settings, passed on as the machine passes them
	void use_prefs(const Prefs &prefs)
	{
		Prefs p = prefs;
		c64->NewPrefs(&p);
		ThePrefs = p;
	}

	uint8 rd(uint16 reg) { return vic->ReadRegister(reg); }
	void wr(uint16 reg, uint8 v) { vic->WriteRegister(reg, v); }
	int raster() { return rd(0x12) | ((rd(0x11) & 0x80) << 1); }
	// The VIC's request to the processor: raised, or due at a cycle (raised when the processor
	// gets there)
	bool cpu_request()
	{
		MOS6510State s;
		c64->TheCPU->GetState(&s);
		return s.intr[INT_VICIRQ] != 0 || vic->HasIRQDue();
	}

	// One line; its budget: the 6510's cycles of the line that BA leaves it (the cycles of the
	// VIC's windows that reach into the next line count there)
	int emulate_line()
	{
		int cycles = vic->EmulateLine();
		int held = held_next;
		held_next = 0;
		uint32 from, to;
		while (c64->TheCPU->TakeBAWindow(&from, &to)) {
			for (uint32 c = from; c <= to; c++)
				(static_cast<int>(c - c64->LineStart()) < cycles ? held : held_next)++;
		}
		return cycles - held;
	}

	// Emulates lines until `line` has been emulated (the next time it comes round); returns its budget
	int run_to(int line)
	{
		int budget;
		do
			budget = emulate_line();
		while (raster() != line);
		return budget;
	}

	std::vector<uint8> frame;
	C64 *c64 = nullptr;
	MOS6569 *vic = nullptr;
	uint8 *ram = nullptr;

private:
	uint8 fill;
	int held_next = 0;
};

#endif
