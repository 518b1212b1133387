// The drive base: status messages, LED states, the DOS command interpreter, file name parsing, PETSCII.
#include <gtest/gtest.h>

#include "1541d64.h"
#include "1541fs.h"
#include "1541t64.h"
#include "IEC.h"
#include "bus_archives.h"
#include "bus_card_dir.h"
#include "bus_drive_io.h"
#include "bus_recording_drive.h"

namespace {

std::string S(const char *s, size_t n)
{
	return std::string(s, n);
}

// A drive that overrides none of the DOS commands
class BareDrive : public Drive {
public:
	BareDrive() : Drive(nullptr, 59, true) {}
	uint8 Open(int, const uint8 *, int) override { return ST_OK; }
	uint8 Close(int) override { return ST_OK; }
	uint8 Read(int, uint8 &) override { return ST_OK; }
	uint8 Write(int, uint8, bool) override { return ST_OK; }
	void Reset() override {}
	using Drive::execute_cmd;
	std::string message() const { return error_buf; }
};


template <class D> void execute(D &d, const std::string &cmd)
{
	d.execute_cmd(reinterpret_cast<const uint8 *>(cmd.data()), static_cast<int>(cmd.size()));
}

struct CommandCase {
	std::string cmd;
	std::string call;	// empty: no operation called
	const char *message;
};

const CommandCase command_cases[] = {
	{"I", "initialize()", "00, OK,00,00\r"},
	{"INITIALIZE", "initialize()", "00, OK,00,00\r"},
	{"V", "validate()", "00, OK,00,00\r"},
	{"VALIDATE\r", "validate()", "00, OK,00,00\r"},
	{"S0:PROG", "scratch(PROG)", "00, OK,00,00\r"},
	{"S0:PROG\r\r", "scratch(PROG)", "00, OK,00,00\r"},
	{"S", "", "34, SYNTAX ERROR,00,00\r"},
	{"R0:NEW=OLD", "rename(NEW|OLD)", "00, OK,00,00\r"},
	{"R:NEW=OLD\r", "rename(NEW|OLD)", "00, OK,00,00\r"},
	{"R0:NEW=O*", "", "30, SYNTAX ERROR,00,00\r"},
	{"R0:NEW=O?", "", "30, SYNTAX ERROR,00,00\r"},
	{"R0:A,B=C", "", "30, SYNTAX ERROR,00,00\r"},
	{"R0:NEW", "", "30, SYNTAX ERROR,00,00\r"},
	{"RNEW=OLD", "", "34, SYNTAX ERROR,00,00\r"},
	{"C0:X=A,B", "copy(X|A,B)", "00, OK,00,00\r"},
	{"C0:X,Y=A", "", "30, SYNTAX ERROR,00,00\r"},
	{"C0:X=A*", "", "30, SYNTAX ERROR,00,00\r"},
	{"C0:X", "", "30, SYNTAX ERROR,00,00\r"},
	{"CX=A", "", "31, SYNTAX ERROR,00,00\r"},
	{"U1:2 0 18 0", "block_read(2,18,0,1)", "00, OK,00,00\r"},
	{"U1:2,0,18,0", "block_read(2,18,0,1)", "00, OK,00,00\r"},
	{"U1:2\x1d" "0\x1d" "18\x1d" "0", "block_read(2,18,0,1)", "00, OK,00,00\r"},
	{"UA 2 0 18 0", "block_read(2,18,0,1)", "00, OK,00,00\r"},
	{"U1: ,2, 0,18", "block_read(2,18,0,1)", "00, OK,00,00\r"},
	{"U2:3 0 1 7", "block_write(3,1,7,1)", "00, OK,00,00\r"},
	{"UB 3 0 1 7", "block_write(3,1,7,1)", "00, OK,00,00\r"},
	{"B-R 2 0 18 0", "block_read(2,18,0,0)", "00, OK,00,00\r"},
	{"B-R:2 0 18 0", "block_read(2,18,0,0)", "00, OK,00,00\r"},
	{"B-W 2 0 18 0", "block_write(2,18,0,0)", "00, OK,00,00\r"},
	{"B-E 2 0 18 3", "block_execute(2,18,3)", "00, OK,00,00\r"},
	{"B-A 0 18 1", "block_allocate(18,1)", "00, OK,00,00\r"},
	{"B-F:0,18,1", "block_free(18,1)", "00, OK,00,00\r"},
	{"B-P 2 5", "buffer_pointer(2,5)", "00, OK,00,00\r"},
	{"B-P 2 1;", "buffer_pointer(2,21)", "00, OK,00,00\r"},
	{"B-P 2", "buffer_pointer(2,0)", "00, OK,00,00\r"},
	{"B-P 2 99999999999999999999", "buffer_pointer(2,2147483647)", "00, OK,00,00\r"},
	{"B-X 1", "", "31, SYNTAX ERROR,00,00\r"},
	{"B-", "", "31, SYNTAX ERROR,00,00\r"},
	{"BR 1", "", "31, SYNTAX ERROR,00,00\r"},
	{"UI-", "", "00, OK,00,00\r"},
	{"UI+", "", "00, OK,00,00\r"},
	{"UI", "Reset", "73, CBM DOS V2.6 1541,00,00\r"},
	{"U9", "Reset", "73, CBM DOS V2.6 1541,00,00\r"},
	{"UJ", "Reset", "73, CBM DOS V2.6 1541,00,00\r"},
	{"U:", "Reset", "73, CBM DOS V2.6 1541,00,00\r"},
	{"U0", "", "00, OK,00,00\r"},
	{"U3", "", "03, UNIMPLEMENTED,00,00\r"},
	{"U8", "", "03, UNIMPLEMENTED,00,00\r"},
	{"U", "", "31, SYNTAX ERROR,00,00\r"},
	{S("M-R\x00\x05\x02", 6), "mem_read(1280,2)", "00, OK,00,00\r"},
	{S("M-R\x00\x05", 5), "mem_read(1280,1)", "00, OK,00,00\r"},
	{S("M-W\x00\x05\x03" "ABC", 9), "mem_write(1280,3)ABC", "00, OK,00,00\r"},
	{S("M-W\x00\x05\x09" "AB", 8), "mem_write(1280,2)AB", "00, OK,00,00\r"},
	{S("M-W\x00\x05", 5), "mem_write(1280,0)", "00, OK,00,00\r"},
	{S("M-E\x34\x12", 5), "mem_execute(4660)", "00, OK,00,00\r"},
	{"M-X", "", "31, SYNTAX ERROR,00,00\r"},
	{"MR", "", "31, SYNTAX ERROR,00,00\r"},
	{"N0:DISK,ID", "new(DISK|,)", "00, OK,00,00\r"},
	{"N:DISK", "new(DISK)", "00, OK,00,00\r"},
	{"NDISK", "", "34, SYNTAX ERROR,00,00\r"},
	{S("P\x02\x03\x00", 4), S("position(\x02\x03\x00)", 13), "00, OK,00,00\r"},
	{"X", "", "31, SYNTAX ERROR,00,00\r"},
	{"", "", "00, OK,00,00\r"},
	{"\r\r", "", "00, OK,00,00\r"},
};

}  // namespace

