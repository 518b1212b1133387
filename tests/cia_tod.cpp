// CIA time-of-day clock: register writes, counting of valid and invalid digits, hours and PM, stop and start, the input divider, the read latch, the alarm and the reset state.
#include <gtest/gtest.h>

#include <vector>

#include "cia_fakes.h"

namespace {

// One clock or alarm time as the raw register bytes: BCD digits, with PM in bit 7 of the hours, so
// $92 is 12 PM. Invalid digits such as $7f are kept as they are.
struct Time {
	uint8 hr, min, sec, tenths;
	bool operator==(const Time &o) const
	{
		return hr == o.hr && min == o.min && sec == o.sec && tenths == o.tenths;
	}
};

// GoogleTest prints a failed comparison through this. Hex shows the BCD digits as on a clock face,
// so 12 PM appears as $92:$00:$00.$00.
std::ostream &operator<<(std::ostream &os, const Time &t)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "$%02x:$%02x:$%02x.$%02x", t.hr, t.min, t.sec, t.tenths);
	return os << buf;
}

// A step of a register script: a write, or a number of input ticks
struct Op {
	// The kind decides which fields count: reg and value for WRITE, ticks for TICKS. The helpers
	// below set the unused ones to 0.
	enum { WRITE, TICKS } kind;
	uint8 reg, value;
	int ticks;
};
Op write(uint8 reg, uint8 value)
{
	return { .kind = Op::WRITE, .reg = reg, .value = value, .ticks = 0 };
}
Op ticks(int n)
{
	return { .kind = Op::TICKS, .reg = 0, .value = 0, .ticks = n };
}

class CIATodTest : public ::testing::Test {
protected:
	LineClocked<MOS6526_1> cia{chips.cia1};

	// Hours first, tenths last, as programs set the clock: the tenths start it
	void write_time(const Time &t)
	{
		cia.WriteRegister(0x0b, t.hr);
		cia.WriteRegister(0x0a, t.min);
		cia.WriteRegister(0x09, t.sec);
		cia.WriteRegister(0x08, t.tenths);
	}
	// Takes the time from the chip state and not from the registers, because a register read of
	// the hours would freeze the reading and disturb what is being tested.
	Time clock()
	{
		MOS6526State s;
		cia->GetState(&s);
		return {s.tod_hr, s.tod_min, s.tod_sec, s.tod_10ths};
	}
	Time alarm()
	{
		MOS6526State s;
		cia->GetState(&s);
		return {s.alm_hr, s.alm_min, s.alm_sec, s.alm_10ths};
	}
	// The order matters: the hours read freezes the reading and the tenths read releases it. The
	// four bytes therefore belong to one moment, and the next read sees the running clock again.
	Time read_time()
	{
		Time t;
		t.hr = cia.ReadRegister(0x0b);
		t.min = cia.ReadRegister(0x0a);
		t.sec = cia.ReadRegister(0x09);
		t.tenths = cia.ReadRegister(0x08);
		return t;
	}
	// Counts input ticks, not tenths: a tenth takes 5 ticks with bit 7 of register $0E set and 6
	// with it clear.
	void tick(int n)
	{
		for (int i = 0; i < n; i++)
			cia->CountTOD();
	}
	// Runs the script; the ticks (counted from 1) after which the clock had moved on
	std::vector<int> steps_of(const std::vector<Op> &script)
	{
		// The tick count runs on through the writes and through ticks that find the clock stopped.
		// With 3 ticks, a stop, 4 ticks, a restart and 5 ticks at 50 Hz, the step is listed as 12.
		std::vector<int> steps;
		int count = 0;
		for (const Op &op : script) {
			if (op.kind == Op::WRITE) {
				cia.WriteRegister(op.reg, op.value);
				continue;
			}
			for (int i = 0; i < op.ticks; i++) {
				// The comparison spans a single tick, so a change made by a register write is not
				// taken for a step.
				Time before = clock();
				cia->CountTOD();
				count++;
				if (!(clock() == before))
					steps.push_back(count);
			}
		}
		return steps;
	}

	CIAPair chips;
};

