// The drives with the real ROMs: BASIC LOAD and SAVE through the patched KERNAL on every kind of drive.
#include <gtest/gtest.h>

#include <memory>

#include "Prefs.h"
#include "bus_archives.h"
#include "bus_card_dir.h"
#include "VIC.h"
#include "harness.h"

namespace {

// 10 PRINT "<text>" as a tokenised BASIC program at $0801
Bytes basic_print(const std::string &text)
{
	Bytes line = {0x0a, 0x00, 0x99, 0x20, 0x22};
	line.insert(line.end(), text.begin(), text.end());
	line.push_back(0x22);
	line.push_back(0x00);
	uint16_t next = 0x0801 + 2 + line.size();
	Bytes b = {static_cast<uint8_t>(next & 0xff), static_cast<uint8_t>(next >> 8)};
	b.insert(b.end(), line.begin(), line.end());
	b.push_back(0);
	b.push_back(0);
	return b;
}

class BusEndToEndTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ThePrefs = Prefs();
		for (int i = 0; i < 4; i++)
			ThePrefs.DrivePath[i][0] = 0;
	}
	void TearDown() override
	{
		machine.reset();
		ThePrefs = Prefs();
	}

	// Boots with drive 8 on the given card path
	void boot(const std::string &drive8)
	{
		snprintf(ThePrefs.DrivePath[0], 256, "%s", drive8.c_str());
		machine = std::make_unique<RunningC64>();
		ASSERT_TRUE(machine->roms_loaded());
		// The KERNAL waits for raster line 0 while it sets up the screen: the boot needs a
		// video chip whose raster counter moves, which the stand-in chip's does not
		uint8 raster = machine->c64->TheVIC->ReadRegister(0x12);
		machine->RunLines(1);
		if (machine->c64->TheVIC->ReadRegister(0x12) == raster)
			GTEST_SKIP() << "the video chip's raster counter stands still: waiting for the real VIC-II";
		ASSERT_TRUE(machine->WaitForText("READY.", 300)) << machine->ScreenText();
	}

	// Types a command and waits for the READY. that follows it
	void command(const std::string &cmd, int max_frames = 600)
	{
		clear_screen();
		machine->Type(cmd + "\r");
		ASSERT_TRUE(machine->WaitForText("READY.", max_frames)) << machine->ScreenText();
	}

	// Types a program line (no READY follows it)
	void enter_line(const std::string &line)
	{
		machine->Type(line + "\r");
	}

	void clear_screen()
	{
		machine->Type("\x93");
	}

	std::string screen() { return machine->ScreenText(); }

	Bytes memory(uint16_t from, size_t n)
	{
		return Bytes(machine->c64->RAM + from, machine->c64->RAM + from + n);
	}

	CardDir dir;
	std::unique_ptr<RunningC64> machine;
};

}  // namespace

