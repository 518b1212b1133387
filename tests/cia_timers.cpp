// CIA timers, interrupt control and snapshot state.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "cia_fakes.h"

namespace {

class CIATimerTest : public ::testing::Test {
protected:
	LineClocked<MOS6526_1> cia1{chips.cia1};
	LineClocked<MOS6526_2> cia2{chips.cia2};

	template <typename Chip> void set_latch_a(LineClocked<Chip> &cia, uint16 latch)
	{
		cia.WriteRegister(0x04, latch & 0xff);
		cia.WriteRegister(0x05, latch >> 8);
	}
	template <typename Chip> void set_latch_b(LineClocked<Chip> &cia, uint16 latch)
	{
		cia.WriteRegister(0x06, latch & 0xff);
		cia.WriteRegister(0x07, latch >> 8);
	}
	template <typename Chip> uint16 timer_a(LineClocked<Chip> &cia)
	{
		MOS6526State s;
		cia->GetState(&s);
		return s.ta_lo | (s.ta_hi << 8);
	}
	template <typename Chip> uint16 timer_b(LineClocked<Chip> &cia)
	{
		MOS6526State s;
		cia->GetState(&s);
		return s.tb_lo | (s.tb_hi << 8);
	}
	// A line as the machine runs it: the interrupt output goes low where it is due within the
	// line (the processor has got that far)
	template <typename Chip> void run_line(LineClocked<Chip> &cia, int cycles = 63)
	{
		cia.EmulateLine(cycles);
		if (cia->HasIRQDue() && static_cast<int32>(cia->IRQDue() - cia.end) <= 0)
			cia->DriveDueIRQ();
	}
	// Lines (counted from 1) on which the interrupt data register showed `bit`, reading it after each line
	std::vector<int> underflow_lines(LineClocked<MOS6526_1> &cia, int bit, int lines, int cycles = 63)
	{
		std::vector<int> result;
		for (int line = 1; line <= lines; line++) {
			cia.EmulateLine(cycles);
			if (cia.ReadRegister(0x0d) & bit)
				result.push_back(line);
		}
		return result;
	}

