// The whole machine with the real ROMs and the processor-level 1541 on a D64 of the memory card:
// directory, LOAD, SAVE and NEW, each against what the image drive gives for the same disk.
#include <gtest/gtest.h>

#include <memory>

#include "C64.h"
#include "CPU1541.h"
#include "Prefs.h"
#include "VIC.h"
#include "bus_archives.h"
#include "drive_disk.h"
#include "drive_machine.h"
#include "harness.h"

namespace {

// A machine-code program of a few blocks: load address $2000, then bytes of a fixed pattern
Bytes machine_code(int size)
{
	Bytes p = { 0x00, 0x20 };
	append_pattern(p, size, 12345);
	return p;
}

// 10 PRINT"HELLO FROM THE DISK"
Bytes basic_program()
{
	Bytes p = { 0x01, 0x08, 0x1c, 0x08, 0x0a, 0x00, 0x99, 0x22 };
	std::string text = "HELLO FROM THE DISK";
	p.insert(p.end(), text.begin(), text.end());
	p.insert(p.end(), { 0x22, 0x00, 0x00, 0x00 });
	return p;
}

class DriveE2E : public DriveMachineTest {
protected:
	void SetUp() override
	{
		TestDisk disk("TEST DISK", "T1");
		disk.AddFile("HELLO", basic_program());
		disk.AddFile("CODE", machine_code(3000));
		card.WriteFile("disk.d64", disk.Contents());
	}

	// The directory listing as LIST shows it
	std::string Directory()
	{
		Run("LOAD\"$\",8");
		Run("LIST");
		return machine->ScreenText();
	}

	// The image on the card once the drive has finished its work: the processor-level drive
	// writes it back when the DOS waits with the motor off
	std::string RestedImage()
	{
		for (int frames = 0; frames < 1000 && !DriveRests(); frames++)
			machine->RunFrames(1);
		EXPECT_TRUE(DriveRests()) << "the motor still runs";
		machine->RunFrames(10);
		return card.ReadFile("disk.d64");
	}

	bool DriveRests()
	{
		MOS6502State s;
		machine->c64->TheCPU1541->GetState(&s);
		return machine->c64->TheCPU1541->Idle && !(s.via2_prb & 0x04);
	}

