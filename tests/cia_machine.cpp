// The CIAs inside the machine: the time-of-day clocks run with the frames.
#include <gtest/gtest.h>

#include "C64.h"
#include "CIA.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "harness.h"

namespace {

TEST(CIAMachineTest, TimeOfDayAdvancesOncePerFrame)
{
	ResetConsole();
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	C64 c64;
	c64.TheCIA1->Reset();
	c64.TheCIA2->Reset();
	c64.TheCIA1->WriteRegister(0x0e, 0x80, c64.TheCPU->Clock());
	c64.TheCIA2->WriteRegister(0x0e, 0x80, c64.TheCPU->Clock());
	c64.TheCIA1->WriteRegister(0x08, 0x00, c64.TheCPU->Clock());
	c64.TheCIA2->WriteRegister(0x08, 0x00, c64.TheCPU->Clock());

	// Drawn or not, every frame counts: a tenth every 5 frames with the 50 Hz input, from the
	// start that writing the tenths gives
	for (int frame = 0; frame < 11; frame++)
		c64.VBlank(frame & 1);
	EXPECT_EQ(c64.TheCIA1->ReadRegister(0x08, c64.TheCPU->Clock()), 2);
	EXPECT_EQ(c64.TheCIA2->ReadRegister(0x08, c64.TheCPU->Clock()), 2);
}

} // namespace
