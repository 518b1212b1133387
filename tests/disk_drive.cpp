// The image drive's channels: listing, files, "@" replace, append, direct buffers, failures.
#include "disk_util.h"

#include <sys/stat.h>

namespace {

// Runs a drive on a scratch image through OPEN, read, write and CLOSE on its channels, and
// compares what comes back with the bytes stored in the image. Save and Load do whole transfers,
// and Status then fetches the pending message; reading it clears it, so later checks start from
// OK. Where a test needs a disk the drive would not write itself, it unmounts, builds entries,
// links or error bytes in the image, and mounts it again. Because an empty disk fills from 17/0 in
// a fixed order, tests can name the sectors they expect.
Bytes pattern(size_t n, uint8 seed = 0)
{
	Bytes b(n);
	// i / 251 shifts the values so that bytes 256 apart differ, and a swapped or repeated stretch
	// of data shows up in a comparison.
	for (size_t i = 0; i < n; i++)
		b[i] = uint8(i * 7 + seed + i / 251);
	return b;
}

// Directory entry (32 bytes, from the link bytes) as stored in a directory sector
Bytes entry_bytes(uint8 type, const std::string &name, int track, int sector, int blocks)
{
	// Bytes 0 and 1 stay 0 because in a sector's first entry they are the link to the next
	// directory sector; put_entry leaves them out. The name is cut or padded with 0xa0 to 16
	// bytes, and 1000 blocks are stored as 0xe8, 0x03.
	Bytes e(32, 0);
	e[2] = type;
	e[3] = track;
	e[4] = sector;
	for (int i = 0; i < 16; i++)
		e[5 + i] = i < int(name.size()) ? name[i] : 0xa0;
	e[30] = blocks & 0xff;
	e[31] = blocks >> 8;
	return e;
}

void put_entry(Bytes &dir, int index, const Bytes &e)
{
	std::copy(e.begin() + 2, e.end(), dir.begin() + index * 32 + 2);
}

// The chain of a file as track/sector pairs
std::vector<std::pair<int, int>> chain(const std::string &path, int track, int sector)
{
	std::vector<std::pair<int, int>> c;
	// Track 0 marks the last block. 800 is above the 683 blocks of a disk, so a loop in the links
	// still ends the walk.
	while (track != 0 && c.size() < 800) {
		c.push_back({track, sector});
		Bytes b = ReadBlock(path, track, sector);
		track = b[0];
		sector = b[1];
	}
	return c;
}

// Google Test names the suite after the fixture, so the alias only provides the name DiskDrive; it
// adds nothing to DiskTest.
typedef DiskTest DiskDrive;

TEST_F(DiskDrive, PowerOnMessageEndsWithItsCarriageReturn)
{
	EXPECT_TRUE(drive->Ready);
	std::string msg;
	uint8 b = 0, st;
	// The last byte comes with ST_EOF instead of ST_OK, so the loop leaves the carriage return in
	// b and out of msg.
	while ((st = drive->Read(15, b)) == ST_OK)
		msg += char(b);
	EXPECT_EQ(msg, "73, CBM DOS V2.6 1541,00,00");
	EXPECT_EQ(b, '\r');
	EXPECT_EQ(st, ST_EOF);
	EXPECT_EQ(Status(), "00, OK,00,00");
}

TEST_F(DiskDrive, ListingOfAnEmptyDisk)
{
	Bytes listing = Load("$");
	Bytes expected = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
	Bytes bam = ReadBlock(image, 18, 0);
	Bytes header = B("D64 FILE        \" ");
	header.insert(header.end(), {bam[0xa2], bam[0xa3], ' ', '2', 'A', 0x00});
	expected.insert(expected.end(), header.begin(), header.end());
	// The free count stands in the line number, 664 as 0x98, 0x02. Link, number, 25 characters and
	// three 0 bytes make up 32.
	expected.insert(expected.end(), {0x01, 0x01, 664 & 0xff, 664 >> 8});
	Bytes footer = B("BLOCKS FREE." + std::string(13, ' '));
	expected.insert(expected.end(), footer.begin(), footer.end());
	expected.insert(expected.end(), {0x00, 0x00, 0x00});
	EXPECT_EQ(listing.size(), 64u);
	EXPECT_EQ(listing, expected);
}

TEST_F(DiskDrive, ListingLines)
{
	// Each text is 27 characters. A block count with fewer digits gets more spaces in front to
	// keep names aligned, 3 for 5 and 1 for 123, and 1000 still gets one. * marks a file without
	// the closed bit 0x80, < the lock bit 0x40; type 7 has no name and gives RG?.
	struct Case {
		uint8 type;
		const char *name;
		int blocks;
		const char *text;    // the line behind link and line number, without its 0 byte
	} cases[] = {
		{.type = 0x82, .name = "PROG", .blocks = 5, .text = "   \"PROG\"             PRG  "},
		{.type = 0x82, .name = "GAME", .blocks = 12, .text = "  \"GAME\"             PRG   "},
		{.type = 0x81, .name = "DATA", .blocks = 123, .text = " \"DATA\"             SEQ    "},
		{.type = 0x83, .name = "SIXTEEN CHARS AB", .blocks = 1, .text = "   \"SIXTEEN CHARS AB\" USR  "},
		{.type = 0x01, .name = "OPEN", .blocks = 0, .text = "   \"OPEN\"            *SEQ  "},
		{.type = 0xc2, .name = "LOCKED", .blocks = 2, .text = "   \"LOCKED\"           PRG< "},
		{.type = 0x80, .name = "DELETED", .blocks = 0, .text = "   \"DELETED\"          DEL  "},
		{.type = 0x84, .name = "RECORDS", .blocks = 9, .text = "   \"RECORDS\"          REL  "},
		{.type = 0x87, .name = "ODD", .blocks = 1, .text = "   \"ODD\"              RG?  "},
		{.type = 0x82, .name = "BIG", .blocks = 1000, .text = " \"BIG\"              PRG    "},
	};
	const int n = sizeof(cases) / sizeof(cases[0]);

	Unmount();
	// Eight entries fill 18/1, so the last two go to 18/4, linked from it. Link track 0 ends the
	// chain there, and the zeroed slots must not be listed.
	Bytes dir1 = ReadBlock(image, 18, 1), dir4(256, 0);
	dir1[0] = 18;
	dir1[1] = 4;
	dir4[1] = 0xff;
	for (int i = 0; i < n; i++)
		put_entry(i < 8 ? dir1 : dir4, i % 8, entry_bytes(cases[i].type, cases[i].name, 0, 0, cases[i].blocks));
	WriteBlock(image, 18, 1, dir1);
	WriteBlock(image, 18, 4, dir4);
	Mount(image);

	Bytes listing = Load("$");
	// Stops the test here on a wrong size, since the loop cuts lines at fixed offsets. Ten
	// entries, header and free line give 384 bytes.
	ASSERT_EQ(listing.size(), size_t(32 * (n + 2)));
	for (int i = 0; i < n; i++) {
		SCOPED_TRACE(cases[i].name);
		Bytes line(listing.begin() + 32 * (i + 1), listing.begin() + 32 * (i + 2));
		EXPECT_EQ(line[0], 0x01);
		EXPECT_EQ(line[1], 0x01);
		EXPECT_EQ(line[2] | (line[3] << 8), cases[i].blocks);
		EXPECT_EQ(S(Bytes(line.begin() + 4, line.end() - 1)), cases[i].text);
		EXPECT_EQ(line[31], 0);
	}

	// A pattern lists the matching names only; "$0" lists all
	Bytes some = Load("$0:?A*");
	ASSERT_EQ(some.size(), 32u * 4);
	EXPECT_EQ(S(Bytes(some.begin() + 32 + 4, some.begin() + 32 + 12)), "  \"GAME\"");
	EXPECT_EQ(S(Bytes(some.begin() + 64 + 4, some.begin() + 64 + 12)), " \"DATA\" ");
	EXPECT_EQ(Load("$0").size(), listing.size());

	// "=T" behind the pattern lists only the files of type T (D, S, P, U or R), as the 1541 DOS does
	struct Filter {
		const char *command;
		std::vector<std::string> names;
	} filters[] = {
		{.command = "$:*=P", .names = {"PROG", "GAME", "LOCKED", "BIG"}},
		{.command = "$0:*=S", .names = {"DATA", "OPEN"}},
		{.command = "$:*=U", .names = {"SIXTEEN CHARS AB"}},
		{.command = "$:*=R", .names = {"RECORDS"}},
		{.command = "$:*=D", .names = {"DELETED"}},
		{.command = "$:G*=P", .names = {"GAME"}},
		{.command = "$:?A*=S", .names = {"DATA"}},
		{.command = "$:=P", .names = {"PROG", "GAME", "LOCKED", "BIG"}},
		{.command = "$:*=X", .names = {}},
	};
	for (const Filter &f : filters) {
		SCOPED_TRACE(f.command);
		Bytes l = Load(f.command);
		std::vector<std::string> names;
		for (size_t at = 32; at + 64 <= l.size(); at += 32) {
			std::string line = S(Bytes(l.begin() + at + 4, l.begin() + at + 31));
			size_t q = line.find('"');
			names.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
		}
		EXPECT_EQ(names, f.names);
	}
}

TEST_F(DiskDrive, SavedFileTakesBlocksInInterleaveOrder)
{
	Bytes data = pattern(3 * 254 + 1);
	Save("PROG", data);
	EXPECT_EQ(Status(), "00, OK,00,00");

	Bytes dir1 = ReadBlock(image, 18, 1);
	Bytes e(dir1.begin(), dir1.begin() + 32);
	Bytes want = entry_bytes(0x82, "PROG", 17, 0, 4);
	// Takes over the sector's own link, which shares the space of entry 0 but is no part of it.
	want[0] = dir1[0];
	want[1] = dir1[1];
	EXPECT_EQ(e, want) << "entry 0 of 18/1, closed, 4 blocks";
	std::vector<std::pair<int, int>> c = chain(image, 17, 0);
	// Sectors step by 10. Behind 20 comes 30, past the track's 21 sectors: less 21 is 9, and one
	// less gives 8.
	std::vector<std::pair<int, int>> order = {{17, 0}, {17, 10}, {17, 20}, {17, 8}};
	EXPECT_EQ(c, order);
	EXPECT_EQ(ReadBlock(image, 17, 8)[1], 2) << "one byte in the last block";

	EXPECT_EQ(Load("PROG"), data);
	EXPECT_EQ(Load("PROG,P,R", 3), data);
	EXPECT_EQ(Load("0:P*"), data);
	EXPECT_EQ(Load("$").size(), 96u);
	EXPECT_EQ(Load("$")[32 + 32 + 2], (664 - 4) & 0xff);
}

TEST_F(DiskDrive, BlockBoundaries)
{
	// The last block's second byte is the position of its last used byte, and data start at 2: 253
	// bytes end at 254, 254 at 255, and 255 spill one byte into a second block that ends at 2.
	struct Case {
		size_t size;
		int blocks;
		int last_link;
	} cases[] = {
		{.size = 0, .blocks = 1, .last_link = 2},      // an empty file holds one carriage return
		{.size = 1, .blocks = 1, .last_link = 2},
		{.size = 253, .blocks = 1, .last_link = 254},
		{.size = 254, .blocks = 1, .last_link = 255},
		{.size = 255, .blocks = 2, .last_link = 2},
		{.size = 508, .blocks = 2, .last_link = 255},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size);
		Fresh();
		Bytes data = pattern(c.size);
		Save("F", data);
		uint8 st = 0;
		Bytes back = Load("F", 0, &st);
		EXPECT_EQ(back, c.size ? data : Bytes{0x0d});
		EXPECT_EQ(st, ST_EOF) << "the last byte comes with EOI";
		std::vector<std::pair<int, int>> ch = chain(image, 17, 0);
		ASSERT_EQ(int(ch.size()), c.blocks);
		EXPECT_EQ(ReadBlock(image, ch.back().first, ch.back().second)[1], c.last_link);
		EXPECT_EQ(ReadBlock(image, 18, 1)[30], c.blocks);
	}
}

