// CIA ports: CIA 1's keyboard matrix, joysticks and light pen; CIA 2's VIC bank and serial bus lines.
#include <gtest/gtest.h>

#include "cia_fakes.h"

namespace {

// Exercises the port registers of both CIAs through register writes and reads, one fresh fixture
// per test. The keyboard tests set the key matrix and joystick bytes directly and compare what the
// two ports read. The other tests write CIA 2's port A or CIA 1's port B, then check the line
// state, the port read back or the calls counted in ThePartnerLog. That log is shared global state
// with running totals, so the tests compare cumulative counts or clear it first. Reset comes
// before each table case, since leftover keys or port values would change the next result.
class CIAPortTest : public ::testing::Test {
protected:
	LineClocked<MOS6526_1> cia1{chips.cia1};
	LineClocked<MOS6526_2> cia2{chips.cia2};

	// As the front end does it: clear the bit in both views of the matrix
	void press(int row, int col)
	{
		// Lines are active low, so a pressed key is a 0 bit. Key {1, 2} turns KeyMatrix[1] into
		// $FB and RevMatrix[2] into $FD. Scans from port A use the first view and scans from port
		// B the second, so updating just one would make the two directions disagree.
		cia1->KeyMatrix[row] &= ~(1 << col);
		cia1->RevMatrix[col] &= ~(1 << row);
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
	// A port reads as its output value, with input bits high, ANDed with its joystick and the
	// matrix lines pulled low from the other port. For "joystick 2 up with row 1 driven", $FD &
	// $FE = $FC selects rows 0 and 1, and their keys give $DF & $FB = $DB on port B. For "port B
	// output bits read back", $A0 with four input bits is $AF, and the key in column 2 makes it
	// $AB.
	struct Case {
		const char *what;
		std::vector<Key> keys;
		uint8 ddra, ddrb, pra, prb, joy1, joy2;
		uint8 port_a, port_b;
	} cases[] = {
		{.what = "row 1 selected", .keys = {{1, 2}}, .ddra = 0xff, .ddrb = 0x00, .pra = 0xfd, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xfd, .port_b = 0xfb},
		{.what = "other row selected", .keys = {{1, 2}}, .ddra = 0xff, .ddrb = 0x00, .pra = 0xfe, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xfe, .port_b = 0xff},
		{.what = "all rows selected", .keys = {{1, 2}, {7, 7}}, .ddra = 0xff, .ddrb = 0x00, .pra = 0x00, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0x00, .port_b = 0x7b},
		{.what = "no key", .keys = {}, .ddra = 0xff, .ddrb = 0x00, .pra = 0x00, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0x00, .port_b = 0xff},
		{.what = "reverse scan", .keys = {{1, 2}}, .ddra = 0x00, .ddrb = 0xff, .pra = 0x00, .prb = 0xfb, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xfd, .port_b = 0xfb},
		{.what = "reverse scan, other column", .keys = {{1, 2}}, .ddra = 0x00, .ddrb = 0xff, .pra = 0x00, .prb = 0xf7, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xff, .port_b = 0xf7},
		{.what = "reverse scan, two rows", .keys = {{1, 2}, {6, 2}}, .ddra = 0x00, .ddrb = 0xff, .pra = 0x00, .prb = 0xfb, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xbd, .port_b = 0xfb},
		{.what = "port B output bits read back", .keys = {{1, 2}}, .ddra = 0xff, .ddrb = 0xf0, .pra = 0xfd, .prb = 0xa0, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xfd, .port_b = 0xab},
		{.what = "input bits read high", .keys = {}, .ddra = 0x0f, .ddrb = 0x0f, .pra = 0x00, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xff, .port_a = 0xf0, .port_b = 0xf0},
		{.what = "joystick 2 fire", .keys = {}, .ddra = 0xff, .ddrb = 0x00, .pra = 0xff, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xef, .port_a = 0xef, .port_b = 0xff},
		{.what = "joystick 2 fire selects row 4", .keys = {{4, 3}}, .ddra = 0xff, .ddrb = 0x00, .pra = 0xff, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xef, .port_a = 0xef, .port_b = 0xf7},
		{.what = "joystick 2 up with row 1 driven", .keys = {{1, 2}, {0, 5}}, .ddra = 0xff, .ddrb = 0x00, .pra = 0xfd, .prb = 0x00, .joy1 = 0xff, .joy2 = 0xfe, .port_a = 0xfc, .port_b = 0xdb},
		{.what = "joystick 1 left", .keys = {}, .ddra = 0x00, .ddrb = 0x00, .pra = 0x00, .prb = 0x00, .joy1 = 0xfb, .joy2 = 0xff, .port_a = 0xff, .port_b = 0xfb},
		{.what = "joystick 1 left selects column 2", .keys = {{1, 2}}, .ddra = 0x00, .ddrb = 0x00, .pra = 0x00, .prb = 0x00, .joy1 = 0xfb, .joy2 = 0xff, .port_a = 0xfd, .port_b = 0xfb},
		{.what = "both joysticks", .keys = {}, .ddra = 0x00, .ddrb = 0x00, .pra = 0x00, .prb = 0x00, .joy1 = 0xe0, .joy2 = 0xe0, .port_a = 0xe0, .port_b = 0xe0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// The reset must release the keys of the case before: "no key" selects all rows and still
		// expects $FF.
		cia1->Reset();
		for (const Key &k : c.keys)
			press(k.row, k.col);
		cia1->Joystick1 = c.joy1;
		cia1->Joystick2 = c.joy2;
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
		// Running total since the start of the test, so a step that repeats the number expects no
		// new call.
		int calls;
	} steps[] = {
		{.reg = 0x01, .value = 0x00, .calls = 0},	// still an input: reads high
		{.reg = 0x03, .value = 0x10, .calls = 1},	// now driven low
		{.reg = 0x03, .value = 0x10, .calls = 1},
		{.reg = 0x01, .value = 0x10, .calls = 2},	// driven high
		{.reg = 0x01, .value = 0xff, .calls = 2},
		{.reg = 0x01, .value = 0xef, .calls = 3},
		{.reg = 0x03, .value = 0x00, .calls = 4},	// released to input
	};
	// All joystick lines are held low. If they counted, bit 4 would stay low throughout and no
	// step could produce a change.
	cia1->Joystick1 = 0x00;	// the joystick lines take no part
	int n = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << "step " << n++);
		cia1.WriteRegister(s.reg, s.value);
		EXPECT_EQ(ThePartnerLog.lightpen_calls, s.calls);
	}
}

TEST_F(CIAPortTest, BankSelection)
{
	// Needs a log that starts at zero; the reset below then reports bank 0 once.
	EXPECT_EQ(ThePartnerLog.va_calls, 0);
	cia2->Reset();
	EXPECT_EQ(ThePartnerLog.va_calls, 1);
	EXPECT_EQ(ThePartnerLog.last_va, 0);

	struct Case {
		// The bank is the inverse of port A bits 0-1, with input bits read as 1. For ddra $01 and
		// pra $00 the pins are binary 10, so the bank is 1.
		uint8 ddra, pra, bank;
	} cases[] = {
		{.ddra = 0x03, .pra = 0x00, .bank = 3},
		{.ddra = 0x03, .pra = 0x03, .bank = 0},
		{.ddra = 0x03, .pra = 0x01, .bank = 2},
		{.ddra = 0x03, .pra = 0x02, .bank = 1},
		{.ddra = 0x00, .pra = 0x00, .bank = 0},
		{.ddra = 0x01, .pra = 0x00, .bank = 1},
		{.ddra = 0x3f, .pra = 0xfc, .bank = 3},
		{.ddra = 0xff, .pra = 0x17, .bank = 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "ddra $" << int(c.ddra) << ", pra $" << int(c.pra));
		cia2->Reset();
		cia2.WriteRegister(0x02, c.ddra);
		// Taken after the direction write so that only the port write is counted. That write
		// reports once even if the bank stays the same, as with ddra $00 and pra $00.
		int calls = ThePartnerLog.va_calls;
		cia2.WriteRegister(0x00, c.pra);
		EXPECT_EQ(ThePartnerLog.va_calls, calls + 1);
		EXPECT_EQ(ThePartnerLog.last_va, c.bank);

		// A direction change alone also moves the bank
		cia2->Reset();
		// Reverse order: the port value goes in first, so the direction write has to bring out the
		// final bank.
		cia2.WriteRegister(0x00, c.pra);
		cia2.WriteRegister(0x02, c.ddra);
		EXPECT_EQ(ThePartnerLog.last_va, c.bank);
	}
}

// Port A bits 3-5 drive ATN, CLK and DATA through inverters
TEST_F(CIAPortTest, SerialBusLines)
{
	EXPECT_EQ(cia2->IECLines, 0xd0);
	cia2.WriteRegister(0x02, 0x3f);
	EXPECT_EQ(cia2->IECLines, 0xd0) << "a direction write leaves the lines";
	EXPECT_EQ(ThePartnerLog.atn_calls, 0);

	struct Step {
		// IECLines holds DATA in bit 7, CLK in bit 6 and ATN in bit 4, each 1 when released. So
		// pra $10 pulls CLK and gives $90, and pra $08 pulls ATN and gives $C0.
		uint8 pra, lines;
		// Both are running totals: atn_calls grows on either change of ATN, atn_edges only when it
		// goes low.
		int atn_calls, atn_edges;
	} steps[] = {
		{.pra = 0x00, .lines = 0xd0, .atn_calls = 0, .atn_edges = 0},
		{.pra = 0x10, .lines = 0x90, .atn_calls = 0, .atn_edges = 0},
		{.pra = 0x20, .lines = 0x50, .atn_calls = 0, .atn_edges = 0},
		{.pra = 0x30, .lines = 0x10, .atn_calls = 0, .atn_edges = 0},
		{.pra = 0x08, .lines = 0xc0, .atn_calls = 1, .atn_edges = 1},	// ATN pulled: the drive is told and interrupted
		{.pra = 0x08, .lines = 0xc0, .atn_calls = 1, .atn_edges = 1},	// the same value again signals nothing
		{.pra = 0x0b, .lines = 0xc0, .atn_calls = 1, .atn_edges = 1},
		{.pra = 0x38, .lines = 0x00, .atn_calls = 1, .atn_edges = 1},
		{.pra = 0x00, .lines = 0xd0, .atn_calls = 2, .atn_edges = 1},	// ATN released: told, not interrupted
		{.pra = 0x00, .lines = 0xd0, .atn_calls = 2, .atn_edges = 1},
		{.pra = 0x0f, .lines = 0xc0, .atn_calls = 3, .atn_edges = 2},
	};
	int n = 0;
	for (const Step &s : steps) {
		SCOPED_TRACE(testing::Message() << "step " << n++);
		cia2.WriteRegister(0x00, s.pra);
		EXPECT_EQ(cia2->IECLines, s.lines);
		EXPECT_EQ(ThePartnerLog.atn_calls, s.atn_calls);
		EXPECT_EQ(ThePartnerLog.atn_edges, s.atn_edges);
	}
	// The last ATN change went from $D0 to $C0, so the lines must be stored before the drive is
	// told.
	EXPECT_EQ(ThePartnerLog.lines_at_atn, 0xc0) << "the drive sees the new lines";

	// Input bits count as pulled low
	cia2->Reset();
	// Cleared after the reset so that the edge count below covers just the two writes that follow.
	ThePartnerLog = CIAPartnerLog();
	cia2.WriteRegister(0x02, 0x07);
	// The direction write alone does not update the lines; this port write does. Bits 3-5 are
	// inputs, so all three lines go low and ATN makes one falling edge.
	cia2.WriteRegister(0x00, 0x00);
	EXPECT_EQ(cia2->IECLines, 0x00);
	EXPECT_EQ(ThePartnerLog.atn_edges, 1);
}

// CLK and DATA read back as the wired AND of both sides
TEST_F(CIAPortTest, SerialBusInputs)
{
	struct Case {
		// Bits 6-7 of the result are the computer's own lines ANDed with the drive's; bits 0-5 are
		// the outputs read back. With pra $13 the computer pulls CLK, leaving $80 of the drive's
		// $C0, and $80 | $13 = $93.
		uint8 pra, drive_lines, port_a;
	} cases[] = {
		{.pra = 0x03, .drive_lines = 0xc0, .port_a = 0xc3},
		{.pra = 0x03, .drive_lines = 0x40, .port_a = 0x43},
		{.pra = 0x03, .drive_lines = 0x80, .port_a = 0x83},
		{.pra = 0x13, .drive_lines = 0xc0, .port_a = 0x93},
		{.pra = 0x23, .drive_lines = 0xc0, .port_a = 0x63},
		{.pra = 0x3b, .drive_lines = 0xc0, .port_a = 0x3b},
		{.pra = 0x00, .drive_lines = 0x00, .port_a = 0x00},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "pra $" << int(c.pra) << ", drive $" << int(c.drive_lines));
		cia2->Reset();
		cia2.WriteRegister(0x02, 0x3f);
		cia2.WriteRegister(0x00, c.pra);
		// Changed after the last port write, so the read has to combine the drive's current lines
		// instead of a value kept from the write.
		chips.drive.IECLines = c.drive_lines;
		EXPECT_EQ(cia2.ReadRegister(0x00), c.port_a);
	}

	// Port B has no bus lines mixed in: the low four bits read the output $5 and the four input
	// bits read high, giving $F5.
	cia2.WriteRegister(0x03, 0x0f);
	cia2.WriteRegister(0x01, 0x05);
	EXPECT_EQ(cia2.ReadRegister(0x01), 0xf5);
}

} // namespace
