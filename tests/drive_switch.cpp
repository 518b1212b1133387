// The drive processor switched on or off through new settings while the machine runs, then a
// LOAD of a long program from the D64 on drive 8 and its RUN, with the real ROMs; the code slot
// its core takes while it runs.
#include <gtest/gtest.h>

#include <memory>
#include <nds/code_slot.h>

#include "C64.h"
#include "CPU1541.h"
#include "Prefs.h"
#include "bus_archives.h"
#include "drive_disk.h"
#include "drive_machine.h"
#include "harness.h"

namespace {

const int PADDING_SIZE = 10000;

// 10 PRINT"BIG HAS RUN", then bytes of a fixed pattern behind the end of the program, some
// forty blocks in all, loaded to $0801 by LOAD"BIG",8,1
Bytes big_program()
{
	Bytes p = { 0x01, 0x08, 0x14, 0x08, 0x0a, 0x00, 0x99, 0x22 };
	std::string text = "BIG HAS RUN";
	p.insert(p.end(), text.begin(), text.end());
	p.insert(p.end(), { 0x22, 0x00, 0x00, 0x00 });
	append_pattern(p, PADDING_SIZE, 4711);
	return p;
}

struct SwitchCase {
	const char *name;
	bool starts_on;		// the drive processor's setting at power-on, switched to the other
	bool loads_before;	// a LOAD and RUN before the switch too
};

const SwitchCase switch_cases[] = {
	{ .name = "switched on", .starts_on = false, .loads_before = false },
	{ .name = "switched off", .starts_on = true, .loads_before = false },
	{ .name = "switched on after a load", .starts_on = false, .loads_before = true },
	{ .name = "switched off after a load", .starts_on = true, .loads_before = true },
};

class DriveSwitch : public DriveMachineTest {
protected:
	void SetUp() override
	{
		TestDisk disk("SWITCH DISK", "S1");
		disk.AddFile("BIG", program);
		card.WriteFile("disk.d64", disk.Contents());
	}

	// New settings as the desktop's settings menu hands them over, at once followed by typing
	void Switch(bool processor_level)
	{
		Prefs prefs = ThePrefs;
		prefs.Emul1541Proc = processor_level;
		machine->c64->NewPrefs(&prefs);
		ThePrefs = prefs;
	}

	// The whole file in memory and its program run
	void LoadAndRun()
	{
		memset(machine->c64->RAM + 0x0801, 0, program.size() - 2);
		Run("LOAD\"BIG\",8,1");
		ASSERT_EQ(Bytes(machine->c64->RAM + 0x0801, machine->c64->RAM + 0x0801 + program.size() - 2),
		          Bytes(program.begin() + 2, program.end()));
		Run("RUN");
		EXPECT_NE(machine->ScreenText().find("BIG HAS RUN"), std::string::npos) << machine->ScreenText();
	}

	Bytes program = big_program();
};

TEST_F(DriveSwitch, LoadsAndRunsAfterTheDriveProcessorIsSwitched)
{
	for (const SwitchCase &c : switch_cases) {
		SCOPED_TRACE(c.name);
		Boot(c.starts_on);
		if (c.loads_before)
			LoadAndRun();
		Switch(!c.starts_on);
		LoadAndRun();
	}
}

// The drive processor's core takes the console's code slot from the 6510's while a load runs and
// gives it back when the drive rests or is switched off: the 6510's core runs only from its own
TEST_F(DriveSwitch, TheCodeSlotHoldsTheDriveCoreOnlyWhileTheDriveRuns)
{
	// Frames, ten at a time, until the DOS is at rest in its idle loop (the next line's start
	// sees it)
	auto rest = [this](int max_frames) {
		for (int f = 0; f < max_frames && !machine->c64->TheCPU1541->Idle; f += 10)
			machine->RunFrames(10);
		machine->RunLines(1);
		return machine->c64->TheCPU1541->Idle;
	};
	Boot(true);
	ASSERT_TRUE(rest(600));
	EXPECT_EQ(codeSlotHeld(), CODE_SLOT_C64);
	machine->Type("LOAD\"BIG\",8,1\r");
	ASSERT_TRUE(machine->WaitForText("LOADING", 600)) << machine->ScreenText();
	machine->RunFrames(20);
	EXPECT_EQ(codeSlotHeld(), CODE_SLOT_DRIVE);
	ASSERT_TRUE(machine->WaitForText("READY.", 3000)) << machine->ScreenText();
	ASSERT_TRUE(rest(3000));
	EXPECT_EQ(codeSlotHeld(), CODE_SLOT_C64);

	machine->Type("\x93LOAD\"BIG\",8,1\r");
	ASSERT_TRUE(machine->WaitForText("LOADING", 600)) << machine->ScreenText();
	machine->RunFrames(20);
	ASSERT_EQ(codeSlotHeld(), CODE_SLOT_DRIVE);
	Switch(false);
	EXPECT_EQ(codeSlotHeld(), CODE_SLOT_C64);
}

} // namespace