TEST_F(DiskDrive, ReplaceWritesANewChainAndFreesTheOldOne)
{
	Save("OTHER", pattern(10));
	Save("NAME", pattern(600, 1));
	Save("NAME", pattern(10, 2));
	EXPECT_EQ(Status(), "63, FILE EXISTS,00,00");
	EXPECT_EQ(Load("NAME"), pattern(600, 1));

	Save("@0:NAME", pattern(300, 3));
	EXPECT_EQ(Status(), "00, OK,00,00");
	EXPECT_EQ(Load("NAME"), pattern(300, 3));

	Bytes dir1 = ReadBlock(image, 18, 1);
	EXPECT_EQ(S(Bytes(dir1.begin() + 32 + 5, dir1.begin() + 32 + 9)), "NAME") << "the entry keeps its place";
	EXPECT_EQ(dir1[32 + 2], 0x82);
	EXPECT_EQ(dir1[32 + 30], 2);
	// Bytes 28 and 29 of an entry hold the new chain's start while a replace is under way.
	EXPECT_EQ(dir1[32 + 28], 0) << "no replacement chain left";
	EXPECT_EQ(dir1[64 + 2], 0) << "no second entry";

	// OTHER 1 block and NAME 2 blocks remain allocated
	Bytes listing = Load("$");
	EXPECT_EQ(listing[listing.size() - 30] | (listing[listing.size() - 29] << 8), 664 - 3);
	Bytes bam = ReadBlock(image, 18, 0);
	EXPECT_EQ(bam[4 * 17], 21 - 3);
}