TEST_F(CIATodTest, WritesGoToClockOrAlarmAndReadsShowTheClock)
{
	// All bits set shows which ones each register keeps: PM and five bits of the hours, seven of
	// minutes and seconds, four of the tenths. Hour $1f is not 12, so PM stays as written.
	write_time({0xff, 0xff, 0xff, 0xff});
	EXPECT_EQ(clock(), (Time{0x9f, 0x7f, 0x7f, 0x0f}));
	EXPECT_EQ(alarm(), (Time{0, 0, 0, 0}));

	// Bit 7 of register $0F sends the time writes to the alarm. The clock must keep its earlier
	// value.
	cia.WriteRegister(0x0f, 0x80);
	write_time({0x85, 0x34, 0x56, 0x07});
	EXPECT_EQ(alarm(), (Time{0x85, 0x34, 0x56, 0x07}));
	EXPECT_EQ(clock(), (Time{0x9f, 0x7f, 0x7f, 0x0f}));

	// Bit 7 is still set here, yet the reads return the clock: it redirects writes, not reads.
	EXPECT_EQ(cia.ReadRegister(0x0b), 0x9f);
	EXPECT_EQ(cia.ReadRegister(0x0a), 0x7f);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x7f);
	EXPECT_EQ(cia.ReadRegister(0x08), 0x0f);
}

TEST_F(CIATodTest, ResetStopsTheClockAtOneAm)
{
	write_time({0x85, 0x34, 0x56, 0x07});
	cia.WriteRegister(0x0f, 0x80);
	write_time({0x85, 0x34, 0x56, 0x07});
	// Leaves the reading frozen on purpose. If the reset did not release it, the read after it
	// would still show the old time.
	cia.ReadRegister(0x0b);
	cia->Reset();
	EXPECT_EQ(read_time(), (Time{0x01, 0x00, 0x00, 0x00}));
	EXPECT_EQ(alarm(), (Time{0x00, 0x00, 0x00, 0x00}));
	EXPECT_EQ(cia.ReadRegister(0x0e), 0x00);
	EXPECT_EQ(cia.ReadRegister(0x0f), 0x00);
	// A running clock would have moved on by 16 tenths in 100 ticks, since the reset also selected
	// 6 ticks a tenth.
	tick(100);
	EXPECT_EQ(read_time(), (Time{0x01, 0x00, 0x00, 0x00})) << "stopped until the tenths are written";

	// A fresh chip (power-up) is the same
	CIAPair fresh;
	LineClocked<MOS6526_1> fresh_cia1{fresh.cia1};
	fresh_cia1->CountTOD();
	EXPECT_EQ(fresh_cia1.ReadRegister(0x0b), 0x01);
	EXPECT_EQ(fresh_cia1.ReadRegister(0x08), 0x00);
}

