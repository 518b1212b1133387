// Timing of the simulated console: the bus clock and the display raster.
#pragma once

#include "nds/types.h"

namespace host {

constexpr u64 BUS_HZ = 33513982;
constexpr u64 LINE_CYCLES = 2130;          // 355 dots of 6 cycles
constexpr u64 HBLANK_CYCLE = 1536;         // dot 256
constexpr u64 TOTAL_LINES = 263;
constexpr u64 VISIBLE_LINES = 192;
constexpr u64 FRAME_CYCLES = LINE_CYCLES * TOTAL_LINES;   // 59.83 Hz

inline u64 CyclesFromNanoseconds(u64 ns)
{
    return (u64)((unsigned __int128)ns * BUS_HZ / 1000000000u);
}

inline u64 NanosecondsFromCycles(u64 cycles)
{
    return (u64)(((unsigned __int128)cycles * 1000000000u + BUS_HZ - 1) / BUS_HZ);
}

}  // namespace host
