// The archive drive: T64, LYNX and P00 parsing, loading, listing, refusals and damaged archives.
#include <gtest/gtest.h>

#include <memory>

#include "1541t64.h"
#include "bus_archives.h"
#include "bus_card_dir.h"
#include "bus_drive_io.h"

namespace {

// Each test gets a fresh card. A drive from mount() is a local of the test body, so it is gone
// before the card is taken down.
class ArchDriveTest : public ::testing::Test {
protected:
	// Writes the archive to the card first, then opens a drive on it. The default name fits none
	// of the formats, so the drive has to tell T64, LYNX and P00 apart by their bytes. A second
	// call with the same name replaces the former archive.
	std::unique_ptr<ArchDrive> mount(const Bytes &archive, const char *name = "test.arc")
	{
		dir.write(name, archive);
		return std::make_unique<ArchDrive>(nullptr, dir.card_path(name).c_str());
	}

	CardDir dir;
};

struct FormatCase {
	const char *what;
	Bytes archive;
	Bytes expected;	// the file as loaded, load address first
	// The 16 characters between the quotes of the listing's first line, padded with spaces.
	const char *title;
};

// Sizes are chosen at the edges. The T64 file ends at 0x0801 + 256 = 0x0901. The P00 has 26 header
// bytes, 2 address bytes and 998 data bytes, 1026 in all. The LYNX file has 605 + 2 = 607 bytes,
// thus 3 blocks with 607 - 2 * 254 + 1 = 100 for the last one. OTHER stands in front of it, so its
// block must be skipped to find the data of PROG.
std::vector<FormatCase> format_cases()
{
	ArchFile t64_file{"PROG", 0x0801, program_bytes(256, 1)};
	ArchFile p00_file{"PROG", 0x0801, program_bytes(998, 2)};
	ArchFile lynx_file{"PROG", 0xc000, program_bytes(605, 3)};
	ArchFile lynx_other{"OTHER", 0x0801, program_bytes(10, 4)};
	return {
		{.what = "T64, 0801-0901",
		 .archive = make_t64("MY TAPE", {t64_file}),
		 .expected = with_load_address(t64_file),
		 .title = "MY TAPE         "},
		{.what = "P00 of 1026 bytes",
		 .archive = make_p00("PROG", with_load_address(p00_file)),
		 .expected = with_load_address(p00_file),
		 .title = ".P00 FILE       "},
		{.what = "LYNX, B=3 L=100",
		 .archive = make_lynx({lynx_other, lynx_file}),
		 .expected = with_load_address(lynx_file),
		 .title = "LYNX ARCHIVE    "},
	};
}

}  // namespace

TEST_F(ArchDriveTest, LoadsAFileExactlyAsStored)
{
	for (const FormatCase &c : format_cases()) {
		SCOPED_TRACE(c.what);
		auto d = mount(c.archive);
		ASSERT_TRUE(d->Ready);
		// The power-on message has to be read before the OPEN, which replaces it with its own
		// result.
		EXPECT_EQ(read_message(*d), "73, CBM DOS V2.6 1541,00,00\r");

		ASSERT_EQ(open_name(*d, 0, "PROG"), ST_OK);
		EXPECT_EQ(read_message(*d), "00, OK,00,00\r");
		ReadResult r = read_all(*d, 0);
		EXPECT_EQ(r.last_status, ST_EOF);
		EXPECT_EQ(r.bytes, c.expected);

		// The title heads the listing
		open_name(*d, 0, "$");
		ReadResult dirlist = read_all(*d, 0);
		// Guards the iterators below, which would run past the end of a shorter listing.
		ASSERT_GE(dirlist.bytes.size(), 24u);
		// The title starts at byte 8, behind the load address, the line link, the line number (two
		// bytes each), the reverse-on code and the opening quote.
		EXPECT_EQ(std::string(dirlist.bytes.begin() + 8, dirlist.bytes.begin() + 24), c.title);
	}
	// Sizes as the edge cases say: 258 bytes from the T64, 1000 from the P00, 607 from the LYNX
	auto cases = format_cases();
	EXPECT_EQ(cases[0].expected.size(), 258u);
	EXPECT_EQ(cases[1].archive.size(), 1026u);
	EXPECT_EQ(cases[1].expected.size(), 1000u);
	EXPECT_EQ(cases[2].expected.size(), 607u);
}

