// The host directory drive: name conversion, wildcards, reading, writing, refusals and safety of paths.
#include <gtest/gtest.h>

#include <memory>

#include "1541fs.h"
#include "Display.h"
#include "Prefs.h"
#include "bus_archives.h"
#include "bus_card_dir.h"
#include "bus_drive_io.h"

namespace {

// Runs the host directory drive on a real directory of the test card and checks both ends: the
// bytes, status codes and messages a C64 would get, and the files left on the host. SetUp fills
// the directory before it creates the drive, which is ready only if the directory exists. Channel
// 0 loads and channel 1 saves, while the tests on channels 2 and 3 give the mode in the name;
// channel 15 carries commands and messages. The card is declared before the drive and so outlives
// it, which lets the drive finish open files when it is destroyed.
class FSDriveTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		dir.mkdir("disk");
		dir.write("disk/game", {0x01, 0x08, 0xa9, 0x00});
		dir.write("disk/gamma", {0x02});
		dir.write("disk/apple", {0x03});
		dir.write("disk/empty", {});
		dir.write("disk/one", {0x42});
		// The capital makes this name sort before the lower-case ones, so it is the file that *
		// finds.
		dir.write("disk/Abc", {0x44});
		dir.mkdir("disk/sub");
		drive = std::make_unique<FSDrive>(nullptr, dir.card_path("disk").c_str());
	}

	Bytes load(int channel, const std::string &name, uint8 *last_status = nullptr)
	{
		// The result of Open is not checked here: a refused name shows up as no bytes and a
		// time-out from the read. The channel stays open until the caller closes it or opens it
		// anew.
		open_name(*drive, channel, name);
		ReadResult r = read_all(*drive, channel);
		if (last_status)
			*last_status = r.last_status;
		return r.bytes;
	}

	CardDir dir;
	std::unique_ptr<FSDrive> drive;
};

}  // namespace

