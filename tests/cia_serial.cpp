// CIA serial shift register: the bits, CNT and the flag per timer A underflow, writes during a transfer, the direction switch, input on CNT edges, and the chip's interrupt path.
#include <gtest/gtest.h>

#include <vector>

#include "cia_fakes.h"

namespace {

// What a receiver on SP and CNT sees of an output transfer, one timer A underflow at a time
struct Line {
	std::vector<uint8> bytes;	// sampled on each rising CNT edge, MSB first
	std::vector<int> flags;		// underflows (counted from 1) that set the interrupt source
	int underflows = 0;
	int bits = 0;
	uint8 byte = 0;

	void underflow(CIAShiftRegister &sr)
	{
		bool was_low = !sr.CNT();
		underflows++;
		if (sr.Shifting() && sr.TimerAUnderflow())
			flags.push_back(underflows);
		if (was_low && sr.CNT()) {
			byte = (byte << 1) | (sr.SP() ? 1 : 0);
			if (++bits == 8) {
				bytes.push_back(byte);
				bits = 0;
			}
		}
	}
};

TEST(CIAShiftRegisterTest, OutputBitsCntAndFlagPerUnderflow)
{
	CIAShiftRegister sr;
	sr.Reset();
	sr.SetOutput(true);
	sr.Write(0xa5);
	ASSERT_TRUE(sr.Shifting());
	std::vector<int> cnt, sp, flag;
	for (int n = 1; n <= 16; n++) {
		flag.push_back(sr.TimerAUnderflow());
		cnt.push_back(sr.CNT());
		sp.push_back(sr.SP());
	}
	// $A5 = 1010 0101: each bit goes out with CNT falling and completes with CNT rising
	EXPECT_EQ(cnt, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
	EXPECT_EQ(sp, (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1}));
	EXPECT_EQ(flag, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
	EXPECT_FALSE(sr.Shifting()) << "idle after the byte";
	EXPECT_EQ(sr.Read(), 0xa5);
}

// A script of writes and underflows in output mode
TEST(CIAShiftRegisterTest, WritesDuringATransfer)
{
	struct Step {
		int underflows_before; // underflows run before the write
		uint8 byte;
	};
	struct Case {
		const char *name;
		std::vector<Step> writes;
		int underflows_after;
		std::vector<uint8> bytes;
		std::vector<int> flags;
	} cases[] = {
		{ .name = "nothing written: nothing shifts", .writes = {}, .underflows_after = 40, .bytes = {}, .flags = {} },
		{ .name = "two quick writes go back to back", .writes = { { 0, 0x81 }, { 0, 0x3c } }, .underflows_after = 40,
			.bytes = { 0x81, 0x3c }, .flags = { 15, 31 } },
		{ .name = "a third write before the flag replaces the waiting byte",
			.writes = { { 0, 0x81 }, { 0, 0x3c }, { 3, 0x5a } }, .underflows_after = 40, .bytes = { 0x81, 0x5a },
			.flags = { 15, 31 } },
		{ .name = "a write during the byte is taken at its 15th underflow",
			.writes = { { 0, 0xf0 }, { 9, 0x0f } }, .underflows_after = 40, .bytes = { 0xf0, 0x0f },
			.flags = { 15, 31 } },
		{ .name = "a write after the flag starts after the 16th",
			.writes = { { 0, 0xf0 }, { 15, 0x0f } }, .underflows_after = 40, .bytes = { 0xf0, 0x0f },
			.flags = { 15, 31 } },
		{ .name = "after the flag the next write waits for the byte taken at the 15th",
			.writes = { { 0, 0x11 }, { 0, 0x22 }, { 15, 0x33 } }, .underflows_after = 50,
			.bytes = { 0x11, 0x22, 0x33 }, .flags = { 15, 31, 47 } },
		{ .name = "a write when idle again starts a new byte",
			.writes = { { 0, 0x01 }, { 20, 0x80 } }, .underflows_after = 20, .bytes = { 0x01, 0x80 },
			.flags = { 15, 35 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CIAShiftRegister sr;
		sr.Reset();
		sr.SetOutput(true);
		Line line;
		for (const Step &w : c.writes) {
			for (int i = 0; i < w.underflows_before; i++)
				line.underflow(sr);
			sr.Write(w.byte);
			EXPECT_EQ(sr.Read(), w.byte);
		}
		for (int i = 0; i < c.underflows_after; i++)
			line.underflow(sr);
		EXPECT_EQ(line.bytes, c.bytes);
		EXPECT_EQ(line.flags, c.flags);
		EXPECT_TRUE(sr.CNT()) << "CNT rests high";
	}
}

// Switching the direction drops the byte in progress and the waiting one; between the 2nd and
// the 15th underflow it sets the flag
TEST(CIAShiftRegisterTest, DirectionSwitchAbortsTheTransfer)
{
	struct Case {
		int underflows;
		bool flag;
	} cases[] = {
		{ .underflows = 1, .flag = false }, { .underflows = 2, .flag = true }, { .underflows = 7, .flag = true },
		{ .underflows = 14, .flag = true }, { .underflows = 15, .flag = false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.underflows << " underflows");
		CIAShiftRegister sr;
		sr.Reset();
		sr.SetOutput(true);
		sr.Write(0x55);
		sr.Write(0xaa);
		for (int i = 0; i < c.underflows; i++)
			sr.TimerAUnderflow();
		EXPECT_EQ(sr.SetOutput(false), c.flag);
		EXPECT_TRUE(sr.CNT());
		EXPECT_FALSE(sr.Shifting());
		EXPECT_FALSE(sr.SetOutput(true));
		EXPECT_FALSE(sr.Shifting()) << "the waiting byte is gone";
		EXPECT_EQ(sr.Read(), 0xaa);
	}
}

TEST(CIAShiftRegisterTest, InputTakesABytePerEightRisingEdges)
{
	CIAShiftRegister sr;
	sr.Reset();
	EXPECT_EQ(sr.Read(), 0x00);
	sr.Write(0x77);
	EXPECT_FALSE(sr.Shifting()) << "input mode writes only set the register";
	EXPECT_EQ(sr.Read(), 0x77);

	// $C9 = 1100 1001, MSB first
	const bool bits[] = { true, true, false, false, true, false, false, true };
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(sr.CNTRisingEdge(bits[i]), i == 7);
		EXPECT_EQ(sr.Read(), i == 7 ? 0xc9 : 0x77);
	}

	// A switch to output and back starts the next byte afresh; output mode ignores CNT
	sr.CNTRisingEdge(true);
	sr.SetOutput(true);
	for (int i = 0; i < 8; i++)
		EXPECT_FALSE(sr.CNTRisingEdge(false));
	sr.SetOutput(false);
	for (int i = 0; i < 7; i++)
		EXPECT_FALSE(sr.CNTRisingEdge(false));
	EXPECT_TRUE(sr.CNTRisingEdge(true));
	EXPECT_EQ(sr.Read(), 0x01);
}

// Through the chip: timer A with latch 10 underflows once per line

// With latch 10 timer A underflows every 11 cycles: one underflow per call of this many cycles.
// Started with a force load in the cycle before the first line it underflows in cycle 12, the
// last of two lines of 2 and 11 cycles, then in the last of each line of 11.
const int LATCH_10_PERIOD = 11;
const int LOAD_AND_START = 2;

TEST(CIASerialChipTest, OutputFlagAfterFifteenUnderflowsThroughTheInterruptPath)
{
	CIAPair chips;
	LineClocked<MOS6526_1> cia1{chips.cia1};
	cia1.WriteRegister(0x04, 10);
	cia1.WriteRegister(0x05, 0);
	cia1.WriteRegister(0x0d, 0x88);
	cia1.WriteRegister(0x0e, 0x51); // output, start, load
	cia1.WriteRegister(0x0c, 0x5a);
	EXPECT_EQ(cia1.ReadRegister(0x0c), 0x5a);
	cia1.EmulateLine(LOAD_AND_START);
	for (int underflow = 1; underflow <= 14; underflow++)
		cia1.EmulateLine(LATCH_10_PERIOD);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d) & 0x08, 0x00);
	// The flag with the 15th underflow, the output low a cycle later, seen when the chip has
	// counted that far (at the latest at the next line's start)
	cia1.EmulateLine(LATCH_10_PERIOD);
	cia1.EmulateLine(1);
	cia1.EmulateLine(1);
	cia1->DriveDueIRQ();
	EXPECT_TRUE(cia_irq_requested(&chips.cpu));
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x89) << "with timer A's own flag";
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));

	// CIA 2 raises an NMI, held until its interrupt data is read
	LineClocked<MOS6526_2> cia2{chips.cia2};
	cia2.WriteRegister(0x04, 10);
	cia2.WriteRegister(0x05, 0);
	cia2.WriteRegister(0x0d, 0x88);
	cia2.WriteRegister(0x0e, 0x51);
	cia2.WriteRegister(0x0c, 0xa5);
	cia2.EmulateLine(LOAD_AND_START);
	for (int underflow = 1; underflow <= 15; underflow++)
		cia2.EmulateLine(LATCH_10_PERIOD);
	cia2.EmulateLine(1);
	cia2.EmulateLine(1);
	cia2->DriveDueIRQ();
	EXPECT_TRUE(nmi_requested(&chips.cpu));
	EXPECT_TRUE(nmi_line_held(&chips.cpu));
	EXPECT_EQ(cia2.ReadRegister(0x0d), 0x89);
	EXPECT_FALSE(nmi_line_held(&chips.cpu));
}

