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

// Keeps zero bytes, at which a string made from a plain literal would end. The binary M- and P
// commands need them.
std::string S(const char *s, size_t n)
{
	return std::string(s, n);
}

// A drive that overrides none of the DOS commands
class BareDrive : public Drive {
public:
	// The overrides below do nothing, so a reply seen in the tests comes from the base class
	// alone.
	BareDrive() : Drive(nullptr, 59, true) {}
	uint8 Close(int) override { return ST_OK; }
	uint8 Read(int, uint8 &) override { return ST_OK; }
	uint8 Write(int, uint8, bool) override { return ST_OK; }
	void Reset() override {}
	using Drive::execute_cmd;
	std::string message() const { return error_buf; }

protected:
	void open_directory(int, const uint8 *, int) override {}
	void open_file(int, const uint8 *, int) override {}
};


// Passes the length explicitly, so a command may contain zero bytes and needs no terminator.
template <class D> void execute(D &d, const std::string &cmd)
{
	d.execute_cmd(reinterpret_cast<const uint8 *>(cmd.data()), static_cast<int>(cmd.size()));
}

struct CommandCase {
	std::string cmd;
	std::string call;	// empty: no operation called
	const char *message;
};

// Numbers are channel, drive, track, sector. The drive number is dropped, so U1:2 0 18 0 becomes
// block_read(2,18,0,1); the last argument is 1 for U1 and U2 and 0 for B-R and B-W. A digit counts
// by its low four bits: ';' is 0x3b, so "1;" gives 10 + 11 = 21. Numbers too large stop at
// 2147483647. Addresses come low byte first, 00 05 being 1280. M-R without a count reads one byte,
// and M-W takes no more bytes than were sent.
const CommandCase command_cases[] = {
	{.cmd = "I", .call = "initialize()", .message = "00, OK,00,00\r"},
	{.cmd = "INITIALIZE", .call = "initialize()", .message = "00, OK,00,00\r"},
	{.cmd = "V", .call = "validate()", .message = "00, OK,00,00\r"},
	{.cmd = "VALIDATE\r", .call = "validate()", .message = "00, OK,00,00\r"},
	{.cmd = "S0:PROG", .call = "scratch(PROG)", .message = "00, OK,00,00\r"},
	{.cmd = "S0:PROG\r\r", .call = "scratch(PROG)", .message = "00, OK,00,00\r"},
	{.cmd = "S", .call = "", .message = "34, SYNTAX ERROR,00,00\r"},
	{.cmd = "R0:NEW=OLD", .call = "rename(NEW|OLD)", .message = "00, OK,00,00\r"},
	{.cmd = "R:NEW=OLD\r", .call = "rename(NEW|OLD)", .message = "00, OK,00,00\r"},
	{.cmd = "R0:NEW=O*", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "R0:NEW=O?", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "R0:A,B=C", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "R0:NEW", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "RNEW=OLD", .call = "", .message = "34, SYNTAX ERROR,00,00\r"},
	{.cmd = "C0:X=A,B", .call = "copy(X|A,B)", .message = "00, OK,00,00\r"},
	{.cmd = "C0:X,Y=A", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "C0:X=A*", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "C0:X", .call = "", .message = "30, SYNTAX ERROR,00,00\r"},
	{.cmd = "CX=A", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "U1:2 0 18 0", .call = "block_read(2,18,0,1)", .message = "00, OK,00,00\r"},
	{.cmd = "U1:2,0,18,0", .call = "block_read(2,18,0,1)", .message = "00, OK,00,00\r"},
	{.cmd = "U1:2\x1d" "0\x1d" "18\x1d" "0", .call = "block_read(2,18,0,1)", .message = "00, OK,00,00\r"},
	{.cmd = "UA 2 0 18 0", .call = "block_read(2,18,0,1)", .message = "00, OK,00,00\r"},
	{.cmd = "U1: ,2, 0,18", .call = "block_read(2,18,0,1)", .message = "00, OK,00,00\r"},
	{.cmd = "U2:3 0 1 7", .call = "block_write(3,1,7,1)", .message = "00, OK,00,00\r"},
	{.cmd = "UB 3 0 1 7", .call = "block_write(3,1,7,1)", .message = "00, OK,00,00\r"},
	{.cmd = "B-R 2 0 18 0", .call = "block_read(2,18,0,0)", .message = "00, OK,00,00\r"},
	{.cmd = "B-R:2 0 18 0", .call = "block_read(2,18,0,0)", .message = "00, OK,00,00\r"},
	{.cmd = "B-W 2 0 18 0", .call = "block_write(2,18,0,0)", .message = "00, OK,00,00\r"},
	{.cmd = "B-E 2 0 18 3", .call = "block_execute(2,18,3)", .message = "00, OK,00,00\r"},
	{.cmd = "B-A 0 18 1", .call = "block_allocate(18,1)", .message = "00, OK,00,00\r"},
	{.cmd = "B-F:0,18,1", .call = "block_free(18,1)", .message = "00, OK,00,00\r"},
	{.cmd = "B-P 2 5", .call = "buffer_pointer(2,5)", .message = "00, OK,00,00\r"},
	{.cmd = "B-P 2 1;", .call = "buffer_pointer(2,21)", .message = "00, OK,00,00\r"},
	{.cmd = "B-P 2", .call = "buffer_pointer(2,0)", .message = "00, OK,00,00\r"},
	{.cmd = "B-P 2 99999999999999999999", .call = "buffer_pointer(2,2147483647)", .message = "00, OK,00,00\r"},
	{.cmd = "B-X 1", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "B-", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "BR 1", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "UI-", .call = "", .message = "00, OK,00,00\r"},
	{.cmd = "UI+", .call = "", .message = "00, OK,00,00\r"},
	{.cmd = "UI", .call = "Reset", .message = "73, CBM DOS V2.6 1541,00,00\r"},
	{.cmd = "U9", .call = "Reset", .message = "73, CBM DOS V2.6 1541,00,00\r"},
	{.cmd = "UJ", .call = "Reset", .message = "73, CBM DOS V2.6 1541,00,00\r"},
	{.cmd = "U:", .call = "Reset", .message = "73, CBM DOS V2.6 1541,00,00\r"},
	{.cmd = "U0", .call = "", .message = "00, OK,00,00\r"},
	{.cmd = "U3", .call = "", .message = "03, UNIMPLEMENTED,00,00\r"},
	{.cmd = "U8", .call = "", .message = "03, UNIMPLEMENTED,00,00\r"},
	{.cmd = "U", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = S("M-R\x00\x05\x02", 6), .call = "mem_read(1280,2)", .message = "00, OK,00,00\r"},
	{.cmd = S("M-R\x00\x05", 5), .call = "mem_read(1280,1)", .message = "00, OK,00,00\r"},
	{.cmd = S("M-W\x00\x05\x03" "ABC", 9), .call = "mem_write(1280,3)ABC", .message = "00, OK,00,00\r"},
	{.cmd = S("M-W\x00\x05\x09" "AB", 8), .call = "mem_write(1280,2)AB", .message = "00, OK,00,00\r"},
	{.cmd = S("M-W\x00\x05", 5), .call = "mem_write(1280,0)", .message = "00, OK,00,00\r"},
	{.cmd = S("M-E\x34\x12", 5), .call = "mem_execute(4660)", .message = "00, OK,00,00\r"},
	{.cmd = "M-X", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "MR", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "N0:DISK,ID", .call = "new(DISK|,)", .message = "00, OK,00,00\r"},
	{.cmd = "N:DISK", .call = "new(DISK)", .message = "00, OK,00,00\r"},
	{.cmd = "NDISK", .call = "", .message = "34, SYNTAX ERROR,00,00\r"},
	{.cmd = S("P\x02\x03\x00", 4), .call = S("position(\x02\x03\x00)", 13), .message = "00, OK,00,00\r"},
	{.cmd = "X", .call = "", .message = "31, SYNTAX ERROR,00,00\r"},
	{.cmd = "", .call = "", .message = "00, OK,00,00\r"},
	{.cmd = "\r\r", .call = "", .message = "00, OK,00,00\r"},
};

}  // namespace