TEST_F(ArchDriveTest, T64WithZeroSlotsIsReadAsOneSlot)
{
	ArchFile f{"ONE", 0x1000, program_bytes(3, 9)};
	Bytes t64 = make_t64("T", {f});
	// Only the slot count in the header becomes zero. The slot itself and the count of used
	// entries at 36 stay as make_t64 wrote them, so the file can still be found.
	put16(t64, 34, 0);
	auto d = mount(t64);
	ASSERT_TRUE(d->Ready);
	open_name(*d, 0, "ONE");
	EXPECT_EQ(read_all(*d, 0).bytes, with_load_address(f));
}

// The signatures that tape tools write, each with the file-type bytes found in their entries
TEST_F(ArchDriveTest, T64SignaturesAndEntryTypeBytes)
{
	const char *const signatures[] = {"C64S tape file", "C64S tape image file", "C64 tape image file"};
	const uint8 type_bytes[] = {0x82, 0x01, 0x00, 0x44};
	ArchFile f{"GAME", 0x0801, program_bytes(300, 5)};
	for (const char *signature : signatures)
		for (uint8 type_byte : type_bytes) {
			SCOPED_TRACE(testing::Message() << signature << ", type byte " << int(type_byte));
			Bytes t64 = make_t64("TAPE", {f});
			// The signature owns the first 32 bytes and is followed by zeros up to the version
			// number at 32, which is kept.
			memset(t64.data(), 0, 32);
			memcpy(t64.data(), signature, strlen(signature));
			// Second byte of the first slot. Whatever it holds, 0x00 and 0x44 included, the entry
			// must be listed as PRG and load in full.
			t64[64 + 1] = type_byte;
			EXPECT_TRUE(IsArchFile("x", t64.data(), static_cast<long>(t64.size())));
			auto d = mount(t64);
			ASSERT_TRUE(d->Ready);
			open_name(*d, 0, "$");
			ReadResult listing = read_all(*d, 0);
			// Three lines of 32 bytes: title, one file, blocks free.
			ASSERT_EQ(listing.bytes.size(), 96u);
			// The type stands at 26 in the file's line because the 300 data bytes make a one-digit
			// block number. A longer number moves it to the left, as T64DirectoryListingBytes
			// shows.
			EXPECT_EQ(std::string(listing.bytes.begin() + 32 + 26, listing.bytes.begin() + 32 + 29), "PRG");
			open_name(*d, 0, "GAME");
			EXPECT_EQ(read_all(*d, 0).bytes, with_load_address(f));
		}

	// Near misses are no tape images
	const char *const others[] = {"C64S tape", "C64 tape file", "C65S tape file", "c64s tape file"};
	for (const char *other : others) {
		// All bytes behind the text are zero, so the decision can rest on nothing but the text
		// itself.
		uint8 header[64] = {};
		memcpy(header, other, strlen(other));
		EXPECT_FALSE(IsArchFile("x", header, 64)) << other;
	}
}

