// The whole machine with the real ROMs and a disk image as drive 8: directory, SAVE, LOAD.
#include "disk_util.h"
#include "harness.h"

#include "Prefs.h"

#include <memory>

namespace {

class DiskE2E : public ::testing::Test {
protected:
	void Boot(const std::string &image)
	{
		ThePrefs = Prefs();
		for (int i = 0; i < 4; i++)
			ThePrefs.DrivePath[i][0] = 0;
		snprintf(ThePrefs.DrivePath[0], sizeof(ThePrefs.DrivePath[0]), "%s", image.c_str());
		ThePrefs.Emul1541Proc = false;
		machine.reset(new RunningC64);
		ASSERT_TRUE(machine->roms_loaded());
		ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();
	}

	// Clears the screen, types a command and waits for the READY. that follows it
	void Run(const std::string &cmd)
	{
		machine->Type("\x93" + cmd + "\r");
		EXPECT_TRUE(machine->WaitForText("READY.", 600)) << cmd << "\n" << machine->ScreenText();
	}

	std::string Screen()
	{
		return machine->ScreenText();
	}

	void TearDown() override
	{
		machine.reset();
		ThePrefs = Prefs();
	}

	ScratchDir dir;
	std::unique_ptr<RunningC64> machine;
};

TEST_F(DiskE2E, DirectoryOfANewImage)
{
	std::string image = dir.Path("new.d64");
	ASSERT_TRUE(CreateImageFile(image.c_str()));
	Bytes bam = ReadBlock(image, 18, 0);
	Boot(image);
	Run("LOAD\"$\",8");
	Run("LIST");
	std::string header = std::string("0 \"D64 FILE        \" ") + char(bam[0xa2]) + char(bam[0xa3]) + " 2A";
	EXPECT_NE(Screen().find(header), std::string::npos) << Screen();
	EXPECT_NE(Screen().find("664 BLOCKS FREE."), std::string::npos) << Screen();
}

TEST_F(DiskE2E, SavedProgramLoadsBack)
{
	std::string image = dir.Path("save.d64");
	ASSERT_TRUE(CreateImageFile(image.c_str()));
	Boot(image);
	machine->Type("10 PRINT\"SAVED AND LOADED\"\r");
	Run("SAVE\"HELLO\",8");
	Run("NEW");
	Run("LOAD\"HELLO\",8");
	Run("RUN");
	EXPECT_NE(Screen().find("SAVED AND LOADED"), std::string::npos) << Screen();
	Run("LOAD\"$\",8");
	Run("LIST");
	EXPECT_NE(Screen().find("1    \"HELLO\"            PRG"), std::string::npos) << Screen();
	EXPECT_NE(Screen().find("663 BLOCKS FREE."), std::string::npos) << Screen();
}

// 10 PRINT"FROM IMAGE" as a program file at $0801
Bytes basic_program()
{
	Bytes p = {0x01, 0x08, 0x13, 0x08, 0x0a, 0x00, 0x99, 0x22};
	Bytes text = B("FROM IMAGE");
	p.insert(p.end(), text.begin(), text.end());
	p.insert(p.end(), {0x22, 0x00, 0x00, 0x00});
	return p;
}

// A new D64 on the card holding the program under each of the names
std::string image_with_programs(const ScratchDir &dir, std::initializer_list<const char *> names)
{
	std::string d64 = dir.Path("prog.d64");
	EXPECT_TRUE(CreateImageFile(d64.c_str()));
	DriveClient client;
	client.drive = new ImageDrive(nullptr, d64.c_str());
	for (const char *name : names)
		client.Save(name, basic_program());
	delete client.drive;
	return d64;
}

TEST_F(DiskE2E, ProgramLoadsFromD64AndX64)
{
	std::string d64 = image_with_programs(dir, {"PROGRAM"});
	Bytes x64 = {0x43, 0x15, 0x41, 0x64, 0x01, 0x02, 0x00, 35};
	x64.resize(64, 0);
	Bytes body = ReadFile(d64);
	x64.insert(x64.end(), body.begin(), body.end());
	WriteFile(dir.Path("prog.x64"), x64);

	const char *images[] = {"prog.d64", "prog.x64"};
	for (const char *name : images) {
		SCOPED_TRACE(name);
		Boot(dir.Path(name));
		Run("LOAD\"PROG*\",8");
		Run("RUN");
		EXPECT_NE(Screen().find("FROM IMAGE"), std::string::npos) << Screen();
	}
}

// The KERNAL gives up a LOAD whose first read fails without closing the file; the next LOAD works
TEST_F(DiskE2E, ALoadAfterAFailedLoad)
{
	std::string d64 = image_with_programs(dir, {"BAD", "PROGRAM"});
	Bytes image = ReadFile(d64);
	image.resize(D64_SIZE_35_ERR, 0x01);
	image[D64_SIZE_35 + accum_num_sectors[17] + 0] = 0x05;	// the only block of BAD
	WriteFile(d64, image);

	Boot(d64);
	Run("LOAD\"BAD\",8");
	EXPECT_NE(Screen().find("?FILE NOT FOUND"), std::string::npos) << Screen();
	Run("LOAD\"PROGRAM\",8");
	Run("RUN");
	EXPECT_NE(Screen().find("FROM IMAGE"), std::string::npos) << Screen();
}

// A file of 600 bytes (blocks 17/0, 17/10, 17/20) whose last block links on to `link`
std::string image_with_broken_chain(const ScratchDir &dir, uint8 link_track, uint8 link_sector)
{
	std::string d64 = dir.Path("chain.d64");
	EXPECT_TRUE(CreateImageFile(d64.c_str()));
	DriveClient client;
	client.drive = new ImageDrive(nullptr, d64.c_str());
	Bytes data(600);
	for (size_t i = 0; i < data.size(); i++)
		data[i] = uint8(i % 200 + 1);
	data[0] = 0x00;
	data[1] = 0xc0;
	client.Save("CHAIN", data);
	delete client.drive;
	Bytes last = ReadBlock(d64, 17, 20);
	last[0] = link_track;
	last[1] = link_sector;
	WriteBlock(d64, 17, 20, last);
	return d64;
}

// A LOAD along a chain that loops or leaves the disk ends with the bytes read so far and the
// error on the command channel, instead of waiting for a byte that never comes
TEST_F(DiskE2E, LoadOfABrokenChainEnds)
{
	struct Case {
		const char *what;
		uint8 link_track, link_sector;
		const char *error;
	} cases[] = {
		{.what = "back to the first block", .link_track = 17, .link_sector = 0, .error = "66 ILLEGAL TRACK OR SECTOR 17  0"},
		{.what = "into track 36", .link_track = 36, .link_sector = 0, .error = "66 ILLEGAL TRACK OR SECTOR 36  0"},
		{.what = "past the last sector", .link_track = 17, .link_sector = 21, .error = "66 ILLEGAL TRACK OR SECTOR 17  21"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Boot(image_with_broken_chain(dir, c.link_track, c.link_sector));
		Run("LOAD\"CHAIN\",8,1");
		EXPECT_EQ(Screen().find("ERROR"), std::string::npos) << Screen();
		uint16 end = machine->c64->RAM[0xae] | (machine->c64->RAM[0xaf] << 8);
		EXPECT_EQ(end, 0xc000 + 3 * 254 - 2) << "three whole blocks";
		Run("NEW");
		machine->Type("10 OPEN15,8,15:INPUT#15,A,B$,T,S:CLOSE15:PRINTA;B$;T;S\r");
		Run("RUN");
		EXPECT_NE(Screen().find(c.error), std::string::npos) << Screen();
	}
}

}  // namespace
