// The CIAs with the real ROMs: the KERNAL's timer interrupt blinks the cursor and its keyboard scan reads the matrix.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CIA.h"
#include "Prefs.h"
#include "harness.h"

namespace {

class CIABootTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ThePrefs = Prefs();
		ThePrefs.LimitSpeed = false;
		machine.reset(new RunningC64);
		ASSERT_TRUE(machine->roms_loaded());
		ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();
	}

	std::string trimmed_line(int row)
	{
		std::string line = machine->ScreenLine(row);
		return line.substr(0, line.find_last_not_of(' ') + 1);
	}
	int find_line(const std::string &text, int from = 0)
	{
		for (int row = from; row < 25; row++)
			if (trimmed_line(row) == text)
				return row;
		return -1;
	}

	// Holds the key at row r, column k of the matrix for a few keyboard scans, then lets it go
	void type_key(int row, int col)
	{
		MOS6526_1 *cia1 = machine->c64->TheCIA1;
		cia1->KeyMatrix[row] &= ~(1 << col);
		cia1->RevMatrix[col] &= ~(1 << row);
		machine->RunFrames(4);
		cia1->KeyMatrix[row] |= 1 << col;
		cia1->RevMatrix[col] |= 1 << row;
		machine->RunFrames(4);
	}

	std::unique_ptr<RunningC64> machine;
};

// The KERNAL's timer A interrupt (latch $4025, 261 lines) counts 20 ticks per blink
// phase, so the reverse bit of the cursor cell toggles every 16 or 17 frames
TEST_F(CIABootTest, CursorBlinks)
{
	const uint8 *ram = machine->c64->RAM;
	unsigned cell = (ram[0xd1] | (ram[0xd2] << 8)) + ram[0xd3];
	ASSERT_GE(cell, 0x400u);
	ASSERT_LT(cell, 0x400u + 1000);

	std::vector<int> toggles;
	bool reverse = ram[cell] & 0x80;
	for (int frame = 1; frame <= 200; frame++) {
		machine->RunFrames(1);
		bool now = ram[cell] & 0x80;
		if (now != reverse)
			toggles.push_back(frame);
		reverse = now;
	}
	ASSERT_GE(toggles.size(), 8u);
	for (size_t i = 1; i < toggles.size(); i++) {
		EXPECT_GE(toggles[i] - toggles[i - 1], 16) << "between toggles " << i - 1 << " and " << i;
		EXPECT_LE(toggles[i] - toggles[i - 1], 17) << "between toggles " << i - 1 << " and " << i;
	}
}

TEST_F(CIABootTest, KeysPressedInTheMatrixAreTyped)
{
	// Matrix positions (row, column) of the keys of PRINT 2+2 and RETURN
	struct Key {
		int row, col;
	} keys[] = {
		{5, 1}, {2, 1}, {4, 1}, {4, 7}, {2, 6},	// P R I N T
		{7, 4},					// space
		{7, 3}, {5, 0}, {7, 3},			// 2 + 2
		{0, 1},					// RETURN
	};
	int ready = find_line("READY.");
	ASSERT_GE(ready, 0);
	for (const Key &k : keys)
		type_key(k.row, k.col);
	machine->RunFrames(10);

	int command = find_line("PRINT 2+2", ready + 1);
	ASSERT_GE(command, 0) << machine->ScreenText();
	EXPECT_EQ(trimmed_line(command + 1), " 4") << machine->ScreenText();
	EXPECT_EQ(find_line("READY.", command + 2), command + 3) << machine->ScreenText();
}

} // namespace