// Converters pad the name in the header with $A0 or $00
TEST_F(ArchDriveTest, P00NamesLoseTheirPadding)
{
	ArchFile f{"HELLO", 0x0801, program_bytes(20, 6)};
	const struct {
		const char *name;
		// Both are unused for a name of 16 characters, which leaves no room for padding.
		uint8 fill, last;	// padding bytes behind the name, the 16th byte
	} cases[] = {
		{.name = "HELLO", .fill = 0xa0, .last = 0xa0},
		{.name = "HELLO", .fill = 0x00, .last = 0x00},
		{.name = "HELLO", .fill = 0xa0, .last = 0x00},
		{.name = "HELLO SIXTEEN CH", .fill = 0, .last = 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << ", padded with " << int(c.fill) << "/" << int(c.last));
		std::string name = c.name;
		Bytes p00 = make_p00(name, with_load_address(f));
		if (name.size() < 16) {
			// The name field covers bytes 8 to 23. For HELLO the fill goes to 13-23, then byte 23
			// alone gets the last value, which gives the mixed case of $A0 padding closed by a
			// zero.
			memset(p00.data() + 8 + name.size(), c.fill, 16 - name.size());
			p00[8 + 15] = c.last;
		}
		auto d = mount(p00);
		ASSERT_TRUE(d->Ready);
		open_name(*d, 0, name);
		EXPECT_EQ(read_message(*d), "00, OK,00,00\r");
		EXPECT_EQ(read_all(*d, 0).bytes, with_load_address(f));
		open_name(*d, 0, "$");
		ReadResult listing = read_all(*d, 0);
		ASSERT_EQ(listing.bytes.size(), 96u);
		std::string line(listing.bytes.begin() + 32, listing.bytes.begin() + 64);
		// With the quotes included, padding left between the name and the closing quote would make
		// the search fail.
		EXPECT_NE(line.find("\"" + name + "\""), std::string::npos) << line;
	}
}

TEST_F(ArchDriveTest, T64DirectoryListingBytes)
{
	// The expected block number is the data size / 254 + 1, without the load address: 253 bytes
	// give 1, 254 give 2, 2286 = 9 * 254 give 10 and 25146 = 99 * 254 give 100. This covers one,
	// two and three digits and both sides of a block limit.
	std::vector<ArchFile> files = {
		{"A", 0x0801, program_bytes(253, 1)},    // 1 block
		{"BB", 0x0801, program_bytes(254, 2)},   // 2 blocks
		{"CCC", 0x0801, program_bytes(2286, 3)}, // 10 blocks
		{"SIXTEEN CHARS XY", 0x0801, program_bytes(25146, 4)},  // 100 blocks
	};
	auto d = mount(make_t64("TAPE NAME", files));
	ASSERT_TRUE(d->Ready);
	ASSERT_EQ(open_name(*d, 0, "$"), ST_OK);
	ReadResult r = read_all(*d, 0);
	EXPECT_EQ(r.last_status, ST_EOF);

	// Builds one BASIC line from its leading bytes, its text and the closing zero.
	auto line = [](std::initializer_list<uint8_t> start, const std::string &text) {
		Bytes b(start);
		b.insert(b.end(), text.begin(), text.end());
		b.push_back(0);
		return b;
	};
	Bytes expected;
	auto add = [&](const Bytes &b) {
		// Checks the expectation itself: a miscounted space in the texts below shows up here and
		// not as a puzzling difference in the whole listing.
		EXPECT_EQ(b.size(), 32u);
		expected.insert(expected.end(), b.begin(), b.end());
	};
	// Load address 0x0401, a link of 0x0101, line number 0 and reverse on. The link only has to be
	// nonzero, since BASIC links the lines anew after a LOAD.
	add(line({0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12}, "\"TAPE NAME       \" 00 2A"));
	const std::string sp(16, ' ');
	// The block number is the line number, so BASIC prints it without leading spaces. The text
	// starts with fewer spaces the more digits there are, which keeps the names in one column.
	add(line({0x01, 0x01, 1, 0}, "   \"A\"" + sp + "PRG  "));
	add(line({0x01, 0x01, 2, 0}, "   \"BB\"" + sp.substr(1) + "PRG  "));
	add(line({0x01, 0x01, 10, 0}, "  \"CCC\"" + sp.substr(2) + "PRG   "));
	add(line({0x01, 0x01, 100, 0}, " \"SIXTEEN CHARS XY\" PRG    "));
	// This line is two bytes shorter than the others, 4 + 25 + 1 = 30. The two zeros pushed next
	// are the null link that ends the program and bring it to 32.
	Bytes last = line({0x01, 0x01, 0, 0}, "BLOCKS FREE." + std::string(13, ' '));
	last.push_back(0);
	last.push_back(0);
	add(last);
	EXPECT_EQ(r.bytes, expected);
}

