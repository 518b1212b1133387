// The drive processor alone with its RAM, a test ROM, CIA 2's serial bus byte and a GCR layer
// without a disk, for the drive's processor-level tests.
#ifndef TESTS_BARE_DRIVE_H
#define TESTS_BARE_DRIVE_H

#include <cstring>

#include "1541job.h"
#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "Prefs.h"
#include "events_log.h"

// The GCR layer opens no image while processor-level emulation is off in ThePrefs
inline uint8 *without_disk(uint8 *ram)
{
	ThePrefs = Prefs();
	return ram;
}

// The chips, reset with the RAM cleared, the ROM as fill_rom writes it and every bus line released
struct BareDriveChips {
	explicit BareDriveChips(void (*fill_rom)(uint8 *rom))
		: job(without_disk(ram)), cia2(nullptr, nullptr, &drive), drive(&events, &job, ram, rom)
	{
		memset(ram, 0, sizeof(ram));
		fill_rom(rom);
		drive.TheCIA2 = &cia2;
		cia2.IECLines = IEC_DATA | IEC_CLK | IEC_ATN;
		drive.Reset();
	}

	uint8 ram[DRIVE_RAM_SIZE];
	uint8 rom[DRIVE_ROM_SIZE];
	Job1541 job;
	EventsLog events;
	MOS6526_2 cia2;
	MOS6502_1541 drive;
};

#endif
