// The whole machine boots the real KERNAL and BASIC to READY within three emulated seconds.
#include <gtest/gtest.h>

#include "Prefs.h"
#include "VIC.h"
#include "harness.h"

namespace {

class BootTest : public ::testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		ThePrefs = Prefs();
		ThePrefs.FastReset = GetParam();
	}
	void TearDown() override { ThePrefs = Prefs(); }
};

TEST_P(BootTest, ShowsTheBannerAndReady)
{
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	// The KERNAL waits for raster line 0 while it sets up the screen, so the boot needs a video
	// chip whose raster counter moves; the stand-in chip's does not
	uint8 raster = machine.c64->TheVIC->ReadRegister(0x12);
	machine.RunLines(1);
	if (machine.c64->TheVIC->ReadRegister(0x12) == raster)
		GTEST_SKIP() << "the video chip's raster counter stands still: waiting for the real VIC-II";
	const int three_seconds = 3 * SCREEN_FREQ;
	EXPECT_TRUE(machine.WaitForText("READY.", three_seconds)) << machine.ScreenText();
	std::string screen = machine.ScreenText();
	EXPECT_NE(screen.find("**** COMMODORE 64 BASIC V2 ****"), std::string::npos) << screen;
	EXPECT_NE(screen.find("64K RAM SYSTEM  38911 BASIC BYTES FREE"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Cpu, BootTest, ::testing::Values(true, false),
	[](const ::testing::TestParamInfo<bool> &info) { return info.param ? "FastReset" : "FullRamTest"; });

} // namespace
