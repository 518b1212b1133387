// The machine's pace against the real PAL C64: programs under the real ROMs timed by the KERNAL's
// jiffy clock, whose interrupt comes every 16,422 cycles (CIA 1 timer A, latch $4025).
#include <gtest/gtest.h>

#include "Prefs.h"
#include "harness.h"

namespace {

// The jiffies a BASIC line takes, as it prints them in the line below itself
int jiffies_of(RunningC64 &machine, const std::string &line)
{
	machine.Type(line + "\r");
	if (!machine.WaitForText(" J= ", 2000))
		return -1;
	machine.RunFrames(5);
	std::string screen = machine.ScreenText();
	return atoi(screen.c_str() + screen.rfind(" J= ") + 4);
}

// FOR I=1 TO 3000:NEXT takes 190 jiffies on a real PAL C64 (measured on a cycle-exact
// reference emulator of it). 182 when every line gave the processor a cycle too many, dropped
// the cycles an instruction ran past the line's end, charged no page crossings and rounded the
// jiffy period up to 261 lines; 188 now, with the bad lines still taking a fixed 40 cycles (no
// BA lead) and interrupts taken at line starts.
TEST(MachinePace, BasicLoopTakesTheRealMachinesJiffies)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	ASSERT_TRUE(machine.WaitForText("READY.", 300));
	int jiffies = jiffies_of(machine, "T=TI:FORI=1TO3000:NEXT:PRINT\" J=\"TI-T");
	EXPECT_NEAR(jiffies, 190, 2) << machine.ScreenText();
}

} // namespace