TEST_F(DiskDrive, AppendContinuesTheLastBlock)
{
	Bytes first = pattern(300), more = pattern(500, 9);
	Save("LOG,S,W", first, 2);
	// 300 bytes leave 46 in the second block. The append puts 208 there and the other 292 into two
	// more, 800 bytes in total.
	Save("LOG,S,A", more, 3);
	EXPECT_EQ(Status(), "00, OK,00,00");
	Bytes all = first;
	all.insert(all.end(), more.begin(), more.end());
	EXPECT_EQ(Load("LOG,S", 2), all);
	EXPECT_EQ(ReadBlock(image, 18, 1)[30], 4) << "800 bytes in 4 blocks";

	Save("NONE,S,A", more, 3);
	EXPECT_EQ(Status(), "62, FILE NOT FOUND,00,00");
}

TEST_F(DiskDrive, OpenFailures)
{
	Save("PROG", pattern(10));
	Save("TEXT,S,W", pattern(10), 2);

	// Channels 0 and 1 are LOAD and SAVE: LOAD without a type expects a program, and wildcards are
	// refused for writing. Buffers are numbered 0 to 3, so #4 and #11 cannot be had.
	struct Case {
		const char *name;
		int channel;
		const char *message;
	} cases[] = {
		{.name = "MISSING", .channel = 0, .message = "62, FILE NOT FOUND,00,00"},
		{.name = "TEXT", .channel = 0, .message = "64, FILE TYPE MISMATCH,00,00"},
		{.name = "PROG,S", .channel = 3, .message = "64, FILE TYPE MISMATCH,00,00"},
		{.name = "PROG", .channel = 1, .message = "63, FILE EXISTS,00,00"},
		{.name = "NE*", .channel = 1, .message = "33, SYNTAX ERROR,00,00"},
		{.name = "NE?,S,W", .channel = 4, .message = "33, SYNTAX ERROR,00,00"},
		{.name = "RECS,L,\x40", .channel = 5, .message = "03, UNIMPLEMENTED,00,00"},
		{.name = "#4", .channel = 2, .message = "70, NO CHANNEL,00,00"},
		{.name = "#11", .channel = 2, .message = "70, NO CHANNEL,00,00"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes n = B(c.name);
		drive->Open(c.channel, n.data(), int(n.size()));
		uint8 b = 0x55;
		// Reading a channel never opened sets message 61, as further below; after a failed OPEN it
		// must not replace the reason for the failure.
		EXPECT_EQ(drive->Read(c.channel, b), ST_READ_TIMEOUT) << "the channel stays free";
		EXPECT_EQ(Status(), c.message) << "the message stays pending";
	}

	// An unclosed file cannot be read
	Bytes n = B("OPEN,S,W");
	drive->Open(2, n.data(), int(n.size()));
	drive->Write(2, 'A', false);
	EXPECT_EQ(Load("OPEN,S", 3), Bytes());
	EXPECT_EQ(Status(), "60, WRITE FILE OPEN,00,00");
	drive->Close(2);
	EXPECT_EQ(Load("OPEN,S", 3), B("A"));

	// Reading and writing a channel never opened
	uint8 b;
	EXPECT_EQ(drive->Read(7, b), ST_READ_TIMEOUT);
	EXPECT_EQ(Status(), "61, FILE NOT OPEN,00,00");
	EXPECT_EQ(drive->Write(7, 0, false), ST_TIMEOUT);
	EXPECT_EQ(Status(), "61, FILE NOT OPEN,00,00");
}

// A new OPEN on a channel still in use replaces what it held: a file whose first read failed, a
// file read halfway, a listing, a buffer, and a file being written, which is completed first
TEST_F(DiskDrive, OpenReplacesWhatTheChannelStillHolds)
{
	Save("BAD", pattern(300, 1));
	Save("GOOD", pattern(600, 2));
	Unmount();
	Bytes file = ReadFile(image);
	// Appends one error byte per sector, 0x01 for good. Track 17 starts behind 16 tracks of 21
	// sectors, so accum_num_sectors[17] is 336.
	file.resize(D64_SIZE_35_ERR, 0x01);
	file[D64_SIZE_35 + accum_num_sectors[17] + 0] = 0x05;	// the first block of BAD
	WriteFile(image, file);
	Mount(image);

	const struct {
		const char *first;
		int channel;
		size_t first_reads;
	} cases[] = {
		{.first = "BAD", .channel = 0, .first_reads = 1},
		{.first = "GOOD", .channel = 0, .first_reads = 10},
		{.first = "$", .channel = 0, .first_reads = 10},
		{.first = "$", .channel = 2, .first_reads = 10},
		{.first = "#", .channel = 2, .first_reads = 1},
		{.first = "NEW,S,W", .channel = 2, .first_reads = 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.first << " on channel " << c.channel);
		Bytes n = B(c.first);
		drive->Open(c.channel, n.data(), int(n.size()));
		// Only the count of reads matters: one that fails, ten that stop within the data, or none
		// for the file being written.
		ReadChannel(c.channel, c.first_reads);
		Bytes good = B("GOOD");
		drive->Open(c.channel, good.data(), int(good.size()));
		EXPECT_EQ(Status(), "00, OK,00,00");
		uint8 st = 0;
		EXPECT_EQ(ReadChannel(c.channel, 1000, &st), pattern(600, 2));
		EXPECT_EQ(st, ST_EOF);
		drive->Close(c.channel);
	}
	EXPECT_EQ(Load("NEW,S", 3), B("\r")) << "the written file was completed and closed";
}

TEST_F(DiskDrive, DirectBuffersAndRawDirectory)
{
	// "#" takes the highest free buffer and first delivers its number
	const struct {
		int channel;
		const char *name;
		char buffer;	// the number the channel delivers
	} opens[] = {
		{.channel = 2, .name = "#", .buffer = '3'},
		{.channel = 3, .name = "#", .buffer = '2'},
		{.channel = 4, .name = "#0", .buffer = '0'},
		{.channel = 5, .name = "#", .buffer = '1'},
	};
	// Of the four buffers, 3 and 2 go first; #0 claims 0 by number, so the next # gets 1 and a
	// fifth OPEN finds none.
	for (const auto &o : opens) {
		SCOPED_TRACE(o.channel);
		Bytes n = B(o.name);
		drive->Open(o.channel, n.data(), int(n.size()));
		uint8 b = 0;
		EXPECT_EQ(drive->Read(o.channel, b), ST_EOF);
		EXPECT_EQ(b, o.buffer);
	}
	Bytes n = B("#");
	drive->Open(6, n.data(), 1);
	EXPECT_EQ(Status(), "70, NO CHANNEL,00,00");
	for (int i = 0; i < 4; i++)
		drive->Close(2 + i);

	// "$" on another channel than 0 reads the BAM and directory sectors as a file
	Save("PROG", pattern(10));
	Bytes raw = Load("$", 2);
	Bytes bam = ReadBlock(image, 18, 0), dir1 = ReadBlock(image, 18, 1);
	// The sectors are read like file blocks: the two link bytes are left out, and 254 from each of
	// the two make 508.
	Bytes expected(bam.begin() + 2, bam.end());
	expected.insert(expected.end(), dir1.begin() + 2, dir1.end());
	EXPECT_EQ(raw, expected);
}

TEST_F(DiskDrive, WrittenDataReachTheHostFileAtClose)
{
	Save("PROG", pattern(1000));
	Bytes bam = ReadBlock(image, 18, 0);
	EXPECT_EQ(bam[4 * 17], 21 - 4) << "the BAM is written back when a file is closed";
	EXPECT_EQ(ReadBlock(image, 18, 1)[2], 0x82);

	// A file still open when the drive goes away is completed
	Bytes n = B("LATE,S,W");
	drive->Open(2, n.data(), int(n.size()));
	for (uint8 b : pattern(400))
		drive->Write(2, b, false);
	// No Close came before, so the drive must finish LATE itself. PROG's 4 blocks and LATE's 2
	// leave 15 free on track 17.
	Unmount();
	Mount(image);
	EXPECT_EQ(Load("LATE,S", 2), pattern(400));
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 17], 21 - 6);
}