TEST(DriveCommandTest, DispatchAndSyntaxChecks)
{
	for (const CommandCase &c : command_cases) {
		SCOPED_TRACE("command \"" + c.cmd + "\"");
		RecordingDrive d(nullptr);
		d.set_error(ERR_FILENOTFOUND);
		execute(d, c.cmd);
		std::vector<std::string> expected;
		if (!c.call.empty())
			expected.push_back(c.call);
		EXPECT_EQ(d.log, expected);
		EXPECT_EQ(d.message(), c.message);
		bool is_error = strncmp(c.message, "00", 2) != 0 && strncmp(c.message, "73", 2) != 0;
		EXPECT_EQ(d.LED, is_error ? DRVLED_ERROR : DRVLED_OFF);
	}
}

TEST(DriveCommandTest, CommandsADriveDoesNotOfferAreUnimplemented)
{
	const char *cmds[] = {"B-R 2 0 18 0", "B-W 2 0 18 0", "B-E 2 0 18 0", "B-A 0 18 1", "B-F 0 18 1", "B-P 2 0",
	                      "U1:2 0 18 0", "U2:2 0 18 0", "M-W\x01\x02\x01X", "M-E\x01\x02", "C:A=B", "R:A=B",
	                      "S:A", "P\x01", "I", "N:A,B", "V"};
	for (const char *cmd : cmds) {
		SCOPED_TRACE(cmd);
		BareDrive d;
		execute(d, cmd);
		EXPECT_EQ(d.message(), "03, UNIMPLEMENTED,00,00\r");
		EXPECT_EQ(d.LED, DRVLED_ERROR);
	}
	BareDrive d;
	execute(d, S("M-R\x00\x05\x10", 6));
	EXPECT_EQ(d.message(), "00, OK,00,00\r");
	EXPECT_EQ(d.LED, DRVLED_OFF);
}