TEST(DriveCommandTest, DispatchAndSyntaxChecks)
{
	for (const CommandCase &c : command_cases) {
		SCOPED_TRACE("command \"" + c.cmd + "\"");
		// A new drive for each command, so the log holds the calls of this command alone.
		RecordingDrive d(nullptr);
		// Starts from an error with the error LED on. An expected "00" then shows that the command
		// cleared both, even one that calls no operation, such as an empty line.
		d.set_error(ERR_FILENOTFOUND);
		execute(d, c.cmd);
		std::vector<std::string> expected;
		// With no call named, the log must stay empty: a syntax error has to be found before any
		// operation starts.
		if (!c.call.empty())
			expected.push_back(c.call);
		EXPECT_EQ(d.log, expected);
		EXPECT_EQ(d.message(), c.message);
		// 00 and the power-on message 73 are the replies in this table that leave the LED off.
		bool is_error = strncmp(c.message, "00", 2) != 0 && strncmp(c.message, "73", 2) != 0;
		EXPECT_EQ(d.LED, is_error ? DRVLED_ERROR : DRVLED_OFF);
	}
}

TEST(DriveCommandTest, CommandsADriveDoesNotOfferAreUnimplemented)
{
	// These are plain strings, so their binary arguments avoid zero bytes, which would cut the
	// command short.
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
	// Reading memory is the exception: the base class accepts it without an error. The address has
	// a zero byte, hence S().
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
	// Track and sector are optional arguments and appear with two digits each, 5 as 05.
	EXPECT_EQ(d.message(), "62, FILE NOT FOUND,18,05\r");

	// OK and the scratched message end an error display, but OK leaves a LED that is steadily on
	// as it was. The power-on message switches it off from either state, and a real error takes
	// over from any state shown here.
	struct {
		int led;
		int error;
		int led_after;
	} cases[] = {
		{.led = DRVLED_ERROR, .error = ERR_OK, .led_after = DRVLED_OFF},
		{.led = DRVLED_ON, .error = ERR_OK, .led_after = DRVLED_ON},
		{.led = DRVLED_ERROR, .error = ERR_SCRATCHED, .led_after = DRVLED_OFF},
		{.led = DRVLED_ON, .error = ERR_STARTUP, .led_after = DRVLED_OFF},
		{.led = DRVLED_ERROR, .error = ERR_STARTUP, .led_after = DRVLED_OFF},
		{.led = DRVLED_OFF, .error = ERR_READ20, .led_after = DRVLED_ERROR},
		{.led = DRVLED_ON, .error = ERR_UNIMPLEMENTED, .led_after = DRVLED_ERROR},
		{.led = DRVLED_ON, .error = ERR_NOTREADY, .led_after = DRVLED_ERROR},
	};
	for (auto &c : cases) {
		// Set directly, so that each row starts from its own state and not from the result of the
		// row before.
		d.LED = c.led;
		d.set_error(c.error);
		EXPECT_EQ(d.LED, c.led_after) << "error " << c.error << " from LED " << c.led;
		EXPECT_EQ(d.error(), c.error);
	}
}