// Runs in a child process without the rights that would let it write a read-only file
int write_protected_checks(const std::string &image)
{
	// The superuser could write the file despite its mode. The group goes first, because after
	// setuid the process may no longer change it. Each failing step returns its own number, which
	// becomes the exit code.
	if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
		return 10;
	if (access(ScratchDir::HostPath(image).c_str(), W_OK) == 0)
		return 11;
	DriveClient t;
	t.drive = new ImageDrive(nullptr, image.c_str());
	if (!t.drive->Ready)
		return 12;
	if (t.Load("PROG") != pattern(10))
		return 13;
	t.Save("NEW", pattern(10));
	if (t.Status() != "26, WRITE PROTECT ON,00,00")
		return 14;
	t.Save("PROG,P,A", pattern(10), 2);
	if (t.Status() != "26, WRITE PROTECT ON,00,00")
		return 15;
	// B-W fails on write protection although channel 2 is not open, so protection is tested before
	// the channel.
	const char *cmds[] = {"N:X", "N:X,YZ", "S:PROG", "R:A=PROG", "B-W 2 0 1 0"};
	for (const char *c : cmds)
		if (t.Cmd(c) != "26, WRITE PROTECT ON,00,00")
			return 16;
	if (t.Load("PROG") != pattern(10))
		return 17;
	delete t.drive;
	t.drive = nullptr;
	return 0;
}

