// CIA time-of-day clock: register writes, the frame divider, BCD rollover, alarm and the read latch.
#include <gtest/gtest.h>

#include "cia_fakes.h"

namespace {

// Steps CIA 1's clock with CountTOD, one call per frame, and checks it from two sides. Time holds
// the raw register bytes of one reading, so tests can write, compare and print it as a single
// value. The fixture's clock() and alarm() go through GetState, which shows the running values
// even while a read of the hours register holds the visible ones.
struct Time {
	uint8 hr, min, sec, tenths;
	bool operator==(const Time &o) const
	{
		return hr == o.hr && min == o.min && sec == o.sec && tenths == o.tenths;
	}
};

std::ostream &operator<<(std::ostream &os, const Time &t)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "$%02x:$%02x:$%02x.$%02x", t.hr, t.min, t.sec, t.tenths);
	return os << buf;
}

class CIATodTest : public ::testing::Test {
protected:
	MOS6526_1 &cia = chips.cia1;

	void write_time(const Time &t)
	{
		cia.WriteRegister(0x0b, t.hr);
		cia.WriteRegister(0x0a, t.min);
		cia.WriteRegister(0x09, t.sec);
		cia.WriteRegister(0x08, t.tenths);
	}
	Time clock()
	{
		MOS6526State s;
		cia.GetState(&s);
		return {s.tod_hr, s.tod_min, s.tod_sec, s.tod_10ths};
	}
	Time alarm()
	{
		MOS6526State s;
		cia.GetState(&s);
		return {s.alm_hr, s.alm_min, s.alm_sec, s.alm_10ths};
	}

	CIAPair chips;
};

TEST_F(CIATodTest, WritesGoToClockOrAlarmAndReadsShowTheClock)
{
	write_time({0xff, 0xff, 0xff, 0xff});
	// Unused bits are dropped: hours keep bit 7 and the low five bits, minutes and seconds seven
	// bits, tenths four.
	EXPECT_EQ(clock(), (Time{0x9f, 0x7f, 0x7f, 0x0f}));
	EXPECT_EQ(alarm(), (Time{0, 0, 0, 0}));

	cia.WriteRegister(0x0f, 0x80);
	write_time({0x85, 0x34, 0x56, 0x07});
	EXPECT_EQ(alarm(), (Time{0x85, 0x34, 0x56, 0x07}));
	EXPECT_EQ(clock(), (Time{0x9f, 0x7f, 0x7f, 0x0f}));

	EXPECT_EQ(cia.ReadRegister(0x0b), 0x9f);
	EXPECT_EQ(cia.ReadRegister(0x0a), 0x7f);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x7f);
	EXPECT_EQ(cia.ReadRegister(0x08), 0x0f);
}

// One tenth every 5 calls with the 50 Hz input selected, every 6 calls otherwise
TEST_F(CIATodTest, DividerCountsFrames)
{
	// The first call after Reset already steps the clock; from then on the divider waits 5 or 6
	// calls, giving 1, 6, 11 or 1, 7, 13.
	struct Case {
		uint8 cra;
		int first, second, third;
	} cases[] = {{0x80, 1, 6, 11}, {0x00, 1, 7, 13}};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "cra $" << std::hex << int(c.cra));
		cia.Reset();
		cia.WriteRegister(0x0e, c.cra);
		std::vector<int> steps;
		uint8 last = 0;
		for (int call = 1; call <= c.third; call++) {
			cia.CountTOD();
			if (clock().tenths != last)
				steps.push_back(call);
			last = clock().tenths;
		}
		EXPECT_EQ(steps, (std::vector<int>{c.first, c.second, c.third}));
	}
}