TEST_F(ArchDriveTest, ListingPatterns)
{
	std::vector<ArchFile> files = {{"APPLE", 0x0801, {1}}, {"BANANA", 0x0801, {2}}, {"BERRY", 0x0801, {3}}};
	auto d = mount(make_t64("FRUIT", files));
	struct {
		const char *name;
		// Files listed. The title and the blocks free line come on top, hence 64 bytes even when
		// nothing matches. A pattern without a wildcard must match the whole name, so APP does not
		// find APPLE, and the letter behind = selects by file type.
		size_t entries;
	} cases[] = {
		{.name = "$", .entries = 3},
		{.name = "$0", .entries = 3},
		{.name = "$:B*", .entries = 2},
		{.name = "$0:B*", .entries = 2},
		{.name = "$:APPLE", .entries = 1},
		{.name = "$:?PPLE", .entries = 1},
		{.name = "$:APP", .entries = 0},
		{.name = "$:X*", .entries = 0},
		{.name = "$:*=P", .entries = 3},
		{.name = "$:B*=P", .entries = 2},
		{.name = "$:*=S", .entries = 0},
	};
	for (auto &c : cases) {
		open_name(*d, 0, c.name);
		EXPECT_EQ(read_all(*d, 0).bytes.size(), 64 + 32 * c.entries) << c.name;
	}
}

TEST_F(ArchDriveTest, OpenRefusalsAndMatches)
{
	// Loaded sizes include the two address bytes: 10 + 2 = 12 for PROG and 5 + 2 = 7 for GAME.
	// PROG comes first, so a bare * opens it.
	std::vector<ArchFile> files = {{"PROG", 0x0801, program_bytes(10, 1)}, {"GAME", 0x0801, program_bytes(5, 2)}};
	auto d = mount(make_t64("T", files));
	// The table also fixes which check wins. A wildcard in a name to be written is a syntax error
	// before write protection counts, and channel 1 means writing even without a mode. Asking for
	// S when reading does not keep the PRG file from opening.
	struct {
		int channel;
		const char *name;
		const char *message;
		size_t loaded;	// 0: nothing to read (0x02)
	} cases[] = {
		{.channel = 2, .name = "GAME,S,W", .message = "26, WRITE PROTECT ON,00,00\r", .loaded = 0},
		{.channel = 1, .name = "NEWFILE", .message = "26, WRITE PROTECT ON,00,00\r", .loaded = 0},
		{.channel = 2, .name = "GAME,P,A", .message = "26, WRITE PROTECT ON,00,00\r", .loaded = 0},
		{.channel = 2, .name = "G*,S,W", .message = "33, SYNTAX ERROR,00,00\r", .loaded = 0},
		{.channel = 2, .name = "#", .message = "70, NO CHANNEL,00,00\r", .loaded = 0},
		{.channel = 2, .name = "NOPE", .message = "62, FILE NOT FOUND,00,00\r", .loaded = 0},
		{.channel = 0, .name = "0:", .message = "62, FILE NOT FOUND,00,00\r", .loaded = 0},
		{.channel = 2, .name = "GAME,L,\x10", .message = "03, UNIMPLEMENTED,00,00\r", .loaded = 0},
		{.channel = 0, .name = "G*", .message = "00, OK,00,00\r", .loaded = 7},
		{.channel = 0, .name = "PR?G", .message = "00, OK,00,00\r", .loaded = 12},
		{.channel = 0, .name = "0:PROG", .message = "00, OK,00,00\r", .loaded = 12},
		{.channel = 2, .name = "GAME,S", .message = "00, OK,00,00\r", .loaded = 7},
		{.channel = 3, .name = "*", .message = "00, OK,00,00\r", .loaded = 12},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// A refused OPEN still returns ST_OK on the bus; the reason can only be read from channel
		// 15.
		EXPECT_EQ(open_name(*d, c.channel, c.name), ST_OK);
		EXPECT_EQ(read_message(*d), c.message);
		ReadResult r = read_all(*d, c.channel);
		EXPECT_EQ(r.bytes.size(), c.loaded);
		// An open file ends with ST_EOF on its last byte, while a channel that was not opened
		// times out at the first read.
		EXPECT_EQ(r.last_status, c.loaded ? ST_EOF : ST_READ_TIMEOUT);
	}
}