TEST_F(DiskDrive, WriteProtectedImage)
{
	Save("PROG", pattern(10));
	Unmount();
	ASSERT_EQ(chmod(ScratchDir::HostPath(image).c_str(), 0444), 0);
	ASSERT_EQ(chmod(ScratchDir::HostPath(dir.Path("")).c_str(), 0755), 0);
	Bytes before = ReadFile(image);
	// The child process takes the change of user id with it, so the tests after this one keep
	// their rights.
	EXPECT_EXIT(exit(write_protected_checks(image)), testing::ExitedWithCode(0), "");
	EXPECT_EQ(ReadFile(image), before);
}

TEST_F(DiskDrive, ErrorBytesOfTheImage)
{
	Save("PROG", pattern(600));
	Unmount();
	Bytes file = ReadFile(image);
	file.resize(D64_SIZE_35_ERR, 0x01);
	// Index 336 + 10 is block 17/10, the second of PROG.
	file[D64_SIZE_35 + accum_num_sectors[17] + 10] = 0x05;
	WriteFile(image, file);
	Mount(image);
	ASSERT_TRUE(drive->Ready);

	uint8 st = 0;
	Bytes back = Load("PROG", 0, &st);
	EXPECT_EQ(back, pattern(254)) << "the first block, its last byte with EOI, then the error";
	EXPECT_EQ(st, ST_EOF);
	EXPECT_EQ(Status(), "23, READ ERROR,17,10");
}