	CIAPair chips;
};

TEST_F(CIATimerTest, ResetState)
{
	MOS6526State s;
	memset(&s, 0x55, sizeof(s));
	cia1->GetState(&s);
	EXPECT_EQ(s.ta_lo, 0xff);
	EXPECT_EQ(s.ta_hi, 0xff);
	EXPECT_EQ(s.tb_lo, 0xff);
	EXPECT_EQ(s.tb_hi, 0xff);
	EXPECT_EQ(s.latcha, 1);
	EXPECT_EQ(s.latchb, 1);
	EXPECT_EQ(s.cra, 0);
	EXPECT_EQ(s.crb, 0);
	EXPECT_EQ(s.int_mask, 0);
	EXPECT_EQ(s.int_data, 0);

	// Both timers stand still after a reset
	cia1.EmulateLine(63);
	EXPECT_EQ(timer_a(cia1), 0xffff);
	EXPECT_EQ(timer_b(cia1), 0xffff);
}

// A timer with latch N underflows every N + 1 cycles (the 6526's period), also across line
// ends and several times in a line. START and force load written in the cycle before the first
// line: the load reaches the counter two cycles on, the count starts a cycle after it, so
// underflow k lies in cycle k(N + 1) + 1 of the lines' cycles counted from 0, in line
// ceil((k(N + 1) + 2) / cycles per line)
TEST_F(CIATimerTest, PeriodsHoldAcrossLines)
{
	struct Case {
		uint16 latch;
		int cycles;
		std::vector<int> lines; // of the first 12 on which the flag shows
	} cases[] = {
		{ .latch = 1000, .cycles = 63, .lines = {} },
		{ .latch = 100, .cycles = 63, .lines = { 2, 4, 5, 7, 9, 10, 12 } },
		{ .latch = 63, .cycles = 63, .lines = { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
		{ .latch = 62, .cycles = 63, .lines = { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
		{ .latch = 0, .cycles = 63, .lines = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
		{ .latch = 125, .cycles = 63, .lines = { 3, 5, 7, 9, 11 } },
		{ .latch = 126, .cycles = 63, .lines = { 3, 5, 7, 9, 11 } },
		{ .latch = 100, .cycles = 65, .lines = { 2, 4, 5, 7, 8, 10, 11 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "latch " << c.latch << ", " << c.cycles << " cycles per line");
		cia1->Reset();
		set_latch_a(cia1, c.latch);
		cia1.WriteRegister(0x0e, 0x11);
		EXPECT_EQ(underflow_lines(cia1, CIA_INT_TA, 12, c.cycles), c.lines);
		EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	}

	// Latch 1000: the 16th underflow in the cycle after 16,017
	cia1->Reset();
	set_latch_a(cia1, 1000);
	cia1.WriteRegister(0x0e, 0x11);
	cia1.EmulateLine(16017);
	EXPECT_EQ(timer_a(cia1), 1);
	cia1.ReadRegister(0x0d);
	cia1.EmulateLine(1);
	EXPECT_EQ(cia1.ReadRegister(0x0d), CIA_INT_TA);
	EXPECT_EQ(timer_a(cia1), 1000);
}

TEST_F(CIATimerTest, EnabledUnderflowInterruptsAndReadClears)
{
	set_latch_a(cia1, 1000);
	cia1.WriteRegister(0x0d, 0x81);
	cia1.WriteRegister(0x0e, 0x11);
	for (int line = 1; line < 16; line++)
		run_line(cia1);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	run_line(cia1);
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x81);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x00);

	// The registers repeat every 16 bytes through the page
	cia1.WriteRegister(0x4e, 0x08);
	EXPECT_EQ(cia1.ReadRegister(0xfe), 0x08);
}

// An enabled underflow in machine cycle U pulls the output low in U + 1 (the 6526), timer B's in
// cascade at the underflow of A it counts out; an interrupt data read in U takes the flag and no
// interrupt comes. Latch 10 with START and force load written in the cycle before the line
// (cycle -1) underflows in cycle 12.
TEST_F(CIATimerTest, InterruptOutputGoesLowACycleAfterTheUnderflow)
{
	set_latch_a(cia1, 10);
	cia1.WriteRegister(0x0d, 0x81);
	cia1.WriteRegister(0x0e, 0x11);
	cia1.EmulateLine(63);
	EXPECT_TRUE(cia1->HasIRQDue());
	EXPECT_EQ(cia1->IRQDue(), 13u);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	cia1->DriveDueIRQ();
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_FALSE(cia1->HasIRQDue());

	// B (latch 1, loaded two cycles after the write) counts A's underflows in W + 13 and W + 24
	// and underflows at the second's pulse, W + 25
	cia1->Reset();
	chips.cpu.ClearCIAIRQ();
	uint32 w = cia1.end;
	set_latch_a(cia1, 10);
	set_latch_b(cia1, 1);
	cia1.WriteRegister(0x0d, 0x82);
	cia1.WriteRegister(0x0f, 0x51);
	cia1.WriteRegister(0x0e, 0x11);
	EXPECT_EQ(cia1->IRQDue(), w + 26);
	EXPECT_EQ(chips.cia1.ReadRegister(0x0d, w + 25), CIA_INT_TA | CIA_INT_TB);
	EXPECT_EQ(cia1->IRQDue(), w + 26 + 22) << "the next period's";
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
}

TEST_F(CIATimerTest, OneShotStopsWithLatchInCounter)
{
	set_latch_a(cia1, 100);
	cia1.WriteRegister(0x0e, 0x19);
	EXPECT_EQ(underflow_lines(cia1, CIA_INT_TA, 20), std::vector<int>{2});
	EXPECT_EQ(cia1.ReadRegister(0x0e), 0x08);
	EXPECT_EQ(timer_a(cia1), 100);
	EXPECT_EQ(cia1.ReadRegister(0x04), 100);
	EXPECT_EQ(cia1.ReadRegister(0x05), 0);

	set_latch_b(cia1, 100);
	cia1.WriteRegister(0x0f, 0x19);
	EXPECT_EQ(underflow_lines(cia1, CIA_INT_TB, 20), std::vector<int>{2});
	EXPECT_EQ(cia1.ReadRegister(0x0f), 0x08);
	EXPECT_EQ(timer_b(cia1), 100);
}

// The force load reaches the counter two cycles after the write and holds the decrement of the
// cycle after it: a line later the counter is 60 below the latch
TEST_F(CIATimerTest, ForceLoadStartsInTheSameWrite)
{
	set_latch_a(cia1, 0x1234);
	cia1.WriteRegister(0x0e, 0x01);
	cia1.EmulateLine(63);
	cia1.WriteRegister(0x0e, 0x11);
	EXPECT_EQ(cia1.ReadRegister(0x0e), 0x01);
	cia1.EmulateLine(63);
	EXPECT_EQ(timer_a(cia1), 0x1234 - 60);

	set_latch_b(cia1, 0x2345);
	cia1.WriteRegister(0x0f, 0x01);
	cia1.EmulateLine(63);
	cia1.WriteRegister(0x0f, 0x11);
	EXPECT_EQ(cia1.ReadRegister(0x0f), 0x01);
	cia1.EmulateLine(63);
	EXPECT_EQ(timer_b(cia1), 0x2345 - 60);
}

// The high byte write reloads the counter only while the timer is stopped
TEST_F(CIATimerTest, HighByteWriteLoadsCounterOnlyWhenStopped)
{
	struct Case {
		uint8 control;
		bool loads;
	} cases[] = {
		{.control = 0x00, .loads = true},
		{.control = 0x08, .loads = true},
		{.control = 0x01, .loads = false},
		{.control = 0x09, .loads = false},
		{.control = 0x21, .loads = false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "control $" << std::hex << int(c.control));
		cia1->Reset();
		set_latch_a(cia1, 0x0400);
		set_latch_b(cia1, 0x0400);
		cia1.WriteRegister(0x0e, c.control);
		cia1.WriteRegister(0x0f, c.control);
		cia1.WriteRegister(0x04, 0x22);
		cia1.WriteRegister(0x06, 0x22);
		EXPECT_EQ(timer_a(cia1), 0x0400) << "low byte alone never loads";
		cia1.WriteRegister(0x05, 0x11);
		cia1.WriteRegister(0x07, 0x11);
		EXPECT_EQ(timer_a(cia1), c.loads ? 0x1122 : 0x0400);
		EXPECT_EQ(timer_b(cia1), c.loads ? 0x1122 : 0x0400);
		MOS6526State s;
		cia1->GetState(&s);
		EXPECT_EQ(s.latcha, 0x1122);
		EXPECT_EQ(s.latchb, 0x1122);
	}
}

// Which control register values let a timer count system clocks (from the third cycle after the
// write, in the cycle before the line: 61 in the line)
TEST_F(CIATimerTest, CountModes)
{
	struct Case {
		uint8 control;
		bool a_counts, b_counts;
	} cases[] = {
		{.control = 0x00, .a_counts = false, .b_counts = false},
		{.control = 0x01, .a_counts = true, .b_counts = true},
		{.control = 0x21, .a_counts = false, .b_counts = false},
		{.control = 0x41, .a_counts = true, .b_counts = false},
		{.control = 0x61, .a_counts = false, .b_counts = false},
		{.control = 0x81, .a_counts = true, .b_counts = true},
		{.control = 0x07, .a_counts = true, .b_counts = true},
		{.control = 0x20, .a_counts = false, .b_counts = false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "control $" << std::hex << int(c.control));
		cia1->Reset();
		cia1.WriteRegister(0x0e, c.control);
		cia1.WriteRegister(0x0f, c.control);
		cia1.EmulateLine(63);
		EXPECT_EQ(timer_a(cia1), c.a_counts ? 0xffff - 61 : 0xffff);
		EXPECT_EQ(timer_b(cia1), c.b_counts ? 0xffff - 61 : 0xffff);
	}
}

TEST_F(CIATimerTest, TimerBCountsTimerAUnderflows)
{
	// Also while CNT is high ($71), which it always is: nothing drives the pin
	for (uint8 mode : { 0x51, 0x71 }) {
		SCOPED_TRACE(testing::Message() << "control B $" << std::hex << int(mode));
		cia1->Reset();
		// A's period is 101 cycles, B's 3 of A's underflows: 303 cycles, ending in lines 5 and 10;
		// the 7 underflows of A in 12 lines leave B at 2 - 1
		set_latch_a(cia1, 100);
		set_latch_b(cia1, 2);
		cia1.WriteRegister(0x0f, mode);
		cia1.WriteRegister(0x0e, 0x11);
		EXPECT_EQ(underflow_lines(cia1, CIA_INT_TB, 12), (std::vector<int>{5, 10}));
		EXPECT_EQ(timer_b(cia1), 1);
	}

	// B counts every one of A's underflows, many in a line: with latch 0 A underflows in every
	// cycle from cycle 2 on, B (latch 5) takes each a cycle later and underflows every 6 of them,
	// first in cycle 8: its 104th in cycle 626, the next in 632
	cia1->Reset();
	set_latch_a(cia1, 0);
	set_latch_b(cia1, 5);
	cia1.WriteRegister(0x0f, 0x51);
	cia1.WriteRegister(0x0e, 0x11);
	cia1.EmulateLine(627);
	EXPECT_EQ(timer_b(cia1), 5);
	EXPECT_EQ(cia1.ReadRegister(0x0d) & CIA_INT_TB, CIA_INT_TB);
	cia1.EmulateLine(5);
	EXPECT_EQ(timer_b(cia1), 1);
	EXPECT_EQ(cia1.ReadRegister(0x0d) & CIA_INT_TB, 0);
	cia1.EmulateLine(1);
	EXPECT_EQ(timer_b(cia1), 5);
	EXPECT_EQ(cia1.ReadRegister(0x0d) & CIA_INT_TB, CIA_INT_TB);

	// Long periods on both: A's underflow in cycle 6 reloads $FFFF (kept a cycle), then every
	// 65,536 cycles; B takes one step
	cia1->Reset();
	set_latch_a(cia1, 5);
	set_latch_b(cia1, 0xffff);
	cia1.WriteRegister(0x0f, 0x41);
	cia1.WriteRegister(0x0e, 0x01);
	set_latch_a(cia1, 0xffff);
	cia1.EmulateLine(63);
	EXPECT_EQ(timer_a(cia1), 0xffff - 55);
	EXPECT_EQ(timer_b(cia1), 0xfffe);

	// One-shot B in this mode stops after its underflow (2 of A's, 22 cycles)
	cia1->Reset();
	set_latch_a(cia1, 10);
	set_latch_b(cia1, 1);
	cia1.WriteRegister(0x0f, 0x59);
	cia1.WriteRegister(0x0e, 0x11);
	EXPECT_EQ(underflow_lines(cia1, CIA_INT_TB, 10), std::vector<int>{1});
	EXPECT_EQ(cia1.ReadRegister(0x0f), 0x48);
	EXPECT_EQ(underflow_lines(cia1, CIA_INT_TA, 3), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(timer_b(cia1), 1);
}

// CRA/CRB bit 1 puts the timer's output on port B bit 6/7 in place of the port's own bit: a
// toggle (bit 2) that the START edge sets high and every underflow inverts, or a pulse high in
// the underflow cycle alone, on both chips. Latch 62 started in cycle W underflows in W + 64 and
// every 63 cycles after (TIMING.md 3.1, 3.2, 3.4).
TEST_F(CIATimerTest, TimerOutputsOnPortB)
{
	struct Case {
		const char *what;
		uint8 ddrb, prb, cra, crb;
		uint8 started, before, at_underflow, after, next_underflow;
	} cases[] = {
		{ .what = "A toggles on PB6", .ddrb = 0x00, .prb = 0x00, .cra = 0x07, .crb = 0x00, .started = 0xff, .before = 0xff, .at_underflow = 0xbf, .after = 0xbf, .next_underflow = 0xff },
		{ .what = "A pulses on PB6", .ddrb = 0x00, .prb = 0x00, .cra = 0x03, .crb = 0x00, .started = 0xbf, .before = 0xbf, .at_underflow = 0xff, .after = 0xbf, .next_underflow = 0xff },
		{ .what = "B toggles on PB7", .ddrb = 0x00, .prb = 0x00, .cra = 0x00, .crb = 0x07, .started = 0xff, .before = 0xff, .at_underflow = 0x7f, .after = 0x7f, .next_underflow = 0xff },
		{ .what = "B pulses on PB7", .ddrb = 0x00, .prb = 0x00, .cra = 0x00, .crb = 0x03, .started = 0x7f, .before = 0x7f, .at_underflow = 0xff, .after = 0x7f, .next_underflow = 0xff },
		{ .what = "over a port driving high", .ddrb = 0xff, .prb = 0xff, .cra = 0x03, .crb = 0x03, .started = 0x3f, .before = 0x3f, .at_underflow = 0xff, .after = 0x3f, .next_underflow = 0xff },
		{ .what = "over a port driving low", .ddrb = 0xff, .prb = 0x00, .cra = 0x07, .crb = 0x07, .started = 0xc0, .before = 0xc0, .at_underflow = 0x00, .after = 0x00, .next_underflow = 0xc0 },
		{ .what = "toggle bit without output bit", .ddrb = 0xff, .prb = 0x00, .cra = 0x05, .crb = 0x05, .started = 0x00, .before = 0x00, .at_underflow = 0x00, .after = 0x00, .next_underflow = 0x00 },
	};
	uint32 w = 0;
	for (bool first_chip : { true, false }) {
		for (const Case &c : cases) {
			SCOPED_TRACE(testing::Message() << c.what << (first_chip ? " on CIA 1" : " on CIA 2"));
			w += 1000;
			auto write = [&](uint16 reg, uint8 byte) {
				first_chip ? chips.cia1.WriteRegister(reg, byte, w) : chips.cia2.WriteRegister(reg, byte, w);
			};
			auto port_b = [&](uint32 cycle) {
				return first_chip ? chips.cia1.ReadRegister(1, cycle) : chips.cia2.ReadRegister(1, cycle);
			};
			first_chip ? chips.cia1.Reset() : chips.cia2.Reset();
			write(0x03, c.ddrb);
			write(0x01, c.prb);
			write(0x04, 62);
			write(0x05, 0);
			write(0x06, 62);
			write(0x07, 0);
			write(0x0e, c.cra);
			write(0x0f, c.crb);
			uint32 u = w + 64;
			EXPECT_EQ(port_b(w + 1), c.started);
			EXPECT_EQ(port_b(u - 1), c.before);
			EXPECT_EQ(port_b(u), c.at_underflow);
			EXPECT_EQ(port_b(u + 1), c.after);
			EXPECT_EQ(port_b(u + 63), c.next_underflow);
		}
	}
}

TEST_F(CIATimerTest, InterruptMaskSetAndClear)
{
	cia1.WriteRegister(0x0d, 0x83);
	cia1.WriteRegister(0x0d, 0x01);
	MOS6526State s;
	cia1->GetState(&s);
	EXPECT_EQ(s.int_mask, 0x02);

	// A masked-out source is latched without the summary bit or an interrupt
	cia1.WriteRegister(0x0e, 0x11);
	cia1.EmulateLine(63);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x01);

	// Enabling a pending source drives the output two cycles later; disabling it does not
	// release the output
	cia1.EmulateLine(63);
	cia1.WriteRegister(0x0d, 0x81);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1->IRQDue(), cia1.end + 2);
	cia1->DriveDueIRQ();
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	cia1.WriteRegister(0x0d, 0x01);
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x81);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
}

TEST_F(CIATimerTest, IRQHackDropsLatchedSources)
{
	struct Case {
		bool hack;
		bool interrupts;
		uint8 icr_after;
	} cases[] = {
		{.hack = false, .interrupts = true, .icr_after = 0x81},
		{.hack = true, .interrupts = false, .icr_after = 0x00},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "CIAIRQHack " << c.hack);
		Prefs prefs;
		prefs.CIAIRQHack = c.hack;
		cia1->NewPrefs(&prefs);
		cia1->Reset();
		chips.cpu.ClearCIAIRQ();
		set_latch_a(cia1, 10);
		cia1.WriteRegister(0x0e, 0x11);
		cia1.EmulateLine(63);
		cia1.WriteRegister(0x0d, 0x81);
		// The flag of the underflow 6 cycles before goes on to the output two cycles later;
		// the next underflow comes 5 cycles later
		EXPECT_EQ(cia1->HasIRQDue() && cia1->IRQDue() == cia1.end + 2, c.interrupts);
		EXPECT_EQ(chips.cia1.ReadRegister(0x0d, cia1.end + 2), c.icr_after);
	}

	// An interrupt already raised stays raised
	Prefs hack;
	hack.CIAIRQHack = true;
	cia1->NewPrefs(&hack);
	cia1->Reset();
	set_latch_a(cia1, 10);
	cia1.WriteRegister(0x0d, 0x81);
	cia1.WriteRegister(0x0e, 0x11);
	run_line(cia1);
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	cia1.WriteRegister(0x0d, 0x82);
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x00);
}

TEST_F(CIATimerTest, NmiEdgeOnlyWhileLineReleased)
{
	cia2.WriteRegister(0x0d, 0x81);
	cia2.WriteRegister(0x04, 10);
	cia2.WriteRegister(0x05, 0);
	cia2.WriteRegister(0x0e, 0x11);
	run_line(cia2);
	EXPECT_TRUE(nmi_requested(&chips.cpu));
	clear_nmi_request(&chips.cpu);

	// A second underflow while the line is held raises no new NMI
	run_line(cia2);
	EXPECT_FALSE(nmi_requested(&chips.cpu));

	cia2.ReadRegister(0x0d);
	run_line(cia2);
	EXPECT_TRUE(nmi_requested(&chips.cpu));
}

TEST_F(CIATimerTest, StateRoundTrip)
{
	static_assert(sizeof(MOS6526State) == 26, "snapshot record size");
	static_assert(offsetof(MOS6526State, latcha) == 16 && offsetof(MOS6526State, alm_10ths) == 20 &&
	                  offsetof(MOS6526State, int_mask) == 24,
	              "snapshot record layout");

	cia1.WriteRegister(0x00, 0x12);
	cia1.WriteRegister(0x02, 0x34);
	cia1.WriteRegister(0x01, 0x56);
	cia1.WriteRegister(0x03, 0x78);
	set_latch_a(cia1, 300);
	set_latch_b(cia1, 0x4321);
	cia1.WriteRegister(0x0b, 0x91);
	cia1.WriteRegister(0x0a, 0x23);
	cia1.WriteRegister(0x09, 0x45);
	cia1.WriteRegister(0x08, 0x06);
	cia1.WriteRegister(0x0f, 0x80);
	cia1.WriteRegister(0x0b, 0x02);
	cia1.WriteRegister(0x08, 0x07);
	cia1.WriteRegister(0x0c, 0x99);
	cia1->TriggerInterrupt(CIA_INT_SDR);
	cia1.WriteRegister(0x0d, 0x84);
	cia1.WriteRegister(0x0e, 0x11);
	cia1.WriteRegister(0x0f, 0x51);
	cia1.EmulateLine(63);

	MOS6526State saved;
	memset(&saved, 0x55, sizeof(saved));
	cia1->GetState(&saved);
	EXPECT_EQ(saved.pra, 0x12);
	EXPECT_EQ(saved.ddra, 0x34);
	EXPECT_EQ(saved.prb, 0x56);
	EXPECT_EQ(saved.ddrb, 0x78);
	EXPECT_EQ(saved.ta_lo | (saved.ta_hi << 8), 300 - 60);
	EXPECT_EQ(saved.tb_lo | (saved.tb_hi << 8), 0x4321);
	EXPECT_EQ(saved.tod_hr, 0x91);
	EXPECT_EQ(saved.tod_min, 0x23);
	EXPECT_EQ(saved.tod_sec, 0x45);
	EXPECT_EQ(saved.tod_10ths, 0x06);
	EXPECT_EQ(saved.alm_hr, 0x02);
	EXPECT_EQ(saved.alm_10ths, 0x07);
	EXPECT_EQ(saved.sdr, 0x99);
	EXPECT_EQ(saved.int_data, 0x08);
	EXPECT_EQ(saved.int_mask, 0x04);
	EXPECT_EQ(saved.cra, 0x01);
	EXPECT_EQ(saved.crb, 0x41);
	EXPECT_EQ(saved.latcha, 300);
	EXPECT_EQ(saved.latchb, 0x4321);

	// Loading into a reset chip restores every field and the counting modes
	CIAPair other;
	LineClocked<MOS6526_1> other_cia1{other.cia1};
	other_cia1->SetState(&saved);
	MOS6526State loaded;
	other_cia1->GetState(&loaded);
	EXPECT_EQ(memcmp(&saved, &loaded, sizeof(saved)), 0);
	other_cia1.EmulateLine(63);
	cia1.EmulateLine(63);
	EXPECT_EQ(timer_a(other_cia1), timer_a(cia1));
	for (int line = 0; line < 4; line++) {
		other_cia1.EmulateLine(63);
		cia1.EmulateLine(63);
	}
	EXPECT_EQ(timer_b(other_cia1), timer_b(cia1));
	EXPECT_EQ(timer_b(cia1), 0x4320);
}

} // namespace