TEST_F(CIATodTest, BcdRollover)
{
	// One call is enough for each case because the first one after Reset always steps. Bit 7 of
	// the hours flips on leaving 11, so 0x11 goes to 0x80 and 0x91 to 0x00. The last two rows
	// start from digits outside the BCD range.
	struct Case {
		Time before, after;
	} cases[] = {
		{{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x01}},
		{{0x00, 0x00, 0x00, 0x09}, {0x00, 0x00, 0x01, 0x00}},
		{{0x00, 0x00, 0x09, 0x09}, {0x00, 0x00, 0x10, 0x00}},
		{{0x00, 0x00, 0x59, 0x09}, {0x00, 0x01, 0x00, 0x00}},
		{{0x00, 0x09, 0x59, 0x09}, {0x00, 0x10, 0x00, 0x00}},
		{{0x00, 0x59, 0x59, 0x09}, {0x01, 0x00, 0x00, 0x00}},
		{{0x09, 0x59, 0x59, 0x09}, {0x10, 0x00, 0x00, 0x00}},
		{{0x81, 0x59, 0x59, 0x09}, {0x82, 0x00, 0x00, 0x00}},
		{{0x10, 0x59, 0x59, 0x09}, {0x11, 0x00, 0x00, 0x00}},
		{{0x11, 0x59, 0x59, 0x09}, {0x80, 0x00, 0x00, 0x00}},
		{{0x91, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x00}},
		{{0x19, 0x59, 0x59, 0x09}, {0x80, 0x00, 0x00, 0x00}},
		{{0x00, 0x00, 0x0f, 0x09}, {0x00, 0x00, 0x10, 0x00}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.before);
		cia.Reset();
		write_time(c.before);
		cia.CountTOD();
		EXPECT_EQ(clock(), c.after);
	}
}

TEST_F(CIATodTest, AlarmMatchInterrupts)
{
	cia.WriteRegister(0x0e, 0x80);
	// With bit 7 of control B set the first time goes to the alarm; clearing it sends the second
	// to the clock.
	cia.WriteRegister(0x0f, 0x80);
	write_time({0x00, 0x00, 0x01, 0x00});
	cia.WriteRegister(0x0f, 0x00);
	write_time({0x00, 0x00, 0x00, 0x08});
	cia.WriteRegister(0x0d, 0x84);

	// Call 1 reaches .9, call 6 rolls over into the alarm second
	for (int call = 1; call <= 5; call++)
		cia.CountTOD();
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia.ReadRegister(0x0d), 0x00);
	cia.CountTOD();
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia.ReadRegister(0x0d), 0x84);

	// No new match while the clock stands on the alarm between steps
	for (int call = 1; call <= 4; call++)
		cia.CountTOD();
	// Calls 7 to 10 fall between two steps; the next step would come at call 11.
	EXPECT_EQ(cia.ReadRegister(0x0d), 0x00);
}

TEST_F(CIATodTest, ReadingHoursHoldsTheReadingUntilTenths)
{
	cia.WriteRegister(0x0e, 0x80);
	write_time({0x01, 0x59, 0x59, 0x09});
	EXPECT_EQ(cia.ReadRegister(0x0b), 0x01);
	cia.CountTOD();
	EXPECT_EQ(clock(), (Time{0x02, 0x00, 0x00, 0x00}));
	EXPECT_EQ(cia.ReadRegister(0x0a), 0x59);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x59);
	// Reading the tenths ends the hold, so the hours read that follows shows the new hour and
	// starts another hold.
	EXPECT_EQ(cia.ReadRegister(0x08), 0x09);
	EXPECT_EQ(cia.ReadRegister(0x0b), 0x02);
	EXPECT_EQ(cia.ReadRegister(0x08), 0x00);

	// Without an hours read every register shows the running clock
	for (int call = 1; call <= 5; call++)
		cia.CountTOD();
	// These were calls 2 to 6 since the start, and the sixth is a step.
	EXPECT_EQ(cia.ReadRegister(0x08), 0x01);
	EXPECT_EQ(cia.ReadRegister(0x09), 0x00);
}

} // namespace