TEST_F(FSDriveTest, ReadsHostFilesByConvertedName)
{
	ASSERT_TRUE(drive->Ready);
	EXPECT_EQ(read_message(*drive), "73, CBM DOS V2.6 1541,00,00\r");

	const Bytes game = {0x01, 0x08, 0xa9, 0x00};
	const char *const ok = "00, OK,00,00\r";
	struct {
		int channel;
		const char *name;
		Bytes bytes;
		uint8 last_status;
		const char *message;
	} cases[] = {
		{.channel = 0, .name = "GAME", .bytes = game, .last_status = ST_EOF, .message = ok},
		{.channel = 2, .name = "0:GAME,S", .bytes = game, .last_status = ST_EOF, .message = ok},
		{.channel = 2, .name = "GAME,S,R", .bytes = game, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "G*", .bytes = game, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "GAMM?", .bytes = {0x02}, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "*", .bytes = {0x44}, .last_status = ST_EOF, .message = ok},	// "Abc" sorts first
		{.channel = 0, .name = "\xc1" "BC", .bytes = {0x44}, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "EMPTY", .bytes = {0xff}, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "ONE", .bytes = {0x42}, .last_status = ST_EOF, .message = ok},
		{.channel = 0, .name = "NOPE", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "62, FILE NOT FOUND,00,00\r"},
		{.channel = 0, .name = "X*", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "62, FILE NOT FOUND,00,00\r"},
		{.channel = 2, .name = "#", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "70, NO CHANNEL,00,00\r"},
		{.channel = 2, .name = "GAME,L,\x40", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "03, UNIMPLEMENTED,00,00\r"},
		{.channel = 1, .name = "G*", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "33, SYNTAX ERROR,00,00\r"},
		{.channel = 2, .name = "G*,S,A", .bytes = {}, .last_status = ST_READ_TIMEOUT, .message = "33, SYNTAX ERROR,00,00\r"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		uint8 st;
		EXPECT_EQ(load(c.channel, c.name, &st), c.bytes);
		EXPECT_EQ(st, c.last_status);
		EXPECT_EQ(read_message(*drive), c.message);
		drive->Close(c.channel);
	}
}

namespace {

// The lines of a listing program as LIST shows them: the line number, a blank and the text. Each
// line has 32 bytes; the first begins with the load address.
std::vector<std::string> listed_lines(const Bytes &listing)
{
	std::vector<std::string> lines;
	// The first line starts behind the two address bytes, at 2; adding 32 and rounding down gives
	// 32, then 64 and so on. Each line holds two link bytes, two bytes of line number and the text
	// up to a zero.
	for (size_t at = 2; at + 4 <= listing.size(); at = (at + 32) & ~size_t(31)) {
		std::string text = std::to_string(listing[at + 2] | (listing[at + 3] << 8)) + " ";
		for (size_t i = at + 4; i < listing.size() && listing[i] != 0; i++)
			text += static_cast<char>(listing[i]);
		lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
	}
	return lines;
}

}  // namespace

// Every visible file with its C64 name, size in blocks and type; no directories, no hidden files
TEST_F(FSDriveTest, ListsTheDirectoryAsTheDiskDrivesDo)
{
	dir.write("disk/.hidden", {1});
	dir.write("disk/notes.seq", program_bytes(254, 1));
	dir.write("disk/prog.p00", make_p00("MY PROG\xa0\xa0", program_bytes(300, 2)));
	dir.write("disk/letter.s00", make_p00("LETTER", program_bytes(1000, 3)));
	dir.write("disk/raw.p01", program_bytes(40, 4));	// no P00 header
	dir.write("disk/a long host name.prg", program_bytes(255, 5));

	ASSERT_EQ(open_name(*drive, 0, "$"), ST_OK);
	EXPECT_EQ(read_message(*drive), "00, OK,00,00\r");
	ReadResult r = read_all(*drive, 0);
	EXPECT_EQ(r.last_status, ST_EOF);
	ASSERT_EQ(r.bytes.size() % 32, 0u);
	EXPECT_EQ(r.bytes[0], 0x01);
	EXPECT_EQ(r.bytes[1], 0x04);
	std::vector<std::string> expected = {
		"0 \x12\"/RD/DISK        \" 00 2A",
		"1    \"\xc1" "BC\"              PRG",
		"2    \"A LONG HOST NAME\" PRG",
		"1    \"APPLE\"            PRG",
		"1    \"EMPTY\"            PRG",
		"1    \"GAME\"             PRG",
		"1    \"GAMMA\"            PRG",
		"4    \"LETTER\"           SEQ",
		"1    \"NOTES.SEQ\"        SEQ",
		"1    \"ONE\"              PRG",
		"2    \"MY PROG\"          PRG",
		"1    \"RAW.P01\"          PRG",
		"0 BLOCKS FREE.",
	};
	EXPECT_EQ(listed_lines(r.bytes), expected);
	EXPECT_EQ(r.bytes.size(), 32 * expected.size());
	EXPECT_EQ(Bytes(r.bytes.end() - 3, r.bytes.end()), Bytes(3, 0)) << "the last line, then the program's end";

	// Patterns as on a disk, against the C64 names
	const struct {
		const char *command;
		size_t files;
	} patterns[] = {
		{.command = "$0", .files = 11},
		{.command = "$:G*", .files = 2},
		{.command = "$0:MY*", .files = 1},
		{.command = "$:PROG*", .files = 0},
		{.command = "$:?PPLE", .files = 1},
		{.command = "$:X", .files = 0},
		{.command = "$:*=S", .files = 2},
		{.command = "$:*=P", .files = 9},
		{.command = "$:L*=P", .files = 0},
		{.command = "$:*=U", .files = 0},
	};
	for (const auto &p : patterns) {
		open_name(*drive, 2, p.command);
		EXPECT_EQ(listed_lines(read_all(*drive, 2).bytes).size(), p.files + 2) << p.command;
	}
	drive->Close(2);
	uint8 byte;
	EXPECT_EQ(drive->Read(2, byte), ST_READ_TIMEOUT) << "closed";
}

// A P00 file loads under the C64 name in its header, and by its host name, without the header
TEST_F(FSDriveTest, P00FilesLoadUnderTheirC64Name)
{
	Bytes data = {0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x99, 0x00, 0x00, 0x00};
	dir.write("disk/prog.p00", make_p00("MY PROG", data));
	dir.write("disk/other.P00", make_p00("GAME", {0x00, 0xc0, 0x60}));	// the host file "game" comes first
	dir.write("disk/raw.p01", {0x11, 0x22});
	const struct {
		const char *name;
		Bytes bytes;
	} cases[] = {
		{.name = "MY PROG", .bytes = data},
		{.name = "MY*", .bytes = data},
		{.name = "M? PROG", .bytes = data},
		{.name = "PROG.P00", .bytes = data},
		{.name = "GAME", .bytes = {0x01, 0x08, 0xa9, 0x00}},
		{.name = "OTHER.\xd0" "00", .bytes = {0x00, 0xc0, 0x60}},
		{.name = "RAW.P01", .bytes = {0x11, 0x22}},
		{.name = "MY PRO", .bytes = {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(load(0, c.name), c.bytes);
		EXPECT_EQ(read_message(*drive), c.bytes.empty() ? "62, FILE NOT FOUND,00,00\r" : "00, OK,00,00\r");
	}
}

// Path separators and dots in a C64 name are characters of one host name in the directory
// (written as %XX), never a way out of it; a directory or an empty name is no file
TEST_F(FSDriveTest, NamesNeverLeaveTheDirectory)
{
	dir.write("secret", {0x99});
	std::string long_name(250, 'A');
	struct Case {
		std::string name;
		const char *saved_as;	// host name in the drive's directory, nullptr: refused
	} cases[] = {
		{.name = "../SECRET", .saved_as = "%2E.%2Fsecret"},
		{.name = "..", .saved_as = "%2E%2E"},
		{.name = ".", .saved_as = "%2E"},
		{.name = "SUB", .saved_as = nullptr},
		{.name = "/RD/SECRET", .saved_as = "%2Frd%2Fsecret"},
		{.name = "0:", .saved_as = nullptr},
		{.name = "A\\B", .saved_as = "a%5Cb"},
		{.name = "SUB/X", .saved_as = "sub%2Fx"},
		{.name = long_name, .saved_as = nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(load(0, c.name), Bytes{});
		EXPECT_EQ(read_message(*drive), "62, FILE NOT FOUND,00,00\r");
		open_name(*drive, 1, c.name);
		EXPECT_EQ(read_message(*drive), c.saved_as ? "00, OK,00,00\r" : "62, FILE NOT FOUND,00,00\r");
		drive->Write(1, 0x42, true);
		drive->Close(1);
		if (c.saved_as) {
			EXPECT_EQ(dir.read(std::string("disk/") + c.saved_as), Bytes{0x42});
		}
	}
	EXPECT_EQ(dir.read("secret"), Bytes{0x99});
	EXPECT_FALSE(dir.exists("disk/sub/x"));
	EXPECT_FALSE(dir.exists("disk/" + std::string(250, 'a')));
}

// C64 names that the card cannot hold as they are become host names by a fixed rule (letters
// swap case, anything the host or FAT forbids becomes %XX) and read back as the same C64 name
TEST_F(FSDriveTest, UnsafeC64NamesMapToSafeHostNamesAndBack)
{
	struct Case {
		const char *c64;
		const char *host;
	} cases[] = {
		{.c64 = "X\rY", .host = "x%0Dy"},
		{.c64 = "A/B\\C", .host = "a%2Fb%5Cc"},
		{.c64 = "Q\"<>|", .host = "q%22%3C%3E%7C"},
		{.c64 = "50%", .host = "50%25"},
		{.c64 = ".START", .host = "%2Estart"},
		{.c64 = "END. ", .host = "end.%20"},
		{.c64 = "DOT.", .host = "dot%2E"},
		{.c64 = "\xa0PI\x7f", .host = "%A0pi%7F"},
		{.c64 = "\xc1" "BC-1+[]", .host = "Abc-1+[]"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.host);
		const Bytes data = {0x01, 0x08, uint8(strlen(c.host))};
		std::string name = std::string(c.c64) + ",P,W";
		open_name(*drive, 2, name);
		EXPECT_EQ(read_message(*drive), "00, OK,00,00\r");
		for (size_t i = 0; i < data.size(); i++)
			drive->Write(2, data[i], i + 1 == data.size());
		drive->Close(2);
		EXPECT_EQ(dir.read(std::string("disk/") + c.host), data);
		EXPECT_EQ(load(0, c.c64), data) << "loads by the name it was saved under";

		open_name(*drive, 2, std::string("$:") + c.c64);
		std::vector<std::string> lines = listed_lines(read_all(*drive, 2).bytes);
		ASSERT_EQ(lines.size(), 3u);
		EXPECT_NE(lines[1].find(std::string("\"") + c.c64 + "\""), std::string::npos) << lines[1];
		drive->Close(2);
	}
}

TEST_F(FSDriveTest, WritingReplacingAndAppending)
{
	// Reads the status before sending data, so that a refused open is reported with its own
	// message. The last byte carries the end flag, and Close puts the finished file in place.
	auto write_file = [&](int channel, const std::string &name, const Bytes &data) {
		open_name(*drive, channel, name);
		EXPECT_EQ(read_message(*drive), "00, OK,00,00\r") << name;
		for (size_t i = 0; i < data.size(); i++)
			EXPECT_EQ(drive->Write(channel, data[i], i + 1 == data.size()), ST_OK);
		drive->Close(channel);
	};

	write_file(1, "NEWPROG", {0x01, 0x08, 1, 2, 3});
	EXPECT_EQ(dir.read("disk/newprog"), (Bytes{0x01, 0x08, 1, 2, 3}));
	// Without the @ this second save would be refused with error 63, as the file exists by now.
	write_file(1, "@0:NEWPROG", {0x01, 0x08, 9});
	EXPECT_EQ(dir.read("disk/newprog"), (Bytes{0x01, 0x08, 9}));
	write_file(2, "LOG,S,W", {'a'});
	write_file(3, "LOG,S,A", {'b', 'c'});
	EXPECT_EQ(dir.read("disk/log"), (Bytes{'a', 'b', 'c'}));

	// A channel opened for reading takes no bytes; a closed channel neither
	open_name(*drive, 2, "GAME");
	// Both writes here time out, and the message tells them apart: 25 for a channel open for
	// reading, 61 for one that is not open.
	EXPECT_EQ(drive->Write(2, 0, false), ST_TIMEOUT);
	EXPECT_EQ(read_message(*drive), "25, WRITE ERROR,00,00\r");
	drive->Close(2);
	EXPECT_EQ(drive->Write(2, 0, false), ST_TIMEOUT);
	EXPECT_EQ(read_message(*drive), "61, FILE NOT OPEN,00,00\r");
	EXPECT_EQ(dir.read("disk/game"), (Bytes{0x01, 0x08, 0xa9, 0x00}));
}

// An existing file is replaced only by "@" and only by a complete new file: until the channel
// closes the new bytes go to a temporary file beside it, which a wildcard never matches
TEST_F(FSDriveTest, SavingNeverHarmsTheOldFile)
{
	const Bytes old_game = {0x01, 0x08, 0xa9, 0x00};
	open_name(*drive, 1, "GAME");
	EXPECT_EQ(read_message(*drive), "63, FILE EXISTS,00,00\r");
	// The refused open left no channel to write to, so the byte is not taken.
	EXPECT_EQ(drive->Write(1, 0x55, true), ST_TIMEOUT);
	drive->Close(1);
	EXPECT_EQ(dir.read("disk/game"), old_game);

	open_name(*drive, 1, "@0:GAME");
	EXPECT_EQ(read_message(*drive), "00, OK,00,00\r");
	drive->Write(1, 0x01, false);
	drive->Write(1, 0x09, false);
	EXPECT_EQ(dir.read("disk/game"), old_game) << "while the new file is written";
	// The temporary .game.part would sort before Abc, so * shows that the drive passes over it.
	open_name(*drive, 2, "*");
	EXPECT_EQ(read_all(*drive, 2).bytes, (Bytes{0x44})) << "the first file, Abc, not the temporary one";
	drive->Close(1);
	EXPECT_EQ(dir.read("disk/game"), (Bytes{0x01, 0x09}));

	// Gone with the drive: a replacement is dropped, a new file is kept
	open_name(*drive, 1, "@0:GAME");
	drive->Write(1, 0x77, false);
	open_name(*drive, 3, "FRESH,S,W");
	drive->Write(3, 'f', false);
	// Neither channel was closed. Dropping the replacement keeps the last complete GAME, while
	// FRESH has no older version to fall back on, so its single byte is kept.
	drive.reset();
	EXPECT_EQ(dir.read("disk/game"), (Bytes{0x01, 0x09}));
	EXPECT_EQ(dir.read("disk/fresh"), (Bytes{'f'}));
	EXPECT_FALSE(dir.exists("disk/.game.part"));
	EXPECT_FALSE(dir.exists("disk/.fresh.part"));
}

// The temporary files of saves cut off earlier (by this drive, the image write-back or a
// snapshot) go when the folder is mounted again; other files, hidden or not, stay
TEST_F(FSDriveTest, LeftoversOfCutOffSavesGoAtTheNextMount)
{
	drive.reset();
	struct Case {
		const char *name;
		bool leftover;
	} cases[] = {
		{.name = ".game.part", .leftover = true},
		{.name = ".disk.d64.part", .leftover = true},
		{.name = "game.fss.tmp", .leftover = true},
		{.name = ".part", .leftover = false},
		{.name = "game.part", .leftover = false},
		{.name = ".hidden", .leftover = false},
		{.name = ".fss.tmp", .leftover = false},
		{.name = "notes.tmp", .leftover = false},
	};
	for (const Case &c : cases)
		dir.write(std::string("disk/") + c.name, {0x01});
	dir.mkdir("disk/.sub.part");
	drive = std::make_unique<FSDrive>(nullptr, dir.card_path("disk").c_str());
	for (const Case &c : cases)
		EXPECT_EQ(dir.exists(std::string("disk/") + c.name), !c.leftover) << c.name;
	EXPECT_TRUE(dir.exists("disk/.sub.part")) << "a directory is no leftover";
	EXPECT_EQ(dir.read("disk/game"), (Bytes{0x01, 0x08, 0xa9, 0x00}));
}

TEST_F(FSDriveTest, OpenFilesAreCompleteAfterResetInitializeOrDestruction)
{
	const char *enders[] = {"reset", "I", "close15", "reopen", "destroy"};
	for (const char *e : enders) {
		SCOPED_TRACE(e);
		// Destroying comes last in the list; a case added after it would find no drive and get a
		// new one here.
		if (!drive)
			drive = std::make_unique<FSDrive>(nullptr, dir.card_path("disk").c_str());
		::remove(dir.host_path("disk/kept").c_str());
		// The file of the previous case is removed first, because an existing name is not opened
		// for writing without @.
		open_name(*drive, 2, "KEPT,S,W");
		for (int i = 0; i < 5000; i++)
			drive->Write(2, static_cast<uint8>(i), false);
		if (strcmp(e, "reset") == 0)
			drive->Reset();
		else if (strcmp(e, "I") == 0)
			send_command(*drive, "I");
		else if (strcmp(e, "close15") == 0)
			drive->Close(15);
		else if (strcmp(e, "reopen") == 0)
			open_name(*drive, 2, "ONE");
		else
			drive.reset();
		// Channel 2 is not closed directly in any case, so the ending under test must itself have
		// brought all 5000 bytes to the file.
		EXPECT_EQ(dir.read("disk/kept").size(), 5000u);
	}
}

TEST_F(FSDriveTest, CommandChannel)
{
	struct {
		const char *cmd;
		const char *message;
	} cases[] = {
		{.cmd = "I", .message = "00, OK,00,00\r"},
		{.cmd = "V", .message = "00, OK,00,00\r"},
		{.cmd = "UJ", .message = "73, CBM DOS V2.6 1541,00,00\r"},
		{.cmd = "S:GAME", .message = "03, UNIMPLEMENTED,00,00\r"},
		{.cmd = "R:A=GAME", .message = "03, UNIMPLEMENTED,00,00\r"},
		{.cmd = "N:DISK,ID", .message = "03, UNIMPLEMENTED,00,00\r"},
		{.cmd = "M-R\x01\x02", .message = "00, OK,00,00\r"},
	};
	for (auto &c : cases) {
		send_command(*drive, c.cmd);
		EXPECT_EQ(read_message(*drive), c.message) << c.cmd;
	}
	EXPECT_EQ(dir.read("disk/game").size(), 4u);

	// I closes the data channels
	open_name(*drive, 2, "GAME");
	send_command(*drive, "I");
	uint8 byte;
	EXPECT_EQ(drive->Read(2, byte), ST_READ_TIMEOUT);

	// 58 command bytes at most; the rest are dropped without a message
	for (int i = 0; i < 58; i++)
		ASSERT_EQ(drive->Write(15, 'V', false), ST_OK);
	EXPECT_EQ(drive->Write(15, 'X', true), ST_TIMEOUT);
	EXPECT_EQ(read_message(*drive), "00, OK,00,00\r");
	drive->Close(15);
	send_command(*drive, "UJ");
	EXPECT_EQ(read_message(*drive), "73, CBM DOS V2.6 1541,00,00\r");
}

TEST_F(FSDriveTest, MissingDirectoryIsNotReady)
{
	FSDrive missing(nullptr, dir.card_path("nowhere").c_str());
	EXPECT_FALSE(missing.Ready);
	// /etc exists on a Unix host, so this holds only if the drive looks on the mounted card and
	// not in the host's own file system.
	FSDrive outside(nullptr, "/etc");
	EXPECT_FALSE(outside.Ready);
}

TEST_F(FSDriveTest, IsDirectory)
{
	EXPECT_TRUE(IsDirectory("/rd"));
	EXPECT_TRUE(IsDirectory(dir.card_path("disk/sub").c_str()));
	EXPECT_FALSE(IsDirectory(dir.card_path("disk/game").c_str()));
	EXPECT_FALSE(IsDirectory(dir.card_path("nothing").c_str()));
}