TEST_F(ArchDriveTest, CommandChannel)
{
	auto d = mount(make_t64("T", {{"B", 0x0801, {1}}, {"PROG", 0x0801, {2, 3}}}));

	// Power-on message, then OK
	ReadResult r = read_all(*d, 15);
	EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "73, CBM DOS V2.6 1541,00,00\r");
	EXPECT_EQ(r.bytes.size(), 28u);
	EXPECT_EQ(r.last_status, ST_EOF);
	// Reading the message to its end has reset it, so the second read finds OK.
	EXPECT_EQ(read_message(*d), "00, OK,00,00\r");

	// The three renames show the order of the checks: first the new name must be free (63), then
	// the old one must exist (62), and only a rename that could work is refused by write
	// protection (26).
	struct {
		const char *cmd;
		const char *message;
	} cases[] = {
		{.cmd = "R:A=B", .message = "26, WRITE PROTECT ON,00,00\r"},
		{.cmd = "R:PROG=X", .message = "63, FILE EXISTS,00,00\r"},
		{.cmd = "R:X=Y", .message = "62, FILE NOT FOUND,00,00\r"},
		{.cmd = "S:PROG", .message = "03, UNIMPLEMENTED,00,00\r"},
		{.cmd = "V", .message = "00, OK,00,00\r"},
		{.cmd = "I\r", .message = "00, OK,00,00\r"},
		{.cmd = "UJ", .message = "73, CBM DOS V2.6 1541,00,00\r"},
		{.cmd = "N:DISK,ID", .message = "03, UNIMPLEMENTED,00,00\r"},
	};
	for (auto &c : cases) {
		send_command(*d, c.cmd);
		EXPECT_EQ(read_message(*d), c.message) << c.cmd;
		// The same command given as the name of an OPEN on channel 15 must have the same effect as
		// one written to it.
		open_name(*d, 15, c.cmd);
		EXPECT_EQ(read_message(*d), c.message) << "OPEN 15 " << c.cmd;
	}

	// Nothing can be written to a data channel
	open_name(*d, 2, "PROG");
	// The channel is open, but for reading, so a write to it is answered like one to a closed
	// channel.
	EXPECT_EQ(d->Write(2, 0, false), ST_TIMEOUT);
	EXPECT_EQ(read_message(*d), "61, FILE NOT OPEN,00,00\r");

	// Commands are capped at 59 bytes
	for (int i = 0; i < 59; i++)
		ASSERT_EQ(d->Write(15, 'V', false), ST_OK);
	// The 60th byte is refused although it is marked as the last one, and the V characters
	// collected so far are not run as a command: that would leave another message.
	EXPECT_EQ(d->Write(15, 'V', true), ST_TIMEOUT);
	EXPECT_EQ(read_message(*d), "32, SYNTAX ERROR,00,00\r");
	d->Close(15);

	// I, closing channel 15 and reset end every data channel
	const char *enders[] = {"I", "close15", "reset"};
	// Two channels are opened afresh in every round, so a way of ending them that reached only one
	// would be noticed.
	for (const char *e : enders) {
		open_name(*d, 0, "PROG");
		open_name(*d, 3, "B");
		if (strcmp(e, "I") == 0)
			send_command(*d, "I");
		else if (strcmp(e, "close15") == 0)
			d->Close(15);
		else
			d->Reset();
		uint8 byte;
		EXPECT_EQ(d->Read(0, byte), ST_READ_TIMEOUT) << e;
		EXPECT_EQ(d->Read(3, byte), ST_READ_TIMEOUT) << e;
	}
}

