// The PAL C64's time base: the clock, the frame in cycles and in time, and the 50 Hz mains tick.
#ifndef PALTIME_H
#define PALTIME_H

#include "sysdeps.h"

const uint32 PAL_CLOCK_HZ = 985248;     // 17.734475 MHz / 18
const uint32 PAL_LINE_CYCLES = 63;
const uint32 PAL_FRAME_CYCLES = 63 * 312;
// A frame lasts 19,656 / 985,248 s = 273 / 13,684 s (about 19,950.31 microseconds)
const uint64 PAL_FRAME_SECONDS_NUMERATOR = 273;
const uint64 PAL_FRAME_SECONDS_DENOMINATOR = 13684;
const uint32 MAINS_HZ = 50;

// Nanoseconds from the start to the end of frame n, rounded down
inline uint64 PALFrameEndNanoseconds(uint64 n)
{
	return n * PAL_FRAME_SECONDS_NUMERATOR * 1000000000u / PAL_FRAME_SECONDS_DENOMINATOR;
}

// Whole microseconds for consecutive runs of frames: the rest carries over, so that their sum
// stays within a microsecond of the exact time
class PALFramePace {
public:
	uint32 Microseconds(unsigned frames)
	{
		rest += frames * PAL_FRAME_SECONDS_NUMERATOR * 1000000u;
		uint32 us = static_cast<uint32>(rest / PAL_FRAME_SECONDS_DENOMINATOR);
		rest %= PAL_FRAME_SECONDS_DENOMINATOR;
		return us;
	}

private:
	uint64 rest = 0;
};

// The mains input of the time-of-day clocks, counted from the cycles of the frames: 50 ticks per
// 985,248 cycles, so one tick in most frames and none in about one frame of 400
class MainsTicks {
public:
	// The ticks that fall into the next frame
	unsigned Frame()
	{
		phase += PAL_FRAME_CYCLES * MAINS_HZ;
		unsigned ticks = 0;
		while (phase >= PAL_CLOCK_HZ) {
			phase -= PAL_CLOCK_HZ;
			ticks++;
		}
		return ticks;
	}

private:
	// Cycles times 50 since the last tick; the first tick comes with the first cycle
	uint32 phase = PAL_CLOCK_HZ - 1;
};

#endif