// With nothing on the user port, input mode never receives: no flag, the register keeps its value
TEST(CIASerialChipTest, InputModeOnAnEmptyUserPortNeverCompletes)
{
	CIAPair chips;
	LineClocked<MOS6526_1> cia1{chips.cia1};
	EXPECT_EQ(cia1.ReadRegister(0x0c), 0x00);
	cia1.WriteRegister(0x04, 10);
	cia1.WriteRegister(0x05, 0);
	cia1.WriteRegister(0x0d, 0x88);
	cia1.WriteRegister(0x0e, 0x11);
	cia1.WriteRegister(0x0c, 0x3c);
	for (int underflow = 1; underflow <= 40; underflow++)
		cia1.EmulateLine(LATCH_10_PERIOD);
	EXPECT_EQ(cia1.ReadRegister(0x0c), 0x3c);
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x01);
	EXPECT_FALSE(cia_irq_requested(&chips.cpu));

	// A reset clears the register and leaves input mode
	cia1->Reset();
	EXPECT_EQ(cia1.ReadRegister(0x0c), 0x00);
}

TEST(CIASerialChipTest, DirectionSwitchMidByteSetsTheFlag)
{
	CIAPair chips;
	LineClocked<MOS6526_1> cia1{chips.cia1};
	cia1.WriteRegister(0x04, 10);
	cia1.WriteRegister(0x05, 0);
	cia1.WriteRegister(0x0e, 0x51);
	cia1.WriteRegister(0x0c, 0xff);
	for (int underflow = 1; underflow <= 4; underflow++)
		cia1.EmulateLine(LATCH_10_PERIOD);
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x01);
	cia1.WriteRegister(0x0e, 0x51); // the same direction: no effect
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x00);
	cia1.WriteRegister(0x0e, 0x11);
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x08);
	for (int underflow = 1; underflow <= 20; underflow++)
		cia1.EmulateLine(LATCH_10_PERIOD);
	EXPECT_EQ(cia1.ReadRegister(0x0d), 0x01) << "the byte was dropped";
}

} // namespace