// The processor-level drive writes an image back through ".NAME.part" beside it; one left by a
// cut goes when the image is mounted again, by either drive
TEST_F(DiskDrive, LeftoverOfAnImageWriteBackGoesAtTheNextMount)
{
	Unmount();
	// The name is a dot, the image's file name and .part, so only the leftover of test.d64
	// matches.
	const std::string temp = dir.Path(".test.d64.part");
	WriteFile(temp, Bytes(1000, 0x01));
	WriteFile(dir.Path(".other.d64.part"), Bytes(10, 0x01));
	Mount(image);
	EXPECT_TRUE(drive->Ready);
	FILE *left = OpenHostFile(temp, "rb");
	EXPECT_EQ(left, nullptr);
	if (left)
		fclose(left);
	FILE *other = OpenHostFile(dir.Path(".other.d64.part"), "rb");
	EXPECT_NE(other, nullptr) << "the leftover of another image stays";
	if (other)
		fclose(other);
}

TEST_F(DiskDrive, X64Image)
{
	Unmount();
	Bytes file = ReadFile(image);
	Bytes header(64, 0);
	const uint8 sig[] = {0x43, 0x15, 0x41, 0x64, 0x01, 0x02};
	std::copy(sig, sig + 6, header.begin());
	header[7] = 35;
	// Sectors now lie 64 bytes further on, which is why ReadBlock gets 64 below.
	file.insert(file.begin(), header.begin(), header.end());
	std::string x64 = dir.Path("test.x64");
	WriteFile(x64, file);
	Mount(x64);
	ASSERT_TRUE(drive->Ready);

	EXPECT_EQ(Load("$").size(), 64u);
	Save("PROG", pattern(700));
	EXPECT_EQ(Load("PROG"), pattern(700));
	Bytes b = ReadBlock(x64, 17, 0, 64);
	EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 12), Bytes(pattern(10)));
	EXPECT_EQ(ReadBlock(x64, 18, 1, 64)[2], 0x82);
	EXPECT_EQ(ReadFile(x64).size(), size_t(64 + D64_SIZE_35));
}

