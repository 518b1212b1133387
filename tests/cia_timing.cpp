// The CIA timing program of tools/testprograms/ciatiming.a on the whole machine with the real ROMs: timer reads at the processor's access cycles, underflow counts, the interrupt data and CIA 2's NMI near an underflow, dummy reads and a read-modify-write on the interrupt control register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C64.h"
#include "Prefs.h"
#include "harness.h"

namespace {

const uint16 DONE = 0x033c, RESULTS = 0x0340;

std::vector<int> results(C64 *c64, int from, int count)
{
	return std::vector<int>(c64->RAM + RESULTS + from, c64->RAM + RESULTS + from + count);
}

TEST(CIATimingProgram, MeasuresWhatThe6526Shows)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	ASSERT_TRUE(machine.WaitForText("READY.", 300)) << machine.ScreenText();

	ASSERT_TRUE(load_test_program(machine.c64, "ciatiming")) << "tests/ciatiming.prg";
	machine.Type("RUN\r");
	for (int frame = 0; frame < 200 && machine.c64->RAM[DONE] != 0xa5; frame++)
		machine.RunFrames(1);
	ASSERT_EQ(machine.c64->RAM[DONE], 0xa5) << "the program did not finish\n" << machine.ScreenText();
	C64 *c64 = machine.c64;

	// Two reads of a running timer differ by the cycles between their last cycles (TIMING.md 1.1:
	// loads read in their last cycle; CMP abs,Y takes one more across a page, 1.2)
	EXPECT_EQ(results(c64, 0, 8), (std::vector<int>{ 4, 6, 7, 8, 9, 8, 10, 9 }));

	// Timer B counting timer A's underflows over 10,307 cycles from $FFFF: latch N gives a period
	// of N + 1 cycles (TIMING.md 3.2, 3.3), so 1030, 103, 51 and 10 underflows for 9, 99, 199, 999
	std::vector<int> counts = results(c64, 8, 8);
	const int underflows[] = { 1030, 103, 51, 10 };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(counts[2 * i] | (counts[2 * i + 1] << 8), 0xffff - underflows[i]) << "latch case " << i;

	// The interrupt data read in U-1, U and U+1 of timer A's underflow, then again (TIMING.md 3.5,
	// the 6526: bit 7 from U+1; a read in U takes the flag and the interrupt never comes)
	EXPECT_EQ(results(c64, 16, 6), (std::vector<int>{ 0x00, 0x81, 0x01, 0x00, 0x81, 0x00 }));
	// CIA 2's NMI: it comes after a read in U-1, never after one in U, and after one in U+1 (the
	// line went low before the read released it)
	EXPECT_EQ(results(c64, 22, 3), (std::vector<int>{ 1, 0, 1 }));

	// TIMING.md 1.3: LDA $DC10,X across a page reads $DC0D first (the flag gone), not within it;
	// STA $DC0D,X reads it before writing, STA $DC0D does not; LSR $DC0D,X reads it twice (the
	// carry from the second read, 0), LSR $DC0D once (carry 1)
	EXPECT_EQ(results(c64, 25, 6), (std::vector<int>{ 0x00, 0x01, 0x00, 0x01, 0x00, 0x01 }));
	// A read-modify-write on the interrupt control register writes the byte it read ($83: enabling
	// timer B) before the result ($41, disabling A): B's next underflow interrupts (1.3)
	EXPECT_EQ(c64->RAM[RESULTS + 31], 0x82);
}

} // namespace