TEST_F(ArchDriveTest, MoreThan254FilesKeepsTheFirst254)
{
	std::vector<ArchFile> files;
	// The names run from F0 to F299, so F253 is the 254th file, the last one kept, and F254 the
	// first one dropped.
	for (int i = 0; i < 300; i++)
		files.push_back({"F" + std::to_string(i), 0x0801, {static_cast<uint8_t>(i)}});
	auto d = mount(make_t64("MANY", files));
	ASSERT_TRUE(d->Ready);
	open_name(*d, 0, "$");
	EXPECT_EQ(read_all(*d, 0).bytes.size(), 64u + 32u * 254u);
	open_name(*d, 0, "F253");
	EXPECT_EQ(read_message(*d), "00, OK,00,00\r");
	open_name(*d, 0, "F254");
	EXPECT_EQ(read_message(*d), "62, FILE NOT FOUND,00,00\r");
}

namespace {

// Wraps a hand-written directory in an otherwise sound LYNX file. The text starts at 96, behind
// the header, and zeros fill up the first block, so it must not exceed 254 - 96 = 158 bytes or
// resize would cut it. The file data follows at 254: 600 bytes with load address 0x0801.
Bytes lynx_with_directory(const std::string &dir_text)
{
	Bytes b(96, 0x20);
	memcpy(b.data() + 56, "USE LYNX", 8);
	b.insert(b.end(), dir_text.begin(), dir_text.end());
	b.resize(254, 0);
	Bytes data = program_bytes(600, 5);
	data[0] = 0x01;
	data[1] = 0x08;
	b.insert(b.end(), data.begin(), data.end());
	return b;
}

// The name is padded to 16 characters with $A0. Two blocks with 40 for the last one mean 254 + 39
// = 293 bytes, well inside the 600 bytes of data.
const std::string lynx_entry = "GOOD\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\r 2 \rP\r 40 \r";

struct DamagedCase {
	const char *what;
	Bytes archive;
	// Whether the drive mounts the archive at all. A T64 with no usable entry is refused, while a
	// LYNX with a readable header but no usable entry is mounted and empty.
	bool ready;
	const char *loadable;	// name that still loads, or null
};

std::vector<DamagedCase> damaged_cases()
{
	ArchFile f{"GOOD", 0x0801, program_bytes(20, 7)};
	Bytes t64 = make_t64("T", {f});
	std::vector<DamagedCase> cases;

	// The T64 header has 64 bytes, so 40 bytes cut it short and 64 bytes leave no slot behind it.
	cases.push_back({.what = "T64 header cut short", .archive = Bytes(t64.begin(), t64.begin() + 40),
	                 .ready = false, .loadable = nullptr});
	cases.push_back({.what = "T64 without slots", .archive = Bytes(t64.begin(), t64.begin() + 64),
	                 .ready = false, .loadable = nullptr});
	Bytes b = t64;
	// Ten of the file's 20 data bytes remain. It is the only entry, so the whole archive is
	// refused.
	b.resize(64 + 32 + 10);
	cases.push_back({.what = "T64 data cut short", .archive = b, .ready = false, .loadable = nullptr});
	b = t64;
	// Bytes 8-11 of a slot hold the data offset. This one is positive as a signed 32-bit number,
	// but adding the length of 20 gives 0x80000004, so a signed sum would overflow.
	put32(b, 64 + 8, 0x7ffffff0);
	cases.push_back({.what = "T64 offset past the end", .archive = b, .ready = false, .loadable = nullptr});
	b = t64;
	// Negative when taken as signed. In unsigned 32-bit arithmetic, adding 20 wraps round to 4,
	// which would look like a place inside the file.
	put32(b, 64 + 8, 0xfffffff0);
	cases.push_back({.what = "T64 offset with the top bit set", .archive = b, .ready = false, .loadable = nullptr});
	b = t64;
	// The end address lies below the start at 0x0801, which would make the length negative.
	put16(b, 64 + 4, 0x0700);
	cases.push_back({.what = "T64 end before start", .archive = b, .ready = false, .loadable = nullptr});
	b = t64;
	// 65535 slots would need about 2 MB. The one slot that exists must survive, and the file data
	// behind it must not turn into entries.
	put16(b, 34, 0xffff);
	cases.push_back({.what = "T64 with more slots than the file holds", .archive = b,
	                 .ready = true, .loadable = "GOOD"});
	b = make_t64("T", {f, {"BAD", 0x0801, {1, 2}}});
	// The second slot starts at 96. Its offset of 1 MB is past the end, and only this entry may be
	// lost.
	put32(b, 64 + 32 + 8, 0x00100000);
	cases.push_back({.what = "T64 with one bad entry", .archive = b, .ready = true, .loadable = "GOOD"});

	Bytes lynx = make_lynx({f});
	// The signature covers bytes 56 to 63, so 60 bytes hold just half of it. With 100 bytes it is
	// complete, but only four bytes of the directory's first line follow.
	cases.push_back({.what = "LYNX shorter than its signature", .archive = Bytes(lynx.begin(), lynx.begin() + 60),
	                 .ready = false, .loadable = nullptr});
	cases.push_back({.what = "LYNX ends before the first line end", .archive = Bytes(lynx.begin(), lynx.begin() + 100),
	                 .ready = false, .loadable = nullptr});
	cases.push_back({.what = "LYNX without a file count", .archive = lynx_with_directory(" 1  *LYNX\r"),
	                 .ready = false, .loadable = nullptr});
	// The control case: it shows that the builder and lynx_entry are sound, so the cases below
	// fail only by the one field they change.
	cases.push_back({.what = "LYNX sane", .archive = lynx_with_directory(" 1  *LYNX\r 1 \r" + lynx_entry),
	                 .ready = true, .loadable = "GOOD"});
	cases.push_back({.what = "LYNX negative directory size",
	                 .archive = lynx_with_directory(" -5  *LYNX\r 1 \r" + lynx_entry),
	                 .ready = true, .loadable = nullptr});
	// Too large even for 64 bits, so the number cannot be converted exactly.
	cases.push_back({.what = "LYNX huge directory size",
	                 .archive = lynx_with_directory(" 99999999999999999999999  *LYNX\r 1 \r" + lynx_entry),
	                 .ready = true, .loadable = nullptr});
	cases.push_back({.what = "LYNX negative file count",
	                 .archive = lynx_with_directory(" 1  *LYNX\r -3 \r" + lynx_entry),
	                 .ready = true, .loadable = nullptr});
	// 2147483648 is one more than a signed 32-bit number can hold. The directory ends after one
	// entry, which must still be usable.
	cases.push_back({.what = "LYNX huge file count",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 2147483648 \r" + lynx_entry),
	                 .ready = true, .loadable = "GOOD"});
	cases.push_back({.what = "LYNX negative block count",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 1 \rGOOD\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\r -2 \rP\r 40 \r"),
	                 .ready = true, .loadable = nullptr});
	cases.push_back({.what = "LYNX huge block count",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 1 \rGOOD\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\r 99999999999 \rP\r 40 \r"),
	                 .ready = true, .loadable = nullptr});
	cases.push_back({.what = "LYNX last block size out of range",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 1 \rGOOD\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\r 2 \rP\r 999 \r"),
	                 .ready = true, .loadable = nullptr});
	// Nine blocks with 40 for the last one would need 8 * 254 + 39 = 2071 bytes, but only 600
	// follow the directory.
	cases.push_back({.what = "LYNX entry past the end",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 1 \rGOOD\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\r 9 \rP\r 40 \r"),
	                 .ready = true, .loadable = nullptr});
	cases.push_back({.what = "LYNX directory cut inside an entry",
	                 .archive = lynx_with_directory(" 1  *LYNX\r 1 \rGOO"),
	                 .ready = true, .loadable = nullptr});

	Bytes p00 = make_p00("GOOD", with_load_address(f));
	cases.push_back({.what = "P00 header only", .archive = Bytes(p00.begin(), p00.begin() + 26),
	                 .ready = false, .loadable = nullptr});
	cases.push_back({.what = "P00 header cut short", .archive = Bytes(p00.begin(), p00.begin() + 10),
	                 .ready = false, .loadable = nullptr});
	// One byte behind the 26-byte header is enough to be mounted and loaded, although it is only
	// half a load address.
	cases.push_back({.what = "P00 with one data byte", .archive = Bytes(p00.begin(), p00.begin() + 27),
	                 .ready = true, .loadable = "GOOD"});
	return cases;
}

}  // namespace