TEST_F(DiskDrive, UnusableImagesLeaveTheDriveNotReady)
{
	struct Case {
		const char *what;
		Bytes file;
	} cases[] = {
		{.what = "truncated D64", .file = Bytes(D64_SIZE_35 - 256, 0)},
		{.what = "empty", .file = Bytes()},
		{.what = "X64 header only", .file = Bytes({0x43, 0x15, 0x41, 0x64, 0x01, 0x02, 0, 35})},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = dir.Path("bad");
		WriteFile(path, c.file);
		Mount(path);
		EXPECT_FALSE(drive->Ready);
		EXPECT_EQ(Load("$").size(), 64u) << "no image: header and free line only";
	}
	Mount(dir.Path("does-not-exist"));
	EXPECT_FALSE(drive->Ready);
}

// A LOAD of a chain that comes back to a block ends there instead of filling all memory: the
// last byte before the loop comes with EOI
TEST_F(DiskDrive, ReadingEndsWhereAChainLoops)
{
	Save("LOOP", pattern(600));
	Unmount();
	Bytes last = ReadBlock(image, 17, 20);
	// The link now names a track, so the last block no longer ends the file and counts as full:
	// its 92 bytes become 254, and 762 arrive in total.
	last[0] = 17;
	last[1] = 0;
	WriteBlock(image, 17, 20, last);
	Mount(image);
	uint8 st = 0;
	Bytes n = B("LOOP");
	// Opened by hand instead of through Load, so that one more read can follow the end before
	// Close. The limit of 5000 stops the test itself if the loop is not noticed.
	drive->Open(0, n.data(), 4);
	Bytes data = ReadChannel(0, 5000, &st);
	EXPECT_EQ(data.size(), 3u * 254);
	EXPECT_EQ(st, ST_EOF);
	EXPECT_EQ(drive->Read(0, data[0]), ST_READ_TIMEOUT) << "and nothing follows";
	drive->Close(0);
	EXPECT_EQ(Status(), "66, ILLEGAL TRACK OR SECTOR,17,00");
}

}  // namespace