	Bytes Memory(uint16 from, int size) { return Bytes(machine->c64->RAM + from, machine->c64->RAM + from + size); }
};

TEST_F(DriveE2E, DirectoryListsLikeTheImageDrive)
{
	Boot(false);
	std::string reference = Directory();
	ASSERT_NE(reference.find("0 \"TEST DISK       \" T1 2A"), std::string::npos) << reference;

	Boot(true);
	std::string listing = Directory();
	EXPECT_EQ(listing, reference);
	EXPECT_NE(listing.find("\"CODE\""), std::string::npos) << listing;
}

// Settings changes hand the image between the bus controller and the GCR layer and reset the drive
TEST_F(DriveE2E, SwitchingTheDriveProcessorOnAndOff)
{
	Boot(false);
	std::string reference = Directory();
	for (bool processor_level : { true, false, true }) {
		SCOPED_TRACE(processor_level ? "switched on" : "switched off");
		Prefs prefs = ThePrefs;
		prefs.Emul1541Proc = processor_level;
		machine->c64->NewPrefs(&prefs);
		ThePrefs = prefs;
		// The drive starts its DOS afresh; the C64 talks to it once it waits in its idle loop
		for (int frames = 0; processor_level && !machine->c64->TheCPU1541->Idle && frames < 200; frames++)
			machine->RunFrames(1);
		ASSERT_TRUE(!processor_level || machine->c64->TheCPU1541->Idle);
		EXPECT_EQ(Directory(), reference);
	}
}

TEST_F(DriveE2E, LoadsTheSameBytesAsTheImageDrive)
{
	Bytes code = machine_code(3000);
	Boot(false);
	Run("LOAD\"CODE\",8,1");
	Bytes reference = Memory(0x2000, 3000);
	ASSERT_EQ(reference, Bytes(code.begin() + 2, code.end()));

	Boot(true);
	Run("LOAD\"CODE\",8,1");
	EXPECT_EQ(Memory(0x2000, 3000), reference);
	// End address of the load
	EXPECT_EQ(machine->c64->RAM[0xae] | (machine->c64->RAM[0xaf] << 8), 0x2000 + 3000);

	Run("LOAD\"HELLO\",8");
	Run("RUN");
	EXPECT_NE(machine->ScreenText().find("HELLO FROM THE DISK"), std::string::npos) << machine->ScreenText();
}

// A snapshot taken in the middle of a LOAD through the drive processor goes on loading when it
// is restored, in a fresh machine, at several points of the load
TEST_F(DriveE2E, SnapshotTakenDuringALoadResumesIt)
{
	Bytes code = machine_code(3000);
	for (int frames_into_load : { 20, 50, 80, 110, 140, 170 }) {
		SCOPED_TRACE(testing::Message() << frames_into_load << " frames into the load");
		Boot(true);
		machine->Type("\x93LOAD\"CODE\",8,1\r");
		machine->RunFrames(frames_into_load);
		ASSERT_EQ(machine->ScreenText().find("READY.", 10), std::string::npos) << "the load has already ended";
		// Snapshots are taken at the end of a frame
		MOS6569State vic;
		do {
			machine->RunLines(1);
			machine->c64->TheVIC->GetState(&vic);
		} while (vic.raster != 0 || (vic.ctrl1 & 0x80));
		machine->c64->SaveSnapshot(const_cast<char *>("/rd/load.fss"));

		Boot(true);
		ASSERT_TRUE(machine->c64->LoadSnapshot(const_cast<char *>("/rd/load.fss")));
		ASSERT_TRUE(machine->WaitForText("READY.", 1500)) << machine->ScreenText();
		EXPECT_EQ(Memory(0x2000, 3000), Bytes(code.begin() + 2, code.end()));
		EXPECT_EQ(machine->ScreenText().find("ERROR"), std::string::npos) << machine->ScreenText();
	}
}

TEST_F(DriveE2E, SavedFileReadsBackThroughTheImageDrive)
{
	Boot(true);
	machine->Type("10 PRINT\"SAVED BY THE 1541\"\r");
	Run("SAVE\"NEW FILE\",8");
	Bytes saved = Memory(0x0801, machine->c64->RAM[0x2d] + (machine->c64->RAM[0x2e] << 8) - 0x0801);

	Bytes on_disk = ReadFileFromImage(RestedImage(), "NEW FILE");
	ASSERT_GE(on_disk.size(), 2u);
	EXPECT_EQ(Bytes(on_disk.begin() + 2, on_disk.end()), saved);

	Boot(false);
	Run("LOAD\"NEW FILE\",8");
	Run("RUN");
	EXPECT_NE(machine->ScreenText().find("SAVED BY THE 1541"), std::string::npos) << machine->ScreenText();
}

TEST_F(DriveE2E, NewCommandFormatsTheDisk)
{
	Boot(true);
	Run("OPEN 15,8,15,\"N:FRESH,F7\":CLOSE 15", 6000);
	std::string listing = Directory();
	EXPECT_NE(listing.find("0 \"FRESH           \" F7 2A"), std::string::npos) << listing;
	EXPECT_NE(listing.find("664 BLOCKS FREE."), std::string::npos) << listing;

	std::string image = RestedImage();
	ASSERT_EQ(image.size(), static_cast<size_t>(D64_SIZE));
	EXPECT_EQ(image.substr(SectorOffset(18, 0) + 0x90, 5), "FRESH");
	EXPECT_EQ(image.substr(SectorOffset(18, 0) + 0xa2, 2), "F7");
	EXPECT_TRUE(ReadFileFromImage(image, "CODE").empty());
}

// The DOS of the drive reads sectors that the image's error bytes mark: single sectors for the
// errors of one sector, whole tracks for those the DOS finds in the first header it reads
TEST_F(DriveE2E, TheDosReportsTheErrorBytesOfTheImage)
{
	const struct {
		int track, sector, error_byte, whole_track, dos_error;
	} cases[] = {
		{ .track = 5, .sector = 3, .error_byte = 0x02, .whole_track = false, .dos_error = 20 },
		{ .track = 5, .sector = 4, .error_byte = 0x01, .whole_track = false, .dos_error = 0 },	// beside the missing header
		{ .track = 7, .sector = 0, .error_byte = 0x03, .whole_track = true, .dos_error = 21 },
		{ .track = 9, .sector = 2, .error_byte = 0x04, .whole_track = false, .dos_error = 22 },
		{ .track = 10, .sector = 4, .error_byte = 0x05, .whole_track = false, .dos_error = 23 },
		{ .track = 12, .sector = 5, .error_byte = 0x09, .whole_track = true, .dos_error = 27 },
		{ .track = 14, .sector = 6, .error_byte = 0x0b, .whole_track = true, .dos_error = 29 },
		{ .track = 16, .sector = 1, .error_byte = 0x01, .whole_track = false, .dos_error = 0 },
	};
	std::string image = card.ReadFile("disk.d64");
	std::string errors(683, '\x01');
	std::string program = "10 OPEN15,8,15:OPEN2,8,2,\"#\"\r"
		"20 READT,S:IFT=0THENCLOSE2:CLOSE15:END\r"
		"30 PRINT#15,\"U1 2 0\"T;S:INPUT#15,E,M$,A,B:PRINT\"R\"T;S;E:GOTO20\r"
		"40 DATA";
	std::string expected;
	for (const auto &c : cases) {
		long first = SectorOffset(c.track, c.whole_track ? 0 : c.sector) / 256;
		int count = c.whole_track ? SectorsOf(c.track) : 1;
		for (int i = 0; i < count; i++)
			errors[first + i] = c.error_byte;
		program += std::to_string(c.track) + "," + std::to_string(c.sector) + ",";
		expected += "R " + std::to_string(c.track) + "  " + std::to_string(c.sector) + "  " + std::to_string(c.dos_error) + "\n";
	}
	program += "0,0\r";
	card.WriteFile("disk.d64", image + errors);

	Boot(true);
	machine->Type(program);
	Run("RUN", 20000);
	std::string reported;
	for (int row = 0; row < 25; row++) {
		std::string line = machine->ScreenLine(row);
		if (line[0] == 'R' && line[1] == ' ')
			reported += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
	}
	EXPECT_EQ(reported, expected) << machine->ScreenText();
}

// The drive processor serves device 8 on the bus lines; the drives of this bus go on serving
// devices 9 to 11 through the KERNAL's traps, and device 8 when its file is an archive, which
// the DOS cannot read
TEST_F(DriveE2E, OtherDrivesAndArchivesBesideTheDriveProcessor)
{
	const std::string text = "HELLO FROM THE DISK", text9 = "HELLO FROM DRIVE 9 ";
	Bytes nine = basic_program();
	std::copy(text9.begin(), text9.end(), nine.begin() + 8);
	TestDisk disk9("NINE", "N9");
	disk9.AddFile("NINE", nine);
	card.WriteFile("nine.d64", disk9.Contents());
	const Bytes program = basic_program();
	ArchFile tape_file = {.name = "TAPED", .load_address = 0x0801, .data = Bytes(program.begin() + 2, program.end())};
	Bytes tape = make_t64("TAPE", {tape_file});
	card.WriteFile("tape.t64", std::string(tape.begin(), tape.end()));

	machine.reset();
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	ThePrefs.Emul1541Proc = true;
	strcpy(ThePrefs.DrivePath[0], DISK_PATH);
	strcpy(ThePrefs.DrivePath[1], "/rd/nine.d64");
	machine.reset(new RunningC64);
	ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();

	Run("LOAD\"NINE\",9");
	Run("RUN");
	EXPECT_NE(machine->ScreenText().find(text9), std::string::npos) << machine->ScreenText();
	Run("LOAD\"HELLO\",8");
	Run("RUN");
	EXPECT_NE(machine->ScreenText().find(text), std::string::npos) << machine->ScreenText();

	Prefs prefs = ThePrefs;
	strcpy(prefs.DrivePath[0], "/rd/tape.t64");
	machine->c64->NewPrefs(&prefs);
	ThePrefs = prefs;
	std::string listing = Directory();
	EXPECT_NE(listing.find("\"TAPED\""), std::string::npos) << listing;
	Run("LOAD\"TAPED\",8");
	Run("RUN");
	EXPECT_NE(machine->ScreenText().find(text), std::string::npos) << machine->ScreenText();
}

} // namespace