TEST_F(ArchDriveTest, DamagedArchivesAreRefusedOrLoseOnlyTheirBadEntries)
{
	for (const DamagedCase &c : damaged_cases()) {
		SCOPED_TRACE(c.what);
		auto d = mount(c.archive);
		EXPECT_EQ(d->Ready, c.ready);

		open_name(*d, 0, "$");
		ReadResult listing = read_all(*d, 0);
		// Opened after the listing has been read, so the message below belongs to GOOD and not to
		// the listing.
		open_name(*d, 0, "GOOD");
		std::string msg = read_message(*d);
		ReadResult r = read_all(*d, 0);
		if (!c.ready) {
			EXPECT_EQ(msg, "74, DRIVE NOT READY,00,00\r");
			EXPECT_EQ(r.last_status, ST_READ_TIMEOUT);
		} else if (c.loadable == nullptr) {
			EXPECT_EQ(msg, "62, FILE NOT FOUND,00,00\r");
			// Just the title and the blocks free line: a damaged entry must not be listed either.
			// With one good file the listing has 96 bytes.
			EXPECT_EQ(listing.bytes.size(), 64u);
		} else {
			EXPECT_EQ(msg, "00, OK,00,00\r");
			EXPECT_EQ(r.last_status, ST_EOF);
			EXPECT_EQ(listing.bytes.size(), 96u);
		}
	}
}