TEST(DriveMessageTest, ErrorTableTexts)
{
	// In the order of the error codes, because the index into Errors_1541 is the code. If
	// NUM_ERRORS grows, a number must be added here: a missing one would be a null pointer, from
	// which no std::string may be made.
	const char *numbers[NUM_ERRORS] = {"00", "01", "03", "20", "21", "22", "23", "24", "25", "26",
	                                   "27", "28", "29", "30", "31", "32", "33", "34", "60", "61",
	                                   "62", "63", "64", "65", "66", "70", "71", "72", "73", "74"};
	for (int i = 0; i < NUM_ERRORS; i++) {
		char buf[64];
		// The table entries are format strings that take track and sector, so 1 and 2 must come
		// out as 01 and 02 in the seven characters at the end.
		snprintf(buf, sizeof(buf), Errors_1541[i], 1, 2);
		std::string s = buf;
		EXPECT_EQ(s.substr(0, 4), std::string(numbers[i]) + ", ") << i;
		EXPECT_EQ(s.substr(s.size() - 7), ",01,02\r") << i;
	}
}

namespace {

struct NameCase {
	std::string src;
	// Whether the name is also turned from PETSCII into ASCII, which swaps the case of plain
	// letters.
	bool convert;
	std::string name;
	int mode, type, rec_len;	// -1: left as preset
};

// The name starts behind the first colon, so A:B:C keeps B:C, and trailing returns are dropped.
// The first letter of a part decides, so S and SEQ are the same; unknown or empty parts change
// nothing. The byte behind L is always the record length and not a type: in LOG,L,P,W it is the
// code of P, and only W is read as a mode. L with no byte behind it gives length 0.
const NameCase name_cases[] = {
	{.src = "GAME", .convert = false, .name = "GAME", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "GAME", .convert = true, .name = "game", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "\xc1" "BC", .convert = true, .name = "Abc", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "0:DATA,S,W", .convert = false, .name = "DATA", .mode = FMODE_WRITE, .type = FTYPE_SEQ, .rec_len = -1},
	{.src = "DATA,SEQ,WRITE", .convert = false, .name = "DATA", .mode = FMODE_WRITE, .type = FTYPE_SEQ, .rec_len = -1},
	{.src = "@0:NAME", .convert = false, .name = "NAME", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "A:B:C", .convert = false, .name = "B:C", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "GAME\r\r", .convert = false, .name = "GAME", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "X,P", .convert = false, .name = "X", .mode = -1, .type = FTYPE_PRG, .rec_len = -1},
	{.src = "X,U,A", .convert = false, .name = "X", .mode = FMODE_APPEND, .type = FTYPE_USR, .rec_len = -1},
	{.src = "X,D,M", .convert = false, .name = "X", .mode = FMODE_M, .type = FTYPE_DEL, .rec_len = -1},
	{.src = "X,S,R", .convert = false, .name = "X", .mode = FMODE_READ, .type = FTYPE_SEQ, .rec_len = -1},
	{.src = "X,Q,Z", .convert = false, .name = "X", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "X,,W", .convert = false, .name = "X", .mode = FMODE_WRITE, .type = -1, .rec_len = -1},
	{.src = "LOG,L,\x40", .convert = false, .name = "LOG", .mode = -1, .type = FTYPE_REL, .rec_len = 64},
	{.src = "LOG,L", .convert = false, .name = "LOG", .mode = -1, .type = FTYPE_REL, .rec_len = 0},
	{.src = "LOG,L,", .convert = false, .name = "LOG", .mode = -1, .type = FTYPE_REL, .rec_len = 0},
	{.src = "LOG,L,P,W", .convert = false, .name = "LOG", .mode = FMODE_WRITE, .type = FTYPE_REL, .rec_len = 'P'},
	{.src = "", .convert = false, .name = "", .mode = -1, .type = -1, .rec_len = -1},
	{.src = "0:", .convert = false, .name = "", .mode = -1, .type = -1, .rec_len = -1},
};

}  // namespace

