// The drive's VIA timers read and started at the cycle of the drive processor's access within a line, across line starts.
#include <gtest/gtest.h>

#include <vector>

#include "bare_drive.h"
#include "harness.h"

namespace {

// The drive processor alone with a program in its RAM at $0300, run line by line as the machine
// runs it: the timers counted at the line's start, then the line's cycles
class DriveTimerCycles : public ::testing::Test, protected BareDriveChips {
protected:
	DriveTimerCycles() : BareDriveChips([](uint8 *rom) { memset(rom, 0xea, DRIVE_ROM_SIZE); }) {}
	void run(const std::vector<uint8> &program, int lines)
	{
		memcpy(ram + 0x300, program.data(), program.size());
		MOS6502State s;
		drive.GetState(&s);
		s.pc = 0x300;
		s.p = 0x24;
		drive.SetState(&s);
		for (int line = 0; line < lines; line++) {
			drive.CountVIATimers(LINE);
			drive.EmulateLine(LINE - 1);
		}
	}

	static constexpr int LINE = 64;
};

// Timer 2 of VIA 1 started from $FFFF, then read in a loop of 14 cycles (LDA abs 4, STA abs,X 5,
// INX 2, BNE 3) 256 times, over 56 lines: every two reads differ by 14, a line start between them
// or not
TEST_F(DriveTimerCycles, ReadsSeeTheCounterAtTheirCycle)
{
	const std::vector<uint8> program = {
		0xa9, 0xff,		// LDA #$FF
		0x8d, 0x08, 0x18,	// STA $1808
		0x8d, 0x09, 0x18,	// STA $1809: timer 2 starts
		0xad, 0x08, 0x18,	// LDA $1808: 4 cycles later
		0x85, 0x10,		// STA $10
		0xa2, 0x00,		// LDX #0
		0xad, 0x08, 0x18,	// loop: LDA $1808
		0x9d, 0x00, 0x04,	// STA $0400,X
		0xe8,			// INX
		0xd0, 0xf7,		// BNE loop
		0x4c, 0x18, 0x03,	// JMP *
	};
	run(program, 60);
	EXPECT_EQ(ram[0x10], 0xff - 4);
	for (int i = 1; i < 256; i++)
		ASSERT_EQ(static_cast<uint8>(ram[0x400 + i - 1] - ram[0x400 + i]), 14) << "read " << i;
}

} // namespace
