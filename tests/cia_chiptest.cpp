// The chip behaviour program of tools/testprograms/chiptest.a on the whole machine with the real ROMs: CIA 1's time of day with the frames and its shift register on timer A, the 6510's unstable opcodes, and the RAM as it powered up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C64.h"
#include "Prefs.h"
#include "harness.h"

namespace {

const uint16 DONE = 0x033c, RESULTS = 0x0340;

TEST(ChipProgram, EveryClassPasses)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	ASSERT_TRUE(machine.WaitForText("READY.", 300)) << machine.ScreenText();

	ASSERT_TRUE(load_test_program(machine.c64, "chiptest")) << "tests/chiptest.prg";
	machine.Type("RUN\r");
	for (int frame = 0; frame < 1000 && machine.c64->RAM[DONE] != 0xa5; frame++)
		machine.RunFrames(1);
	ASSERT_EQ(machine.c64->RAM[DONE], 0xa5) << "the program did not finish\n" << machine.ScreenText();

	const char *const classes[] = { "time of day", "shift register", "unstable opcodes", "power-up RAM" };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(machine.c64->RAM[RESULTS + i], 0) << classes[i] << ": first failing check";
}

} // namespace