// The input divider: a ring of six states, reset only by a start
TEST_F(CIATodTest, DividerStepsFromTheStartAndRunsFreeAfterwards)
{
	// The steps are tick numbers over the whole script. Switching from 60 to 50 Hz after 3 ticks
	// still steps on the 5th. After 5 ticks the match is already passed: the 6th wraps the ring
	// and five more give 11, then 16.
	struct Case {
		const char *name;
		std::vector<Op> script;
		std::vector<int> steps;
	} cases[] = {
		{ .name = "50 Hz: a tenth on the 5th tick after the start",
			.script = { write(0x0e, 0x80), write(0x08, 0x00), ticks(15) }, .steps = { 5, 10, 15 } },
		{ .name = "60 Hz: on the 6th", .script = { write(0x08, 0x00), ticks(18) }, .steps = { 6, 12, 18 } },
		{ .name = "tenths written while running: no reset",
			.script = { write(0x0e, 0x80), write(0x08, 0x00), ticks(3), write(0x08, 0x05), ticks(7) },
			.steps = { 5, 10 } },
		{ .name = "seconds and minutes written while running: no reset",
			.script = { write(0x0e, 0x80), write(0x08, 0x00), ticks(3), write(0x09, 0x10), write(0x0a, 0x20),
				ticks(7) },
			.steps = { 5, 10 } },
		{ .name = "hours stop the clock, tenths restart it with a reset divider",
			.script = { write(0x0e, 0x80), write(0x08, 0x00), ticks(3), write(0x0b, 0x01), ticks(4),
				write(0x08, 0x00), ticks(10) },
			.steps = { 12, 17 } },
		{ .name = "60 to 50 Hz while running: no reset",
			.script = { write(0x08, 0x00), ticks(3), write(0x0e, 0x80), ticks(7) }, .steps = { 5, 10 } },
		{ .name = "60 to 50 Hz in state 5 misses the match: that tenth lasts 11 ticks",
			.script = { write(0x08, 0x00), ticks(5), write(0x0e, 0x80), ticks(11) }, .steps = { 11, 16 } },
		{ .name = "writes with CRB bit 7 set neither stop nor start",
			.script = { write(0x0f, 0x80), write(0x08, 0x00), ticks(6), write(0x0f, 0x00), write(0x08, 0x00),
				ticks(3), write(0x0f, 0x80), write(0x0b, 0x01), ticks(3) },
			.steps = { 12 } },
		{ .name = "seconds and minutes do not start a stopped clock, reads do not either",
			.script = { write(0x09, 0x00), write(0x0a, 0x00), ticks(6), write(0x0e, 0x80), ticks(6) },
			.steps = {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Stops the clock and clears register $0E, so a script that does not write $80 there runs
		// at 6 ticks a tenth.
		cia->Reset();
		// These are the reads the last case speaks of: neither may start the stopped clock. The
		// tenths read also releases what the hours read froze.
		cia.ReadRegister(0x0b);
		cia.ReadRegister(0x08);
		EXPECT_EQ(steps_of(c.script), c.steps);
	}
}

// Time written, tenths stepped, time read: each digit carries only from its last valid value,
// and an invalid value counts on and wraps within the digit without a carry
TEST_F(CIATodTest, DigitsCountAsTheChipsCounters)
{
	// The count is in tenths of a second, so 160 means 16 s. Seconds $5A take 6 steps through $5F
	// to $50, 9 more to $59 and 1 to carry, which makes the 16.
	struct Case {
		const char *name;
		Time written;
		int tenths;
		Time after;
	} cases[] = {
		{ .name = "tenths carry", .written = {0x01, 0x00, 0x00, 0x09}, .tenths = 1, .after = {0x01, 0x00, 0x01, 0x00} },
		{ .name = "invalid tenths wrap without a carry", .written = {0x01, 0x00, 0x00, 0x0a}, .tenths = 6,
			.after = {0x01, 0x00, 0x00, 0x00} },
		{ .name = "seconds carry into minutes", .written = {0x01, 0x00, 0x59, 0x09}, .tenths = 1,
			.after = {0x01, 0x01, 0x00, 0x00} },
		{ .name = "seconds $5A: 16 s to the next minute", .written = {0x01, 0x00, 0x5a, 0x00}, .tenths = 160,
			.after = {0x01, 0x01, 0x00, 0x00} },
		{ .name = "seconds $5F wrap to $50", .written = {0x01, 0x00, 0x5f, 0x00}, .tenths = 10,
			.after = {0x01, 0x00, 0x50, 0x00} },
		{ .name = "seconds $FF read $7F: 11 s to $00 with no minute carry", .written = {0x01, 0x00, 0xff, 0x00},
			.tenths = 110, .after = {0x01, 0x00, 0x00, 0x00} },
		{ .name = "seconds $60: 20 s through $70 to $00, no carry", .written = {0x01, 0x00, 0x60, 0x00},
			.tenths = 200, .after = {0x01, 0x00, 0x00, 0x00} },
		{ .name = "minutes $7F wrap with no hour carry", .written = {0x01, 0x7f, 0x59, 0x09}, .tenths = 1,
			.after = {0x01, 0x70, 0x00, 0x00} },
		{ .name = "minutes carry into hours", .written = {0x01, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x02, 0x00, 0x00, 0x00} },
		{ .name = "9 to 10", .written = {0x89, 0x59, 0x59, 0x09}, .tenths = 1, .after = {0x90, 0x00, 0x00, 0x00} },
		{ .name = "11 AM to 12 PM", .written = {0x11, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x92, 0x00, 0x00, 0x00} },
		{ .name = "11 PM to 12 AM", .written = {0x91, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x12, 0x00, 0x00, 0x00} },
		{ .name = "12 PM (written $12) to 1 PM", .written = {0x12, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x81, 0x00, 0x00, 0x00} },
		{ .name = "hour 0 to 1", .written = {0x00, 0x59, 0x59, 0x09}, .tenths = 1, .after = {0x01, 0x00, 0x00, 0x00} },
		{ .name = "hour $0F to 0, PM kept", .written = {0x8f, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x80, 0x00, 0x00, 0x00} },
		{ .name = "hour $13 to $14", .written = {0x13, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x14, 0x00, 0x00, 0x00} },
		{ .name = "hour $1F to $10", .written = {0x1f, 0x59, 0x59, 0x09}, .tenths = 1,
			.after = {0x10, 0x00, 0x00, 0x00} },
	};
	cia.WriteRegister(0x0e, 0x80);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// No reset is needed between cases: the hours write stops the clock and the tenths write
		// starts it with a reset divider, so the ticks that follow make whole tenths.
		write_time(c.written);
		tick(5 * c.tenths);
		EXPECT_EQ(read_time(), c.after);
	}
}

// A time write of hour 12 inverts the PM bit it carries; the alarm keeps what is written
TEST_F(CIATodTest, WritingHourTwelveFlipsPm)
{
	// The same byte goes to both clock and alarm. $32 also shows the masking: bit 5 is dropped,
	// leaving $12, which the clock stores as $92 and the alarm as $12.
	struct Case {
		uint8 written, clock, alarm;
	} cases[] = {
		{ .written = 0x12, .clock = 0x92, .alarm = 0x12 },
		{ .written = 0x92, .clock = 0x12, .alarm = 0x92 },
		{ .written = 0x32, .clock = 0x92, .alarm = 0x12 },
		{ .written = 0x11, .clock = 0x11, .alarm = 0x11 },
		{ .written = 0x81, .clock = 0x81, .alarm = 0x81 },
		{ .written = 0x02, .clock = 0x02, .alarm = 0x02 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "hours $" << std::hex << int(c.written));
		cia.WriteRegister(0x0f, 0x00);
		cia.WriteRegister(0x0b, c.written);
		cia.WriteRegister(0x0f, 0x80);
		cia.WriteRegister(0x0b, c.written);
		// The stored value is already inverted, so the flip happens on the write and the register
		// read below returns it unchanged.
		EXPECT_EQ(clock().hr, c.clock);
		EXPECT_EQ(cia.ReadRegister(0x0b), c.clock);
		// Releases the reading frozen by the hours read. Without it the next case would read this
		// case's hours.
		cia.ReadRegister(0x08);
		EXPECT_EQ(alarm().hr, c.alarm);
	}
}

TEST_F(CIATodTest, ReadingHoursFreezesTheReadingUntilTenths)
{
	cia.WriteRegister(0x0e, 0x80);
	// One tenth before a carry through all the digits, so a single step changes each register and
	// a reading that was not frozen would show it.
	write_time({0x01, 0x59, 0x59, 0x09});
	EXPECT_EQ(cia.ReadRegister(0x0b), 0x01);
	tick(5);
	EXPECT_EQ(clock(), (Time{0x02, 0x00, 0x00, 0x00})) << "the clock counts on underneath";
	EXPECT_EQ(cia.ReadRegister(0x0a), 0x59);
	EXPECT_EQ(cia.ReadRegister(0x0b), 0x01) << "a second hours read does not latch again";
	EXPECT_EQ(cia.ReadRegister(0x09), 0x59);

	// Writing while frozen changes the clock but not the reading
	cia.WriteRegister(0x09, 0x30);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x59);
	// Still the frozen tenths, but this read ends the freeze, so the next line sees the time
	// underneath with the seconds just written.
	EXPECT_EQ(cia.ReadRegister(0x08), 0x09);
	EXPECT_EQ(read_time(), (Time{0x02, 0x00, 0x30, 0x00}));

	// Without an hours read every register shows the running clock
	tick(5);
	// A tenths read on its own freezes nothing, which is why the later read can show $02.
	EXPECT_EQ(cia.ReadRegister(0x08), 0x01);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x30);
	tick(5);
	EXPECT_EQ(cia.ReadRegister(0x08), 0x02);
}

