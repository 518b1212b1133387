// CIA ports: CIA 1's keyboard matrix, joysticks and light pen; CIA 2's VIC bank and serial bus lines.
#include <gtest/gtest.h>

#include "cia_fakes.h"

namespace {

class CIAPortTest : public ::testing::Test {
protected:
	MOS6526_1 &cia1 = chips.cia1;
	MOS6526_2 &cia2 = chips.cia2;

	// As the front end does it: clear the bit in both views of the matrix
	void press(int row, int col)
	{
		cia1.KeyMatrix[row] &= ~(1 << col);
		cia1.RevMatrix[col] &= ~(1 << row);
	}
	void ports(uint8 ddra, uint8 ddrb, uint8 pra, uint8 prb)
	{
		cia1.WriteRegister(0x02, ddra);
		cia1.WriteRegister(0x03, ddrb);
		cia1.WriteRegister(0x00, pra);
		cia1.WriteRegister(0x01, prb);
	}

	CIAPair chips;
};

// Rows are driven on port A and read on port B, or the other way round
TEST_F(CIAPortTest, KeyboardScans)
{
	struct Key {
		int row, col;
	};
	struct Case {
		const char *what;
		std::vector<Key> keys;
		uint8 ddra, ddrb, pra, prb, joy1, joy2;
		uint8 port_a, port_b;
	} cases[] = {
		{"row 1 selected", {{1, 2}}, 0xff, 0x00, 0xfd, 0x00, 0xff, 0xff, 0xfd, 0xfb},
		{"other row selected", {{1, 2}}, 0xff, 0x00, 0xfe, 0x00, 0xff, 0xff, 0xfe, 0xff},
		{"all rows selected", {{1, 2}, {7, 7}}, 0xff, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0x7b},
		{"no key", {}, 0xff, 0x00, 0x00, 0x00, 0xff, 0xff, 0x00, 0xff},
		{"reverse scan", {{1, 2}}, 0x00, 0xff, 0x00, 0xfb, 0xff, 0xff, 0xfd, 0xfb},
		{"reverse scan, other column", {{1, 2}}, 0x00, 0xff, 0x00, 0xf7, 0xff, 0xff, 0xff, 0xf7},
		{"reverse scan, two rows", {{1, 2}, {6, 2}}, 0x00, 0xff, 0x00, 0xfb, 0xff, 0xff, 0xbd, 0xfb},
		{"port B output bits read back", {{1, 2}}, 0xff, 0xf0, 0xfd, 0xa0, 0xff, 0xff, 0xfd, 0xab},
		{"input bits read high", {}, 0x0f, 0x0f, 0x00, 0x00, 0xff, 0xff, 0xf0, 0xf0},
		{"joystick 2 fire", {}, 0xff, 0x00, 0xff, 0x00, 0xff, 0xef, 0xef, 0xff},
		{"joystick 2 fire selects row 4", {{4, 3}}, 0xff, 0x00, 0xff, 0x00, 0xff, 0xef, 0xef, 0xf7},
		{"joystick 2 up with row 1 driven", {{1, 2}, {0, 5}}, 0xff, 0x00, 0xfd, 0x00, 0xff, 0xfe, 0xfc, 0xdb},
		{"joystick 1 left", {}, 0x00, 0x00, 0x00, 0x00, 0xfb, 0xff, 0xff, 0xfb},
		{"joystick 1 left selects column 2", {{1, 2}}, 0x00, 0x00, 0x00, 0x00, 0xfb, 0xff, 0xfd, 0xfb},
		{"both joysticks", {}, 0x00, 0x00, 0x00, 0x00, 0xe0, 0xe0, 0xe0, 0xe0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		cia1.Reset();
		for (const Key &k : c.keys)
			press(k.row, k.col);
		cia1.Joystick1 = c.joy1;
		cia1.Joystick2 = c.joy2;
		ports(c.ddra, c.ddrb, c.pra, c.prb);
		EXPECT_EQ(cia1.ReadRegister(0x00), c.port_a);
		EXPECT_EQ(cia1.ReadRegister(0x01), c.port_b);
		EXPECT_EQ(cia1.ReadRegister(0x02), c.ddra);
		EXPECT_EQ(cia1.ReadRegister(0x03), c.ddrb);
	}
}

// The pen fires on every change of port B bit 4 as the program drives it
TEST_F(CIAPortTest, LightPenFollowsPortBBit4)
{
	struct Step {
		uint8 reg, value;
		int calls;
	} steps[] = {
		{0x01, 0x00, 0},	// still an input: reads high
		{0x03, 0x10, 1},	// now driven low
		{0x03, 0x10, 1},
		{0x01, 0x10, 2},	// driven high
		{0x01, 0xff, 2},
		{0x01, 0xef, 3},
		{0x03, 0x00, 4},	// released to input
	};
	cia1.Joystick1 = 0x00;	// the joystick lines take no part
	int n = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << "step " << n++);
		cia1.WriteRegister(s.reg, s.value);
		EXPECT_EQ(ThePartnerLog.lightpen_calls, s.calls);
	}
}

