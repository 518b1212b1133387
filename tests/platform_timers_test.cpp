// Hardware timers: prescalers, reload, cascade and overflow interrupts.
#include <gtest/gtest.h>

#include "host/console.h"
#include "nds.h"

using host::ARM7;
using host::ARM9;
using host::Console;
using host::TheConsole;

namespace {

// Programs the timers through their registers, advances the virtual clock by a known time and
// compares counters and interrupt counts with the bus cycles that time holds. Expected values come
// from cycles_after(), the host's own conversion, so the tests check the counting and not the
// clock rate. The interrupt tests share overflow_count, which SetUp() clears and the handler
// raises.
int overflow_count;
void count_overflow()
{
    overflow_count++;
}

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        overflow_count = 0;
    }
    // A test may end with ARM7 selected; the next one must start on ARM9 again.
    void TearDown() override { Console::SelectCpu(ARM9); }
};

u64 cycles_after(u64 ns)
{
    return host::CyclesFromNanoseconds(ns);
}

TEST_F(TimersTest, CascadedPairFormsA32BitTickCounter)
{
    TIMER_DATA(0) = 0;
    TIMER_DATA(1) = 0;
    TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_1024;
    TIMER_CR(1) = TIMER_ENABLE | TIMER_CASCADE;
    u64 elapsed = 0;
    // The low half wraps every 65536 * 1024 cycles, about 2 s at the DS bus clock of some 33.5
    // MHz, so the later steps need the upper timer.
    for (u64 step : {1000000ull, 999000000ull, 3000000000ull, 7000000000ull, 60000000000ull}) {
        TheConsole.Advance(step);
        elapsed += step;
        u32 count = TIMER_DATA(0) | ((u32)TIMER_DATA(1) << 16);
        EXPECT_EQ(count, cycles_after(elapsed) / 1024) << elapsed;
    }
}

TEST_F(TimersTest, PrescalersDivideTheBusClock)
{
    static const struct { u16 divider; u64 cycles; } cases[] = {
        {.divider = TIMER_DIV_1, .cycles = 1}, {.divider = TIMER_DIV_64, .cycles = 64},
        {.divider = TIMER_DIV_256, .cycles = 256}, {.divider = TIMER_DIV_1024, .cycles = 1024}};
    for (const auto &c : cases) {
        TheConsole.Reset(host::ClockMode::Virtual);
        TIMER_DATA(2) = 0;
        TIMER_CR(2) = TIMER_ENABLE | c.divider;
        TheConsole.Advance(1000000);   // 1 ms
        EXPECT_EQ((u16)TIMER_DATA(2), (u16)(cycles_after(1000000) / c.cycles)) << c.cycles;
    }
}

TEST_F(TimersTest, ReloadAndOverflowInterrupt)
{
    irqInit();
    irqSet(IRQ_TIMER(2), count_overflow);
    irqEnable(IRQ_TIMER(2));
    // The counter restarts from 65436 at each overflow, which makes the period 100 cycles. 33,513
    // cycles, for instance, give 335 overflows and leave the counter at 65436 + 13.
    TIMER_DATA(2) = (u16)(65536 - 100);
    TIMER_CR(2) = TIMER_ENABLE | TIMER_IRQ_REQ | TIMER_DIV_1;
    TheConsole.Advance(1000000);
    u64 cycles = cycles_after(1000000);
    EXPECT_EQ((u64)overflow_count, cycles / 100);
    EXPECT_EQ((u16)TIMER_DATA(2), (u16)(65536 - 100 + cycles % 100));

    TIMER_CR(2) = 0;   // stopped: the counter holds, no more interrupts
    u16 held = TIMER_DATA(2);
    TheConsole.Advance(1000000);
    EXPECT_EQ((u16)TIMER_DATA(2), held);
    EXPECT_EQ((u64)overflow_count, cycles / 100);
}

TEST_F(TimersTest, CascadedTimerInterruptsOnItsOwnOverflow)
{
    Console::SelectCpu(ARM7);
    irqInit();
    irqSet(IRQ_TIMER(1), count_overflow);
    irqEnable(IRQ_TIMER(1));
    TIMER_DATA(0) = (u16)-2730;     // one overflow per 2730 cycles
    TIMER_CR(0) = 0x80;
    TIMER_DATA(1) = (u16)(65536 - 3);   // overflow after every third overflow of timer 0
    TIMER_CR(1) = 0x84 | TIMER_IRQ_REQ;
    TheConsole.Advance(1000000000);
    // Timer 0 requests no interrupt, so the handler counts timer 1's overflows alone: 12,276
    // overflows of timer 0 would give 4,092.
    u64 samples = cycles_after(1000000000) / 2730;
    EXPECT_EQ((u64)overflow_count, samples / 3);
    Console::SelectCpu(ARM9);
    EXPECT_EQ(overflow_count, (int)(samples / 3));
}

TEST_F(TimersTest, ProcessorsHaveTheirOwnTimers)
{
    TIMER_DATA(0) = 0;
    TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_1;
    TheConsole.Advance(100000);
    // The same register macros now reach the ARM7's timer 0, which this test has not started.
    Console::SelectCpu(ARM7);
    EXPECT_EQ((u16)TIMER_DATA(0), 0);
    EXPECT_EQ((u16)TIMER_CR(0), 0);
}

}  // namespace