TEST(DriveNameTest, ParseFileName)
{
	for (const NameCase &c : name_cases) {
		SCOPED_TRACE("name \"" + c.src + "\"");
		RecordingDrive d(nullptr);
		uint8 dest[64];
		// Filled with a nonzero value, so that a missing terminator makes the name below come out
		// too long.
		memset(dest, 0x55, sizeof(dest));
		// Values that no parse result uses. They show which outputs were left alone, and for an
		// empty name that the length was really set to 0.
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
	// 0xc1 to 0xda are the shifted letters. 0xc0 and 0xdb lie just outside that range and must
	// pass unchanged.
	struct {
		uint8 petscii;
		char ascii;
	} to_ascii[] = {
		{.petscii = 0xc1, .ascii = 'A'},
		{.petscii = 0xda, .ascii = 'Z'},
		{.petscii = 'A', .ascii = 'a'},
		{.petscii = 'Z', .ascii = 'z'},
		{.petscii = 'a', .ascii = 'A'},
		{.petscii = '1', .ascii = '1'},
		{.petscii = 0xc0, .ascii = '\xc0'},
		{.petscii = 0xdb, .ascii = '\xdb'},
	};
	for (auto &c : to_ascii)
		EXPECT_EQ(petscii2ascii(c.petscii), c.ascii) << int(c.petscii);

	// Not the exact inverse of the table above: 0xc1 becomes 'A', but 'A' becomes 0x61. Codes
	// above 0x7f pass unchanged, also where char is signed.
	struct {
		char ascii;
		uint8 petscii;
	} to_petscii[] = {
		{.ascii = 'a', .petscii = 'A'},
		{.ascii = 'A', .petscii = 'a'},
		{.ascii = 'z', .petscii = 'Z'},
		{.ascii = '\xc1', .petscii = 0xc1},
		{.ascii = '.', .petscii = '.'},
	};
	for (auto &c : to_petscii)
		EXPECT_EQ(ascii2petscii(c.ascii), c.petscii) << int(c.ascii);

	char out[8];
	memset(out, 'x', sizeof(out));
	// Conversion stops at the zero although the length allows five bytes. The result is
	// terminated, and the x behind it shows that nothing more was written.
	petscii2ascii(out, reinterpret_cast<const uint8 *>("AB\0CD"), 5);
	EXPECT_EQ(std::string(out, 4), std::string("ab\0x", 4));

	uint8 pout[8];
	memset(pout, 'x', sizeof(pout));
	// Here the limit comes first: three characters are converted and no terminator is added, so
	// the fourth byte keeps its x.
	ascii2petscii(pout, "abcdef", 3);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(pout), 4), "ABCx");
}