namespace {

TEST_F(DiskDrive, ImageDirectoryRecords)
{
	Bytes prog = {0x01, 0x08, 0x0b, 0x08};
	Bytes big = pattern(600);
	big[0] = 0x00;
	big[1] = 0xc0;
	Save("HELLO", prog);
	Save("DATA,S,W", big, 2);
	Save("GONE", prog);
	// Frees entry 2, which OPEN then takes, so its type byte is at 2 * 32 + 2.
	EXPECT_EQ(Cmd("S:GONE"), "01, FILES SCRATCHED,01,00");
	Bytes n = B("OPEN,U,W");
	drive->Open(3, n.data(), int(n.size()));
	drive->Write(3, 'X', false);
	drive->Write(3, 'Y', false);
	Unmount();    // completes OPEN; it is marked unclosed below
	Bytes d = ReadBlock(image, 18, 1);
	d[32 + 2] |= 0x40;    // DATA locked
	d[2 * 32 + 2] = 0x07; // OPEN (in the entry GONE left) unclosed, of an unknown type
	WriteBlock(image, 18, 1, d);

	std::vector<c64_dir_entry> v;
	ASSERT_TRUE(ReadImageDirectory(image.c_str(), v));
	ASSERT_EQ(v.size(), 3u);
	// size is the block count times 254, not the exact length: HELLO's 4 bytes give 254, DATA's
	// 600 give 762. sa_lo and sa_hi are the file's first two bytes, a load address for HELLO but
	// plain data for OPEN.
	struct Want {
		const char *name;
		int type;
		bool is_open, is_protected;
		size_t size;
		uint8 sa_lo, sa_hi;
	} want[] = {
		{.name = "HELLO", .type = FTYPE_PRG, .is_open = false, .is_protected = false, .size = 254, .sa_lo = 0x01, .sa_hi = 0x08},
		{.name = "DATA", .type = FTYPE_SEQ, .is_open = false, .is_protected = true, .size = 3 * 254, .sa_lo = 0x00, .sa_hi = 0xc0},
		{.name = "OPEN", .type = FTYPE_UNKNOWN, .is_open = true, .is_protected = false, .size = 254, .sa_lo = 'X', .sa_hi = 'Y'},
	};
	for (size_t i = 0; i < 3; i++) {
		SCOPED_TRACE(want[i].name);
		EXPECT_STREQ(reinterpret_cast<const char *>(v[i].name), want[i].name);
		EXPECT_EQ(v[i].type, want[i].type);
		EXPECT_EQ(v[i].is_open, want[i].is_open);
		EXPECT_EQ(v[i].is_protected, want[i].is_protected);
		EXPECT_EQ(v[i].size, want[i].size);
		EXPECT_EQ(v[i].offset, 0);
		EXPECT_EQ(v[i].sa_lo, want[i].sa_lo);
		EXPECT_EQ(v[i].sa_hi, want[i].sa_hi);
	}

	std::vector<c64_dir_entry> none;
	// 1000 bytes are too few for an image. Failing, on this or a missing file, must leave the list
	// empty.
	WriteFile(dir.Path("bad.d64"), Bytes(1000, 0));
	EXPECT_FALSE(ReadImageDirectory(dir.Path("bad.d64").c_str(), none));
	EXPECT_FALSE(ReadImageDirectory(dir.Path("missing.d64").c_str(), none));
	EXPECT_TRUE(none.empty());
}

}  // namespace