// The alarm flag comes when time and alarm become equal, byte by byte and including PM
TEST_F(CIATodTest, AlarmFlagWhenTimeAndAlarmBecomeEqual)
{
	// Indices count from 0. In the first case the alarm is 00:00:01.0 and the clock starts at
	// 00:00:00.8: step 5 brings .9 and step 6 the match. The later writes leave the two equal, so
	// no new flag comes.
	struct Case {
		const char *name;
		std::vector<Op> script;
		std::vector<int> flag_after; // indices of the script's steps after which ICR bit 2 was set
	} cases[] = {
		{ .name = "a tenth that reaches the alarm, once only while the clock stands on it",
			.script = { write(0x0f, 0x80), write(0x09, 0x01), write(0x0f, 0x00), write(0x0b, 0x00),
				write(0x08, 0x08), ticks(5), ticks(5), write(0x0b, 0x00), ticks(5), write(0x0a, 0x00),
				write(0x08, 0x00) },
			.flag_after = { 6 } },
		{ .name = "setting the time byte by byte: the byte that completes the match",
			.script = { write(0x0f, 0x80), write(0x0b, 0x85), write(0x0a, 0x30), write(0x0f, 0x00),
				write(0x0b, 0x85), write(0x0a, 0x30), write(0x09, 0x00), write(0x08, 0x00) },
			.flag_after = { 5 } },
		{ .name = "an alarm write onto the stopped time",
			.script = { write(0x0b, 0x02), write(0x0f, 0x80), write(0x08, 0x00), write(0x0b, 0x02),
				write(0x0b, 0x02) },
			.flag_after = { 3 } },
		{ .name = "PM takes part",
			.script = { write(0x0f, 0x80), write(0x0b, 0x81), write(0x0f, 0x00), write(0x0b, 0x01),
				write(0x0a, 0x00), write(0x09, 0x00), write(0x08, 0x00), write(0x0b, 0x81) },
			.flag_after = { 7 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		cia->Reset();
		cia.WriteRegister(0x0e, 0x80);
		std::vector<int> flags;
		for (size_t i = 0; i < c.script.size(); i++) {
			// One step at a time, so that the flag can be read after each. The tick count it
			// returns is not needed here.
			steps_of({ c.script[i] });
			// Reading the interrupt register clears it, so a flag seen here was raised by this
			// step and not by an earlier one.
			if (cia.ReadRegister(0x0d) & 0x04)
				flags.push_back(static_cast<int>(i));
		}
		EXPECT_EQ(flags, c.flag_after);
	}
}

TEST_F(CIATodTest, AlarmInterruptsThroughTheMask)
{
	cia.WriteRegister(0x0e, 0x80);
	cia.WriteRegister(0x0f, 0x80);
	write_time({0x01, 0x00, 0x01, 0x00});
	cia.WriteRegister(0x0f, 0x00);
	// Puts the clock one tenth, or 5 ticks, before the alarm.
	write_time({0x01, 0x00, 0x00, 0x09});
	EXPECT_EQ(cia.ReadRegister(0x0d), 0x04) << "the alarm's hours byte met the time at 01:00:00.0 on the way";
	// Bit 7 set means that the bits given are enabled, here bit 2 for the alarm. The read above
	// has cleared the early flag, so an interrupt can come from the next match alone.
	cia.WriteRegister(0x0d, 0x84);
	tick(4);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	tick(1);
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	// Bit 7 reports that an interrupt was raised and bit 2 that the alarm was its source. Before
	// the mask was set the same flag read $04.
	EXPECT_EQ(cia.ReadRegister(0x0d), 0x84);

	// CIA 2 raises an NMI; its alarm from reset, 00:00:00.0, fires when the time is forced to it
	LineClocked<MOS6526_2> cia2{chips.cia2};
	cia2.WriteRegister(0x0d, 0x84);
	// The time is still 01:00:00.0 after this write, which differs from the alarm in the hours.
	// The hours write below completes the match.
	cia2.WriteRegister(0x0a, 0x00);
	EXPECT_FALSE(nmi_requested(&chips.cpu));
	cia2.WriteRegister(0x0b, 0x00);
	EXPECT_TRUE(nmi_requested(&chips.cpu));
	EXPECT_EQ(cia2.ReadRegister(0x0d), 0x84);
}

// A snapshot holds time and alarm but not whether the clock ran: a restored clock runs
TEST_F(CIATodTest, RestoredClockRuns)
{
	cia.WriteRegister(0x0f, 0x80);
	write_time({0x03, 0x00, 0x00, 0x05});
	cia.WriteRegister(0x0f, 0x00);
	write_time({0x12, 0x59, 0x59, 0x08}); // 12 PM
	MOS6526State saved;
	cia->GetState(&saved);

	CIAPair other;
	LineClocked<MOS6526_1> other_cia1{other.cia1};
	other_cia1->SetState(&saved);
	other_cia1.WriteRegister(0x0e, 0x80);
	// Ten ticks are two tenths at 50 Hz: 12:59:59.8 PM goes to .9 and then to 1 PM, $81. No tenths
	// were written to the restored chip, so it ran without a start.
	for (int i = 0; i < 10; i++)
		other_cia1->CountTOD();
	EXPECT_EQ(other_cia1.ReadRegister(0x0b), 0x81);
	EXPECT_EQ(other_cia1.ReadRegister(0x08), 0x00);
	MOS6526State restored;
	other_cia1->GetState(&restored);
	// The alarm is checked through the state because register reads return the clock.
	EXPECT_EQ(restored.alm_hr, 0x03);
	EXPECT_EQ(restored.alm_10ths, 0x05);
}

} // namespace