// Channel 15 is the same on every drive: commands up to the drive's longest run, a byte beyond it
// is refused (with a syntax error where the drive reports one), and the command after such a
// long one runs afresh instead of being refused too
TEST(CommandChannelTest, LongCommandsAreRefusedAndTheNextCommandRuns)
{
	// Declared before the drives, so it is destroyed after them and their files exist as long as
	// they do.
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
		// Bytes that a command may have. The host directory drive takes one less than the other
		// two.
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
		// Refused although it is marked as the last byte. The run of X must not be executed
		// either, as that would give message 31. The host directory drive reports nothing, so its
		// power-on message is still there.
		EXPECT_EQ(c.drive->Write(15, 'X', true), ST_TIMEOUT);
		EXPECT_EQ(read_message(*c.drive), c.refused);

		// U3 has a reply of its own, so it shows that the command really ran and that no X was
		// left in front of it.
		send_command(*c.drive, "U3");
		EXPECT_EQ(read_message(*c.drive), "03, UNIMPLEMENTED,00,00\r");
		// Padded with spaces to exactly the longest length, the other side of the limit tested
		// above.
		send_command(*c.drive, "U3" + std::string(c.longest - 2, ' '));
		EXPECT_EQ(read_message(*c.drive), "03, UNIMPLEMENTED,00,00\r") << "a command of the longest length runs";
	}
}

// An OPEN names a secondary address 0-15; any other is refused by every drive, before it touches
// a channel
TEST(OpenTest, ChannelsOutsideTheSecondaryAddressesAreRefused)
{
	// The same three kinds of drive as in the test above, with the card again declared first so
	// that it outlives them.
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
	} cases[] = {
		{.what = "host directory", .drive = &fs},
		{.what = "archive", .drive = &arch},
		{.what = "image", .drive = &image},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(c.drive->Ready);
		// The nearest values on both sides of 0-15, and one far outside.
		for (int channel : {-1, 16, 1000}) {
			// The call itself succeeds; the refusal shows only in the message.
			EXPECT_EQ(open_name(*c.drive, channel, "PROG"), ST_OK);
			EXPECT_EQ(read_message(*c.drive), "70, NO CHANNEL,00,00\r") << "channel " << channel;
		}
		// A listing on a valid channel shows that the refused numbers did no lasting harm.
		EXPECT_EQ(open_name(*c.drive, 0, "$"), ST_OK);
		EXPECT_EQ(read_message(*c.drive), "00, OK,00,00\r") << "the drive goes on";
	}
}