TEST(DriveMessageTest, PowerOnMessageAndLedTransitions)
{
	RecordingDrive d(nullptr);
	EXPECT_EQ(d.message(), "73, CBM DOS V2.6 1541,00,00\r");
	EXPECT_EQ(d.error(), ERR_STARTUP);
	EXPECT_EQ(d.LED, DRVLED_OFF);

	d.set_error(ERR_FILENOTFOUND, 18, 5);
	EXPECT_EQ(d.message(), "62, FILE NOT FOUND,18,05\r");

	struct {
		int led;
		int error;
		int led_after;
	} cases[] = {
		{DRVLED_ERROR, ERR_OK, DRVLED_OFF},          {DRVLED_ON, ERR_OK, DRVLED_ON},
		{DRVLED_ERROR, ERR_SCRATCHED, DRVLED_OFF},   {DRVLED_ON, ERR_STARTUP, DRVLED_OFF},
		{DRVLED_ERROR, ERR_STARTUP, DRVLED_OFF},     {DRVLED_OFF, ERR_READ20, DRVLED_ERROR},
		{DRVLED_ON, ERR_UNIMPLEMENTED, DRVLED_ERROR}, {DRVLED_ON, ERR_NOTREADY, DRVLED_ERROR},
	};
	for (auto &c : cases) {
		d.LED = c.led;
		d.set_error(c.error);
		EXPECT_EQ(d.LED, c.led_after) << "error " << c.error << " from LED " << c.led;
		EXPECT_EQ(d.error(), c.error);
	}
}

TEST(DriveMessageTest, ErrorTableTexts)
{
	const char *numbers[NUM_ERRORS] = {"00", "01", "03", "20", "21", "22", "23", "24", "25", "26",
	                                   "27", "28", "29", "30", "31", "32", "33", "34", "60", "61",
	                                   "62", "63", "64", "65", "66", "70", "71", "72", "73", "74"};
	for (int i = 0; i < NUM_ERRORS; i++) {
		char buf[64];
		snprintf(buf, sizeof(buf), Errors_1541[i], 1, 2);
		std::string s = buf;
		EXPECT_EQ(s.substr(0, 4), std::string(numbers[i]) + ", ") << i;
		EXPECT_EQ(s.substr(s.size() - 7), ",01,02\r") << i;
	}
}

namespace {

struct NameCase {
	std::string src;
	bool convert;
	std::string name;
	int mode, type, rec_len;	// -1: left as preset
};

const NameCase name_cases[] = {
	{"GAME", false, "GAME", -1, -1, -1},
	{"GAME", true, "game", -1, -1, -1},
	{"\xc1" "BC", true, "Abc", -1, -1, -1},
	{"0:DATA,S,W", false, "DATA", FMODE_WRITE, FTYPE_SEQ, -1},
	{"DATA,SEQ,WRITE", false, "DATA", FMODE_WRITE, FTYPE_SEQ, -1},
	{"@0:NAME", false, "NAME", -1, -1, -1},
	{"A:B:C", false, "B:C", -1, -1, -1},
	{"GAME\r\r", false, "GAME", -1, -1, -1},
	{"X,P", false, "X", -1, FTYPE_PRG, -1},
	{"X,U,A", false, "X", FMODE_APPEND, FTYPE_USR, -1},
	{"X,D,M", false, "X", FMODE_M, FTYPE_DEL, -1},
	{"X,S,R", false, "X", FMODE_READ, FTYPE_SEQ, -1},
	{"X,Q,Z", false, "X", -1, -1, -1},
	{"X,,W", false, "X", FMODE_WRITE, -1, -1},
	{"LOG,L,\x40", false, "LOG", -1, FTYPE_REL, 64},
	{"LOG,L", false, "LOG", -1, FTYPE_REL, 0},
	{"LOG,L,", false, "LOG", -1, FTYPE_REL, 0},
	{"LOG,L,P,W", false, "LOG", FMODE_WRITE, FTYPE_REL, 'P'},
	{"", false, "", -1, -1, -1},
	{"0:", false, "", -1, -1, -1},
};

}  // namespace