TEST_F(ArchDriveTest, RecognisesArchiveHeaders)
{
	uint8 header[64] = {};
	EXPECT_FALSE(IsArchFile("x", header, 64));
	memcpy(header, "C64S tape file", 14);
	EXPECT_TRUE(IsArchFile("x", header, 64));
	memset(header, 0, 64);
	memcpy(header, "C64File", 7);
	EXPECT_TRUE(IsArchFile("x", header, 64));
	memset(header, 0, 64);
	memcpy(header + 56, "USE LYNX", 8);
	EXPECT_TRUE(IsArchFile("x", header, 64));

	dir.write("t.t64", make_t64("T", {{"A", 0x0801, {1}}, {"B", 0x0801, {2}}}));
	// ReadArchDirectory puts entries allocated with new into the slots and leaves the rest null.
	// The caller owns them, and the delete loop below may run over the null ones.
	c64_dir_entry *entries[ARCH_DIR_SLOTS] = {};
	ASSERT_TRUE(ReadArchDirectory(dir.card_path("t.t64").c_str(), entries));
	ASSERT_NE(entries[1], nullptr);
	EXPECT_STREQ(reinterpret_cast<char *>(entries[1]->name), "B");
	EXPECT_EQ(entries[1]->type, FTYPE_PRG);
	// The size counts the data without the load address.
	EXPECT_EQ(entries[1]->size, 1u);
	EXPECT_EQ(entries[2], nullptr);
	for (c64_dir_entry *e : entries)
		delete e;
	EXPECT_FALSE(ReadArchDirectory(dir.card_path("missing").c_str(), entries));
}
