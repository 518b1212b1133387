// Interrupt controllers: vertical blank and line-match timing, masking by
// IE and IME, handlers running with IME off and never re-entered.
#include <gtest/gtest.h>

#include "host/console.h"
#include "nds.h"

using host::ARM7;
using host::ARM9;
using host::Console;
using host::TheConsole;

namespace {

int vblanks;
int vcount_lines[4];
int vcount_calls;
u32 ime_in_handler;
int depth, max_depth;

void on_vblank()
{
    vblanks++;
    ime_in_handler = REG_IME;
}

void on_vcount()
{
    if (vcount_calls < 4)
        vcount_lines[vcount_calls] = REG_VCOUNT;
    vcount_calls++;
}

// The first call waits long enough for more vertical blanks to come due while it runs.
void slow_vblank()
{
    depth++;
    max_depth = depth > max_depth ? depth : max_depth;
    if (++vblanks == 1)
        platformBusyWait(40000);
    depth--;
}

class InterruptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        vblanks = vcount_calls = depth = max_depth = 0;
        ime_in_handler = 99;
    }
    void TearDown() override { Console::SelectCpu(ARM9); }
};

TEST_F(InterruptsTest, VerticalBlankAt59_83HzWithImeOffInHandler)
{
    irqInit();
    irqSet(IRQ_VBLANK, on_vblank);
    irqEnable(IRQ_VBLANK);
    TheConsole.Advance(10000000000ull);   // 10 s
    u64 cycles = host::CyclesFromNanoseconds(10000000000ull);
    int expected = (int)((cycles - 192 * host::LINE_CYCLES) / host::FRAME_CYCLES) + 1;
    EXPECT_EQ(vblanks, expected);
    EXPECT_EQ(expected, 598);
    EXPECT_EQ(ime_in_handler, 0u);
    EXPECT_EQ((u32)REG_IME, 1u);
}

TEST_F(InterruptsTest, LineMatchInterruptOfTheArm7AtLine80)
{
    Console::SelectCpu(ARM7);
    irqInit();
    REG_DISPSTAT = (REG_DISPSTAT & 0x7F) | (80 << 8);
    irqSet(IRQ_VCOUNT, on_vcount);
    irqEnable(IRQ_VCOUNT);
    Console::SelectCpu(ARM9);
    TheConsole.Advance(50000000);   // 50 ms: three frames
    EXPECT_EQ(vcount_calls, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(vcount_lines[i], 80);
}

TEST_F(InterruptsTest, MaskedInterruptsStayPendingUntilEnabled)
{
    irqInit();
    irqSet(IRQ_VBLANK, on_vblank);
    REG_DISPSTAT = DISP_VBLANK_IRQ;   // the display raises it, IE does not let it through
    TheConsole.Advance(20000000);
    EXPECT_EQ(vblanks, 0);
    EXPECT_TRUE(REG_IF & IRQ_VBLANK);

    REG_IME = 0;
    irqEnable(IRQ_VBLANK);
    TheConsole.Advance(1000);
    EXPECT_EQ(vblanks, 0);
    REG_IME = 1;   // entering with IME on takes the pending interrupt once
    EXPECT_EQ(vblanks, 1);
    EXPECT_FALSE(REG_IF & IRQ_VBLANK);

    irqDisable(IRQ_VBLANK);
    TheConsole.Advance(100000000);
    EXPECT_EQ(vblanks, 1);
}

TEST_F(InterruptsTest, AcknowledgedInterruptIsNotTaken)
{
    irqInit();
    irqSet(IRQ_VBLANK, on_vblank);
    REG_IME = 0;
    irqEnable(IRQ_VBLANK);
    TheConsole.Advance(20000000);
    REG_IF = IRQ_VBLANK;
    REG_IME = 1;
    EXPECT_EQ(vblanks, 0);
}

TEST_F(InterruptsTest, HandlerIsNotReenteredByInterruptsDueWhileItRuns)
{
    irqInit();
    irqSet(IRQ_VBLANK, slow_vblank);
    irqEnable(IRQ_VBLANK);
    TheConsole.Advance(13000000);   // past the first vertical blank (12.2 ms)
    EXPECT_EQ(max_depth, 1);
    EXPECT_EQ(vblanks, 2);   // those that came due inside are taken once, afterwards
}

TEST_F(InterruptsTest, VerticalBlankWaitEndsAtLine192OnEitherProcessor)
{
    for (host::Cpu cpu : {ARM9, ARM7}) {
        TheConsole.Reset(host::ClockMode::Virtual);
        Console::SelectCpu(cpu);
        irqInit();
        irqSet(IRQ_VBLANK, on_vblank);
        irqEnable(IRQ_VBLANK);
        swiWaitForVBlank();
        EXPECT_EQ(TheConsole.Now() % host::FRAME_CYCLES, 192 * host::LINE_CYCLES) << cpu;
        u64 first = TheConsole.Now();
        swiWaitForVBlank();
        EXPECT_EQ(TheConsole.Now() - first, host::FRAME_CYCLES) << cpu;
        EXPECT_EQ(Console::Current(), cpu);
    }
    EXPECT_EQ(vblanks, 4);
}

TEST_F(InterruptsTest, PollingTheLineCounterSeesEveryLine)
{
    int seen[263] = {};
    for (int i = 0; i < 263; i++)
        seen[REG_VCOUNT]++;
    for (int line = 0; line < 263; line++)
        EXPECT_EQ(seen[line], 1) << line;
}

}  // namespace

// The C64 frames the front ends count: frame n ends at n × 273 / 13,684 s (19,656 cycles of
// 985,248 Hz), so 13,684 of them take exactly 273 s, and two key scans of the virtual clock
// make one of them
class FrameCounter : public host::FrameListener {
public:
    void Frame(u64 frame) override { last = frame; }
    u64 last = 0;
};

TEST(ConsoleFrames, PalFramesOnTheVirtualClock)
{
    TheConsole.Reset(host::ClockMode::Virtual);
    FrameCounter counter;
    TheConsole.SetFrameListener(&counter);
    TheConsole.Advance(19950000);   // a frame of 20 ms would end later still
    EXPECT_EQ(counter.last, 0u);
    TheConsole.Advance(1000);
    EXPECT_EQ(counter.last, 1u);
    TheConsole.Advance(273000000000u - 19951000);
    EXPECT_EQ(counter.last, 13684u);

    TheConsole.Reset(host::ClockMode::Virtual);
    TheConsole.SetFrameListener(&counter);
    for (int scan = 0; scan < 2 * 13684; scan++)
        TheConsole.ScanKeysTick();
    EXPECT_EQ(TheConsole.NowNanoseconds(), 273000000000u);
    TheConsole.SetFrameListener(nullptr);
}
