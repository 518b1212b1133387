// The PAL machine's time base: frame times for the speed limit and the 50 Hz mains ticks of
// the time-of-day clocks, against the figures of the PAL frame (19,656 cycles of 985,248 Hz:
// 273 s per 13,684 frames, 50.1245 frames per second).
#include <gtest/gtest.h>

#include "C64.h"
#include "CIA.h"
#include "CPUC64.h"
#include "PALTime.h"
#include "Prefs.h"
#include "harness.h"

namespace {

TEST(PALTimeTest, FramesLastTheirExactTimeInWholeMicroseconds)
{
	PALFramePace pace;
	uint64 total = 0;
	for (int frame = 0; frame < 13684; frame++) {
		uint32 us = pace.Microseconds(1);
		EXPECT_TRUE(us == 19950 || us == 19951) << frame << ": " << us;
		total += us;
	}
	EXPECT_EQ(total, 273000000u);
	// Two frames at a time (frames skipped) keep the same total
	for (int step = 0; step < 13684 / 2; step++)
		total += pace.Microseconds(2);
	EXPECT_EQ(total, 546000000u);
	EXPECT_EQ(PALFrameEndNanoseconds(1), 19950306u);
	EXPECT_EQ(PALFrameEndNanoseconds(13684), 273000000000u);
}

// 50 ticks per second of cycles: 13,650 in the 273 s of 13,684 frames; one in every frame but
// about one in 402 (19,656 × 50 / 985,248 = 0.9975 per frame)
TEST(PALTimeTest, MainsTicksFollowTheCycles)
{
	MainsTicks mains;
	unsigned total = 0, frames_without = 0, first_without = 0;
	for (unsigned frame = 1; frame <= 13684; frame++) {
		unsigned ticks = mains.Frame();
		ASSERT_LE(ticks, 1u);
		if (!ticks && !frames_without++)
			first_without = frame;
		total += ticks;
	}
	EXPECT_EQ(total, 13650u);
	EXPECT_EQ(frames_without, 34u);
	EXPECT_EQ(first_without, 403u);
}

// The machine's TOD with the 50 Hz input counts the mains ticks, not the frames: every tenth
// lasts 5 frames, but the one that holds frame 403 (which has no tick) lasts 6
TEST(PALTimeTest, TimeOfDayCountsTheMainsTicks)
{
	ResetConsole();
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	C64 c64;
	c64.TheCIA1->Reset();
	c64.TheCIA1->WriteRegister(0x0e, 0x80, c64.TheCPU->Clock());
	c64.TheCIA1->WriteRegister(0x08, 0x00, c64.TheCPU->Clock());
	uint8 tenths = c64.TheCIA1->ReadRegister(0x08, c64.TheCPU->Clock());
	int last_step = 0, six_frame_tenths = 0;
	for (int frame = 1; frame <= 420; frame++) {
		c64.VBlank(false);
		uint8 now = c64.TheCIA1->ReadRegister(0x08, c64.TheCPU->Clock());
		if (now == tenths)
			continue;
		tenths = now;
		if (last_step) {
			int frames = frame - last_step;
			bool holds_403 = last_step < 403 && frame >= 403;
			EXPECT_EQ(frames, holds_403 ? 6 : 5) << "the tenth ending at frame " << frame;
			six_frame_tenths += frames == 6;
		}
		last_step = frame;
	}
	EXPECT_EQ(six_frame_tenths, 1);
}

} // namespace