TEST_F(CIAPortTest, BankSelection)
{
	EXPECT_EQ(ThePartnerLog.va_calls, 0);
	cia2.Reset();
	EXPECT_EQ(ThePartnerLog.va_calls, 1);
	EXPECT_EQ(ThePartnerLog.last_va, 0);

	struct Case {
		uint8 ddra, pra, bank;
	} cases[] = {
		{0x03, 0x00, 3}, {0x03, 0x03, 0}, {0x03, 0x01, 2}, {0x03, 0x02, 1},
		{0x00, 0x00, 0}, {0x01, 0x00, 1}, {0x3f, 0xfc, 3}, {0xff, 0x17, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "ddra $" << int(c.ddra) << ", pra $" << int(c.pra));
		cia2.Reset();
		cia2.WriteRegister(0x02, c.ddra);
		int calls = ThePartnerLog.va_calls;
		cia2.WriteRegister(0x00, c.pra);
		EXPECT_EQ(ThePartnerLog.va_calls, calls + 1);
		EXPECT_EQ(ThePartnerLog.last_va, c.bank);

		// A direction change alone also moves the bank
		cia2.Reset();
		cia2.WriteRegister(0x00, c.pra);
		cia2.WriteRegister(0x02, c.ddra);
		EXPECT_EQ(ThePartnerLog.last_va, c.bank);
	}
}

// Port A bits 3-5 drive ATN, CLK and DATA through inverters
TEST_F(CIAPortTest, SerialBusLines)
{
	EXPECT_EQ(cia2.IECLines, 0xd0);
	cia2.WriteRegister(0x02, 0x3f);
	EXPECT_EQ(cia2.IECLines, 0xd0) << "a direction write leaves the lines";
	EXPECT_EQ(ThePartnerLog.atn_calls, 0);

	struct Step {
		uint8 pra, lines;
		int atn_calls, atn_edges;
	} steps[] = {
		{0x00, 0xd0, 0, 0}, {0x10, 0x90, 0, 0}, {0x20, 0x50, 0, 0}, {0x30, 0x10, 0, 0},
		{0x08, 0xc0, 1, 1},	// ATN pulled: the drive is told and interrupted
		{0x08, 0xc0, 1, 1},	// the same value again signals nothing
		{0x0b, 0xc0, 1, 1},
		{0x38, 0x00, 1, 1},
		{0x00, 0xd0, 2, 1},	// ATN released: told, not interrupted
		{0x00, 0xd0, 2, 1},
		{0x0f, 0xc0, 3, 2},
	};
	int n = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << "step " << n++);
		cia2.WriteRegister(0x00, s.pra);
		EXPECT_EQ(cia2.IECLines, s.lines);
		EXPECT_EQ(ThePartnerLog.atn_calls, s.atn_calls);
		EXPECT_EQ(ThePartnerLog.atn_edges, s.atn_edges);
	}
	EXPECT_EQ(ThePartnerLog.lines_at_atn, 0xc0) << "the drive sees the new lines";

	// Input bits count as pulled low
	cia2.Reset();
	ThePartnerLog = CIAPartnerLog();
	cia2.WriteRegister(0x02, 0x07);
	cia2.WriteRegister(0x00, 0x00);
	EXPECT_EQ(cia2.IECLines, 0x00);
	EXPECT_EQ(ThePartnerLog.atn_edges, 1);
}

// CLK and DATA read back as the wired AND of both sides
TEST_F(CIAPortTest, SerialBusInputs)
{
	struct Case {
		uint8 pra, drive_lines, port_a;
	} cases[] = {
		{0x03, 0xc0, 0xc3}, {0x03, 0x40, 0x43}, {0x03, 0x80, 0x83}, {0x13, 0xc0, 0x93},
		{0x23, 0xc0, 0x63}, {0x3b, 0xc0, 0x3b}, {0x00, 0x00, 0x00},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "pra $" << int(c.pra) << ", drive $" << int(c.drive_lines));
		cia2.Reset();
		cia2.WriteRegister(0x02, 0x3f);
		cia2.WriteRegister(0x00, c.pra);
		chips.drive.IECLines = c.drive_lines;
		EXPECT_EQ(cia2.ReadRegister(0x00), c.port_a);
	}

	cia2.WriteRegister(0x03, 0x0f);
	cia2.WriteRegister(0x01, 0x05);
	EXPECT_EQ(cia2.ReadRegister(0x01), 0xf5);
}

} // namespace
