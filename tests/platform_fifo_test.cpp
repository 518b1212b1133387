// The FIFO between the processors: queue order, flags, error, clear and the
// receive interrupt, driven through the registers as the programs use them.
#include <gtest/gtest.h>

#include <vector>

#include "host/console.h"
#include "nds.h"

using host::ARM7;
using host::ARM9;
using host::Console;
using host::TheConsole;

namespace {

std::vector<u32> received;

void drain_to_received()
{
    while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
        received.push_back(REG_IPC_FIFO_RX);
}

class FifoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        received.clear();
        Console::SelectCpu(ARM7);
        REG_IPC_FIFO_CR = IPC_FIFO_ENABLE;
        Console::SelectCpu(ARM9);
        REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_SEND_CLEAR;
    }
    void TearDown() override { Console::SelectCpu(ARM9); }

    static u16 control(host::Cpu cpu)
    {
        Console::SelectCpu(cpu);
        u16 v = REG_IPC_FIFO_CR;
        Console::SelectCpu(ARM9);
        return v;
    }
};

TEST_F(FifoTest, QueueKeepsOrderAndFlagsFollowFillLevel)
{
    EXPECT_TRUE(control(ARM9) & IPC_FIFO_SEND_EMPTY);
    EXPECT_TRUE(control(ARM7) & IPC_FIFO_RECV_EMPTY);

    for (u32 i = 0; i < 16; i++) {
        EXPECT_FALSE(control(ARM9) & IPC_FIFO_SEND_FULL) << i;
        REG_IPC_FIFO_TX = 100 + i;
    }
    EXPECT_EQ(control(ARM9) & (IPC_FIFO_SEND_EMPTY | IPC_FIFO_SEND_FULL | IPC_FIFO_ERROR), IPC_FIFO_SEND_FULL);
    EXPECT_TRUE(control(ARM7) & IPC_FIFO_RECV_FULL);
    EXPECT_FALSE(control(ARM7) & IPC_FIFO_RECV_EMPTY);

    REG_IPC_FIFO_TX = 999;   // full: dropped, error on the sender's side
    EXPECT_TRUE(control(ARM9) & IPC_FIFO_ERROR);
    EXPECT_FALSE(control(ARM7) & IPC_FIFO_ERROR);
    REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_ERROR;   // acknowledge
    EXPECT_FALSE(control(ARM9) & IPC_FIFO_ERROR);

    Console::SelectCpu(ARM7);
    drain_to_received();
    ASSERT_EQ(received.size(), 16u);
    for (u32 i = 0; i < 16; i++)
        EXPECT_EQ(received[i], 100 + i);
    EXPECT_EQ((u32)REG_IPC_FIFO_RX, 115u);   // empty: the last word again, and an error
    EXPECT_TRUE(REG_IPC_FIFO_CR & IPC_FIFO_ERROR);
    Console::SelectCpu(ARM9);
    EXPECT_TRUE(control(ARM9) & IPC_FIFO_SEND_EMPTY);
}

TEST_F(FifoTest, DirectionsAreIndependentAndSendClearEmptiesOnlyOwnQueue)
{
    REG_IPC_FIFO_TX = 1;
    REG_IPC_FIFO_TX = 2;
    Console::SelectCpu(ARM7);
    REG_IPC_FIFO_TX = 7;
    Console::SelectCpu(ARM9);
    REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_SEND_CLEAR;
    EXPECT_TRUE(control(ARM7) & IPC_FIFO_RECV_EMPTY);
    EXPECT_FALSE(control(ARM9) & IPC_FIFO_RECV_EMPTY);
    EXPECT_EQ((u32)REG_IPC_FIFO_RX, 7u);
}

TEST_F(FifoTest, DisabledFifoIgnoresSends)
{
    REG_IPC_FIFO_CR = 0;
    REG_IPC_FIFO_TX = 5;
    EXPECT_TRUE(control(ARM7) & IPC_FIFO_RECV_EMPTY);
}

TEST_F(FifoTest, ReceiveInterruptTakesEachWordBeforeTheSenderContinues)
{
    Console::SelectCpu(ARM7);
    irqInit();
    irqSet(IRQ_FIFO_NOT_EMPTY, drain_to_received);
    irqEnable(IRQ_FIFO_NOT_EMPTY);
    Console::SelectCpu(ARM9);

    REG_IPC_FIFO_TX = 11;   // receive interrupt not enabled yet on the ARM7
    EXPECT_TRUE(received.empty());

    Console::SelectCpu(ARM7);
    REG_IPC_FIFO_CR = IPC_FIFO_ENABLE | IPC_FIFO_RECV_IRQ;   // enabling with a word waiting raises it
    Console::SelectCpu(ARM9);
    TheConsole.Enter();
    EXPECT_EQ(received, (std::vector<u32>{11}));

    REG_IPC_FIFO_TX = 12;
    EXPECT_EQ(received, (std::vector<u32>{11, 12}));
    REG_IPC_FIFO_TX = 13;
    EXPECT_EQ(received, (std::vector<u32>{11, 12, 13}));
}

// The request/answer cycle of the sound transport: the ARM7 asks at each of
// its vertical blanks, the ARM9 answers from its FIFO interrupt, and the
// answer is handled on the ARM7 before the ARM9 goes on.
int requests, answers_seen, answers_handled;

void arm7_ask()
{
    requests++;
    REG_IPC_FIFO_TX = 1;
}

void arm9_answer()
{
    while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
        if (REG_IPC_FIFO_RX == 1) {
            REG_IPC_FIFO_TX = 2;
            answers_seen = answers_handled;   // this answer was handled on the ARM7 already
        }
}

void arm7_take_answer()
{
    while (!(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY))
        if (REG_IPC_FIFO_RX == 2)
            answers_handled++;
}

TEST_F(FifoTest, RequestAndAnswerInLockstep)
{
    requests = answers_seen = answers_handled = 0;
    Console::SelectCpu(ARM7);
    irqInit();
    irqSet(IRQ_VBLANK, arm7_ask);
    irqSet(IRQ_FIFO_NOT_EMPTY, arm7_take_answer);
    REG_IPC_FIFO_CR = 0x8408;
    irqEnable(IRQ_VBLANK | IRQ_FIFO_NOT_EMPTY);
    Console::SelectCpu(ARM9);
    irqInit();
    irqSet(IRQ_FIFO_NOT_EMPTY, arm9_answer);
    REG_IPC_FIFO_CR = 0x8408;
    irqEnable(IRQ_FIFO_NOT_EMPTY);
    while (TheConsole.NowNanoseconds() < 1000000000u) {
        scanKeys();
        EXPECT_EQ(answers_handled, requests);
        EXPECT_TRUE(REG_IPC_FIFO_CR & IPC_FIFO_RECV_EMPTY);
    }
    EXPECT_EQ(requests, 60);   // one second
    EXPECT_EQ(answers_seen, 60);
}

}  // namespace
