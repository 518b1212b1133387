// CIA timers and interrupt control cycle by cycle: the start and load pipeline, underflows and reloads, one-shot mode near an underflow, timer B's cascade, the interrupt data and the output's cycle (the 6526 figures of TIMING.md section 3).
#include <gtest/gtest.h>

#include <vector>

#include "cia_fakes.h"

namespace {

const uint16 TA_LO = 0x04, TA_HI = 0x05, TB_LO = 0x06, TB_HI = 0x07, ICR = 0x0d, CRA = 0x0e, CRB = 0x0f;

// A fresh chip pair; accesses name their machine cycle
struct Chip {
	CIAPair chips;
	MOS6526_1 &cia = chips.cia1;

	void write(uint16 reg, uint8 byte, uint32 cycle) { cia.WriteRegister(reg, byte, cycle); }
	uint8 read(uint16 reg, uint32 cycle) { return cia.ReadRegister(reg, cycle); }
	uint16 timer_a(uint32 cycle) { return read(TA_LO, cycle) | (read(TA_HI, cycle) << 8); }
	uint16 timer_b(uint32 cycle) { return read(TB_LO, cycle) | (read(TB_HI, cycle) << 8); }
	// The latch written while the timer stops, which loads the counter too
	void latch_a(uint16 latch, uint32 cycle)
	{
		write(TA_LO, latch & 0xff, cycle);
		write(TA_HI, latch >> 8, cycle);
	}
	void latch_b(uint16 latch, uint32 cycle)
	{
		write(TB_LO, latch & 0xff, cycle);
		write(TB_HI, latch >> 8, cycle);
	}
	std::vector<int> timer_a_from(uint32 first, int cycles)
	{
		std::vector<int> values;
		for (int i = 0; i < cycles; i++)
			values.push_back(timer_a(first + i));
		return values;
	}
};

const uint32 W = 1000;

// TIMING.md 3.1: a control write in cycle W, timer A read in W+1 ... W+4. The counter holds 500
// and the latch 256 (its low byte written alone); a running timer was started in W - 12, so it
// reads 490 in W.
TEST(CIACycles, ControlWritePipeline)
{
	struct Case {
		const char *what;
		bool running;
		uint8 cra;
		std::vector<int> reads;
	} cases[] = {
		{ .what = "stopped, START", .running = false, .cra = 0x01, .reads = { 500, 500, 499, 498 } },
		{ .what = "stopped, LOAD only", .running = false, .cra = 0x10, .reads = { 500, 256, 256, 256 } },
		{ .what = "stopped, START + LOAD", .running = false, .cra = 0x11, .reads = { 500, 256, 256, 255 } },
		{ .what = "running, START + LOAD", .running = true, .cra = 0x11, .reads = { 489, 256, 256, 255 } },
		{ .what = "running, LOAD without START", .running = true, .cra = 0x10, .reads = { 489, 256, 256, 256 } },
		{ .what = "running, stop", .running = true, .cra = 0x00, .reads = { 489, 488, 488, 488 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Chip chip;
		chip.latch_a(500, W - 20);
		if (c.running)
			chip.write(CRA, 0x01, W - 12);
		chip.write(TA_LO, 0x00, W - 5);
		if (c.running) {
			EXPECT_EQ(chip.timer_a(W), 490);
		}
		chip.write(CRA, c.cra, W);
		EXPECT_EQ(chip.timer_a_from(W + 1, 4), c.reads);
		EXPECT_EQ(chip.read(CRA, W + 1) & 0x10, 0) << "the load strobe reads back as 0";
	}
}

// TIMING.md 3.7: latch 3, the mask enabling timer A, CRA := $01 (or $11) in cycle W. Each cycle's
// interrupt data is what a first read in that cycle returns; the output goes low a cycle after
// the underflow (the 6526).
TEST(CIACycles, WorkedExample)
{
	struct Case {
		uint8 cra;
		std::vector<int> timer, icr;
		uint32 low;	// the cycle the output goes low, from W
	} cases[] = {
		{ .cra = 0x01,
		  .timer = { 3, 3, 2, 1, 3, 3, 2, 1, 3, 3 },
		  .icr = { 0x00, 0x00, 0x00, 0x00, 0x01, 0x81, 0x81, 0x81, 0x81, 0x81 },
		  .low = 6 },
		{ .cra = 0x11,
		  .timer = { 3, 3, 3, 2, 1, 3, 3, 2, 1, 3 },
		  .icr = { 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x81, 0x81, 0x81, 0x81 },
		  .low = 7 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "CRA $" << std::hex << int(c.cra));
		Chip timer;
		timer.latch_a(3, W - 10);
		timer.write(ICR, 0x81, W - 10);
		timer.write(CRA, c.cra, W);
		EXPECT_TRUE(timer.cia.HasIRQDue());
		EXPECT_EQ(timer.cia.IRQDue(), W + c.low);
		EXPECT_EQ(timer.timer_a_from(W + 1, 10), c.timer);
		for (int k = 1; k <= 10; k++) {
			SCOPED_TRACE(testing::Message() << "interrupt data read in W+" << k);
			Chip chip;
			chip.latch_a(3, W - 10);
			chip.write(ICR, 0x81, W - 10);
			chip.write(CRA, c.cra, W);
			EXPECT_EQ(chip.read(ICR, W + k), c.icr[k - 1]);
			// Read before the flag, the output still goes low in its cycle; read with the flag,
			// it never does; read later, the read released it
			bool before_flag = c.icr[k - 1] == 0;
			EXPECT_EQ(chip.cia.HasIRQDue() && chip.cia.IRQDue() == W + c.low, before_flag);
			EXPECT_FALSE(cia_irq_requested(&chip.chips.cpu));
		}
	}
}

// TIMING.md 3.2: with latch N the counter steps N-1 ... 1, then reads N in the underflow cycle
// and in the next; 0 is never seen. Any number of underflows fall into a line.
TEST(CIACycles, UnderflowReloadsAtOnce)
{
	Chip chip;
	chip.latch_a(2, W - 10);
	chip.write(CRA, 0x01, W);
	EXPECT_EQ(chip.timer_a_from(W + 1, 10), (std::vector<int>{ 2, 2, 1, 2, 2, 1, 2, 2, 1, 2 }));

	// Latch 9: 63 underflows in 630 cycles, counted by timer B; the value moves within the line
	Chip line;
	line.latch_a(9, W - 10);
	line.latch_b(1000, W - 10);
	line.write(CRB, 0x41, W - 10);
	line.write(CRA, 0x11, W);
	// The first underflow in W + 12, then every 10 cycles; B shows each two cycles later. The
	// line starts count the cycles before them.
	line.cia.EmulateLine(W + 1);
	line.cia.EmulateLine(630);
	line.cia.EmulateLine(63);
	EXPECT_EQ(line.timer_b(W + 12 + 631), 1000 - 63);
	uint16 first = line.timer_a(W + 703), second = line.timer_a(W + 707);
	EXPECT_EQ(first - second, 4) << "two reads 4 cycles apart";
}

// Two reads of a running timer 10 cycles apart differ by 10; its bytes come from their own cycles
TEST(CIACycles, ReadsWithinALine)
{
	Chip chip;
	chip.latch_a(0x1234, W - 10);
	chip.write(CRA, 0x01, W);
	uint16 at = chip.timer_a(W + 20);
	EXPECT_EQ(at, 0x1234 - 18);
	EXPECT_EQ(chip.timer_a(W + 30), at - 10);
	// Latch $0100: the low byte read in the cycle before the underflow, the high byte after it
	Chip bytes;
	bytes.latch_a(0x0100, W - 10);
	bytes.write(CRA, 0x01, W);
	uint32 u = W + 2 + 0x100;
	EXPECT_EQ(bytes.read(TA_LO, u - 1), 0x01);
	EXPECT_EQ(bytes.read(TA_HI, u), 0x01);
}

// TIMING.md 3.2: one-shot mode set in U-1 or earlier stops the timer at the underflow U, set in U
// it is too late; cleared in U-2 or earlier the timer runs on, cleared in U-1 or U it still stops.
// CRA reads START from U on as cleared; a START written in U does not restart a timer that stops
// there.
TEST(CIACycles, OneShotNearTheUnderflow)
{
	struct Case {
		bool set;	// one-shot set (else cleared) in U - before
		int before;
		bool stops;
	} cases[] = {
		{ .set = true, .before = 3, .stops = true },
		{ .set = true, .before = 1, .stops = true },
		{ .set = true, .before = 0, .stops = false },
		{ .set = false, .before = 3, .stops = false },
		{ .set = false, .before = 2, .stops = false },
		{ .set = false, .before = 1, .stops = true },
		{ .set = false, .before = 0, .stops = true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << (c.set ? "set" : "cleared") << " in U-" << c.before);
		Chip chip;
		chip.latch_a(20, W - 10);
		chip.write(CRA, c.set ? 0x01 : 0x09, W);
		uint32 u = W + 22;
		chip.write(CRA, c.set ? 0x09 : 0x01, u - c.before);
		EXPECT_EQ(chip.read(CRA, u) & 0x01, c.stops ? 0x00 : 0x01);
		EXPECT_EQ(chip.timer_a(u + 5), c.stops ? 20 : 16);
	}

	// CRA $09 before the underflow, $08 in it
	Chip chip;
	chip.latch_a(5, W - 10);
	chip.write(CRA, 0x09, W);
	EXPECT_EQ(chip.read(CRA, W + 6), 0x09);
	EXPECT_EQ(chip.read(CRA, W + 7), 0x08);
}

// TIMING.md 3.3: timer B counting timer A's underflows (underflow U) shows each decrement from
// U+2, reads 0 for one period of A, and underflows at the pulse that finds it at 0, reading its
// latch and its flag from U+1; its period is latch + 1 underflows of A
TEST(CIACycles, TimerBCountsTimerA)
{
	Chip chip;
	chip.latch_a(9, W - 10);
	chip.latch_b(2, W - 10);
	chip.write(ICR, 0x82, W - 10);
	chip.write(CRB, 0x41, W - 10);
	chip.write(CRA, 0x01, W);
	// A underflows in W + 11, then every 10 cycles
	uint32 u1 = W + 11, u2 = u1 + 10, u3 = u2 + 10;
	EXPECT_EQ(chip.timer_b(u1 + 1), 2);
	EXPECT_EQ(chip.timer_b(u1 + 2), 1);
	EXPECT_EQ(chip.timer_b(u2 + 2), 0);
	EXPECT_EQ(chip.timer_b(u3), 0);
	EXPECT_EQ(chip.cia.IRQDue(), u3 + 2) << "the flag in U+1, the output a cycle later";
	EXPECT_EQ(chip.read(ICR, u3) & CIA_INT_TB, 0);
	EXPECT_EQ(chip.timer_b(u3 + 1), 2);
	EXPECT_EQ(chip.read(ICR, u3 + 1), CIA_INT_TB);
	// Three of A's underflows later the next
	uint32 u6 = u3 + 30;
	EXPECT_EQ(chip.cia.IRQDue(), u6 + 2);
	EXPECT_EQ(chip.timer_b(u6), 0);
	EXPECT_EQ(chip.timer_b(u6 + 1), 2);
	EXPECT_EQ(chip.read(ICR, u6 + 2), 0x80 | CIA_INT_TB | CIA_INT_TA);

	// The same counted over many lines at once: 100 underflows of A, 33 periods of B and one
	// step
	Chip lines;
	lines.latch_a(9, W - 10);
	lines.latch_b(2, W - 10);
	lines.write(CRB, 0x41, W - 10);
	lines.write(CRA, 0x01, W);
	EXPECT_EQ(lines.timer_b(W + 11 + 99 * 10 + 2), 1);
}

// Timer B counting a slow timer A out: its interrupt, 52,050 periods of 65,536 cycles away, lies
// beyond half the cycle counter's range and is not told ahead (wrapped, it would seem due)
TEST(CIACycles, AFarInterruptIsNotDueAhead)
{
	Chip chip;
	chip.latch_a(0xffff, W - 10);
	chip.latch_b(52050, W - 10);
	chip.write(ICR, 0x82, W - 10);
	chip.write(CRB, 0x41, W - 10);
	chip.write(CRA, 0x01, W);
	EXPECT_FALSE(chip.cia.HasIRQDue());
}

// TIMING.md 3.5: an interrupt data read in U-1 returns 0 and the interrupt comes; in U it returns
// the flag alone and no interrupt comes; in U+1 bit 7 too, the output went low: CIA 2's NMI edge
// stays taken. A mask written with a flag set drives the output two cycles later.
TEST(CIACycles, InterruptDataReadNearTheUnderflow)
{
	struct Case {
		int read_at;	// from U
		uint8 icr;
		bool nmi;
	} cases[] = {
		{ .read_at = -1, .icr = 0x00, .nmi = true },
		{ .read_at = 0, .icr = 0x01, .nmi = false },
		{ .read_at = 1, .icr = 0x81, .nmi = true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "read in U" << std::showpos << c.read_at);
		CIAPair chips;
		MOS6526_2 &cia2 = chips.cia2;
		cia2.WriteRegister(TA_LO, 10, W - 10);
		cia2.WriteRegister(TA_HI, 0, W - 10);
		cia2.WriteRegister(ICR, 0x81, W - 10);
		cia2.WriteRegister(CRA, 0x01, W);
		uint32 u = W + 12;
		EXPECT_EQ(cia2.ReadRegister(ICR, u + c.read_at), c.icr);
		// The machine drives what is due once the processor got past it
		if (cia2.HasIRQDue() && cia2.IRQDue() == u + 1)
			cia2.DriveDueIRQ();
		EXPECT_EQ(nmi_requested(&chips.cpu), c.nmi);
	}

	Chip chip;
	chip.latch_a(10, W - 20);
	chip.write(CRA, 0x01, W - 20);
	chip.write(ICR, 0x81, W);
	EXPECT_EQ(chip.cia.IRQDue(), W + 2);
	EXPECT_EQ(chip.read(ICR, W + 1), 0x01);
	Chip later;
	later.latch_a(10, W - 20);
	later.write(CRA, 0x01, W - 20);
	later.write(ICR, 0x81, W);
	EXPECT_EQ(later.read(ICR, W + 2), 0x81);
	// Clearing the mask does not release the output
	Chip held;
	held.latch_a(10, W - 20);
	held.write(CRA, 0x01, W - 20);
	held.write(ICR, 0x81, W);
	held.cia.DriveDueIRQ();
	EXPECT_TRUE(cia_irq_requested(&held.chips.cpu));
	held.write(ICR, 0x01, W + 5);
	EXPECT_TRUE(cia_irq_requested(&held.chips.cpu));
}

} // namespace