TEST_F(BusEndToEndTest, LoadAndRunFromEveryKindOfDrive)
{
	struct {
		const char *what;
		const char *file;	// empty: the directory "prgs"
		std::string text;
	} cases[] = {
		{.what = "T64", .file = "game.t64", .text = "FROM T64"},
		{.what = "P00", .file = "game.p00", .text = "FROM P00"},
		{.what = "LYNX", .file = "game.lnx", .text = "FROM LYNX"},
		{.what = "host directory", .file = "", .text = "FROM DIR"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes prog = basic_print(c.text);
		ArchFile f{"GAME", 0x0801, prog};
		std::string path;
		if (std::string(c.file) == "game.t64")
			dir.write(c.file, make_t64("TAPE", {{"OTHER", 0x0801, {0, 0}}, f}));
		else if (std::string(c.file) == "game.p00")
			dir.write(c.file, make_p00("GAME", with_load_address(f)));
		else if (std::string(c.file) == "game.lnx")
			dir.write(c.file, make_lynx({{"OTHER", 0x0801, {0, 0}}, f}));
		else {
			dir.mkdir("prgs");
			dir.write("prgs/game", with_load_address(f));
		}
		boot(dir.card_path(*c.file ? c.file : "prgs"));
		if (IsSkipped() || HasFatalFailure())
			return;

		command("LOAD\"GAME\",8");
		EXPECT_NE(screen().find("LOADING"), std::string::npos) << screen();
		EXPECT_EQ(screen().find("ERROR"), std::string::npos) << screen();
		EXPECT_EQ(memory(0x0801, prog.size()), prog);
		uint16_t end = machine->c64->RAM[0x2d] | (machine->c64->RAM[0x2e] << 8);
		EXPECT_EQ(end, 0x0801 + prog.size());

		command("RUN");
		EXPECT_NE(screen().find(c.text), std::string::npos) << screen();
	}
}

TEST_F(BusEndToEndTest, SaveToAHostDirectoryAndLoadBack)
{
	dir.mkdir("prgs");
	boot(dir.card_path("prgs"));
	if (IsSkipped() || HasFatalFailure())
		return;
	enter_line("10 PRINT \"SAVED\"");
	command("SAVE\"NEWPROG\",8");
	EXPECT_EQ(screen().find("ERROR"), std::string::npos) << screen();
	Bytes expected = {0x01, 0x08};
	Bytes prog = basic_print("SAVED");
	expected.insert(expected.end(), prog.begin(), prog.end());
	EXPECT_EQ(dir.read("prgs/newprog"), expected);

	command("SAVE\"@0:NEWPROG\",8");
	EXPECT_EQ(dir.read("prgs/newprog"), expected);

	command("NEW");
	command("LOAD\"NEWPROG\",8");
	command("RUN");
	EXPECT_NE(screen().find("SAVED"), std::string::npos) << screen();
}

TEST_F(BusEndToEndTest, SaveToAnArchiveIsRefused)
{
	Bytes t64 = make_t64("TAPE", {{"GAME", 0x0801, basic_print("X")}});
	dir.write("tape.t64", t64);
	boot(dir.card_path("tape.t64"));
	if (IsSkipped() || HasFatalFailure())
		return;
	enter_line("10 PRINT \"NEVER\"");
	command("SAVE\"NEWPROG\",8");
	EXPECT_EQ(dir.read("tape.t64"), t64);
	// The bytes were not taken: time-out in ST, and the drive says why
	command("PRINT ST");
	EXPECT_NE(screen().find("\n 3 "), std::string::npos) << screen();
	enter_line("20 OPEN 1,8,15:INPUT#1,A,B$:PRINT A;B$:CLOSE 1");
	command("RUN 20");
	EXPECT_NE(screen().find(" 61 FILE NOT OPEN"), std::string::npos) << screen();
}

TEST_F(BusEndToEndTest, LoadStarCommaOneOfMachineCodeThenSys)
{
	// LDA #$2A : STA $C100 : RTS at $C000
	Bytes code = {0x00, 0xc0, 0xa9, 0x2a, 0x8d, 0x00, 0xc1, 0x60};
	dir.mkdir("prgs");
	dir.write("prgs/mc", code);
	boot(dir.card_path("prgs"));
	if (IsSkipped() || HasFatalFailure())
		return;
	command("LOAD\"*\",8,1");
	EXPECT_EQ(memory(0xc000, 6), Bytes(code.begin() + 2, code.end()));
	machine->c64->RAM[0xc100] = 0;
	command("SYS 49152");
	EXPECT_EQ(machine->c64->RAM[0xc100], 0x2a);
}

// A program that scans the bus finds the drives that are there and no others
TEST_F(BusEndToEndTest, OnlyPresentDevicesAnswer)
{
	dir.mkdir("prgs");
	boot(dir.card_path("prgs"));
	if (IsSkipped() || HasFatalFailure())
		return;
	enter_line("10 FORD=4TO30:OPEN1,D,15:CLOSE1:IFST=0THENPRINT\"DEVICE\"D");
	enter_line("20 NEXT");
	command("RUN");
	std::string found;
	for (int row = 0; row < 25; row++)
		if (machine->ScreenLine(row).compare(0, 6, "DEVICE") == 0)
			found += machine->ScreenLine(row).substr(0, 10);
	EXPECT_EQ(found, "DEVICE 8  ") << screen();
	command("LOAD\"X\",16");
	EXPECT_NE(screen().find("?DEVICE NOT PRESENT"), std::string::npos) << screen();
}

// A host directory lists itself, and a P00 file in it loads under its C64 name
TEST_F(BusEndToEndTest, HostDirectoryListingAndP00Names)
{
	dir.mkdir("prgs");
	dir.write("prgs/hello", with_load_address({"HELLO", 0x0801, basic_print("HELLO")}));
	dir.write("prgs/prog.p00", make_p00("MY PROG", with_load_address({"", 0x0801, basic_print("FROM P00")})));
	boot(dir.card_path("prgs"));
	if (IsSkipped() || HasFatalFailure())
		return;
	command("LOAD\"$\",8");
	command("LIST");
	EXPECT_NE(screen().find("0 \"/RD/PRGS        \" 00 2A"), std::string::npos) << screen();
	EXPECT_NE(screen().find("1    \"HELLO\"            PRG"), std::string::npos) << screen();
	EXPECT_NE(screen().find("1    \"MY PROG\"          PRG"), std::string::npos) << screen();
	EXPECT_NE(screen().find("0 BLOCKS FREE."), std::string::npos) << screen();
	command("LOAD\"MY PROG\",8");
	command("RUN");
	EXPECT_NE(screen().find("FROM P00"), std::string::npos) << screen();
}
