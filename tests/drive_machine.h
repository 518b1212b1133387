// The fixture of the end-to-end drive tests: a whole machine with the real ROMs, drive 8 on the
// memory card's disk.d64 at processor level or served by the image drive, and typed commands.
#ifndef DRIVE_MACHINE_H
#define DRIVE_MACHINE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "C64.h"
#include "Prefs.h"
#include "drive_disk.h"
#include "harness.h"

// Appends size bytes of a fixed pattern (a linear congruential sequence from seed)
inline void append_pattern(Bytes &p, int size, uint32 seed)
{
	for (int i = 0; i < size; i++) {
		seed = seed * 1103515245 + 12345;
		p.push_back(seed >> 16);
	}
}

class DriveMachineTest : public ::testing::Test {
protected:
	static constexpr const char *DISK_PATH = "/rd/disk.d64";

	void TearDown() override
	{
		machine.reset();
		ThePrefs = Prefs();
	}

	// Boots with drive 8 on the disk image, at processor level or served by the image drive
	void Boot(bool processor_level)
	{
		machine.reset();
		ThePrefs = Prefs();
		ThePrefs.LimitSpeed = false;
		ThePrefs.Emul1541Proc = processor_level;
		strcpy(ThePrefs.DrivePath[0], DISK_PATH);
		machine.reset(new RunningC64);
		ASSERT_TRUE(machine->roms_loaded());
		ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();
	}

	// Clears the screen, types a command and waits for the READY. that ends it
	void Run(const std::string &command, int max_frames = 3000)
	{
		machine->Type("\x93" + command + "\r");
		ASSERT_TRUE(machine->WaitForText("READY.", max_frames)) << command << "\n" << machine->ScreenText();
	}

	TestCard card;
	std::unique_ptr<RunningC64> machine;
};

#endif