TEST(DriveNameTest, ParseFileName)
{
	for (const NameCase &c : name_cases) {
		SCOPED_TRACE("name \"" + c.src + "\"");
		RecordingDrive d(nullptr);
		uint8 dest[64];
		memset(dest, 0x55, sizeof(dest));
		int dest_len = -2, mode = -1, type = -1, rec_len = -1;
		d.parse_file_name(reinterpret_cast<const uint8 *>(c.src.data()), static_cast<int>(c.src.size()), dest,
		                  dest_len, mode, type, rec_len, c.convert);
		EXPECT_EQ(std::string(reinterpret_cast<char *>(dest)), c.name);
		EXPECT_EQ(dest_len, static_cast<int>(c.name.size()));
		EXPECT_EQ(mode, c.mode);
		EXPECT_EQ(type, c.type);
		EXPECT_EQ(rec_len, c.rec_len);
	}
}

TEST(PetsciiTest, CharacterConversion)
{
	struct {
		uint8 petscii;
		char ascii;
	} to_ascii[] = {{0xc1, 'A'}, {0xda, 'Z'}, {'A', 'a'}, {'Z', 'z'}, {'a', 'A'}, {'1', '1'}, {0xc0, '\xc0'}, {0xdb, '\xdb'}};
	for (auto &c : to_ascii)
		EXPECT_EQ(petscii2ascii(c.petscii), c.ascii) << int(c.petscii);

	struct {
		char ascii;
		uint8 petscii;
	} to_petscii[] = {{'a', 'A'}, {'A', 'a'}, {'z', 'Z'}, {'\xc1', 0xc1}, {'.', '.'}};
	for (auto &c : to_petscii)
		EXPECT_EQ(ascii2petscii(c.ascii), c.petscii) << int(c.ascii);

	char out[8];
	memset(out, 'x', sizeof(out));
	petscii2ascii(out, reinterpret_cast<const uint8 *>("AB\0CD"), 5);
	EXPECT_EQ(std::string(out, 4), std::string("ab\0x", 4));

	uint8 pout[8];
	memset(pout, 'x', sizeof(pout));
	ascii2petscii(pout, "abcdef", 3);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(pout), 4), "ABCx");
}

// Channel 15 is the same on every drive: commands up to the drive's longest run, a byte beyond it
// is refused (with a syntax error where the drive reports one), and the command after such a
// long one runs afresh instead of being refused too
TEST(CommandChannelTest, LongCommandsAreRefusedAndTheNextCommandRuns)
{
	CardDir dir;
	dir.mkdir("disk");
	dir.write("prog.p00", make_p00("PROG", {0x01, 0x08, 0x60}));
	ASSERT_TRUE(CreateImageFile(dir.card_path("disk.d64").c_str()));
	FSDrive fs(nullptr, dir.card_path("disk").c_str());
	ArchDrive arch(nullptr, dir.card_path("prog.p00").c_str());
	ImageDrive image(nullptr, dir.card_path("disk.d64").c_str());
	struct Case {
		const char *what;
		Drive *drive;
		int longest;
		const char *refused;	// the message after the refused byte
	} cases[] = {
		{.what = "host directory", .drive = &fs, .longest = 58, .refused = "73, CBM DOS V2.6 1541,00,00\r"},
		{.what = "archive", .drive = &arch, .longest = 59, .refused = "32, SYNTAX ERROR,00,00\r"},
		{.what = "image", .drive = &image, .longest = 59, .refused = "32, SYNTAX ERROR,00,00\r"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(c.drive->Ready);
		for (int i = 0; i < c.longest; i++)
			ASSERT_EQ(c.drive->Write(15, 'X', false), ST_OK);
		EXPECT_EQ(c.drive->Write(15, 'X', true), ST_TIMEOUT);
		EXPECT_EQ(read_message(*c.drive), c.refused);

		send_command(*c.drive, "U3");
		EXPECT_EQ(read_message(*c.drive), "03, UNIMPLEMENTED,00,00\r");
		send_command(*c.drive, "U3" + std::string(c.longest - 2, ' '));
		EXPECT_EQ(read_message(*c.drive), "03, UNIMPLEMENTED,00,00\r") << "a command of the longest length runs";
	}
}
