// DOS commands of the image drive: N, S, R, C, V, I, block and memory commands, broken chains.
#include "disk_util.h"

#include "BuiltinROMs.h"

namespace {

// Sends DOS commands to a drive with an image mounted and checks them by the status message, by
// what a listing or LOAD shows, and by the raw sectors of the image. Cmd goes through the drive,
// while ReadBlock looks at the image, so changes the drive has not stored show up. Special disks
// are made by unmounting, patching a sector and mounting again. Commands within a test build on
// each other's effects, so their order matters. The 664 free blocks of an empty disk are the 683
// sectors of 35 tracks less the 19 of track 18.
Bytes pattern(size_t n, uint8 seed = 0)
{
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = uint8(i * 13 + seed);
	return b;
}

class DiskCmd : public DiskTest {
protected:
	// Free blocks as the listing reports them
	int blocks_free()
	{
		// The last 32 bytes are the free line: two link bytes, the count in the line number, low
		// byte first, then text. An empty disk gives 0x98 and 0x02 here, 664.
		Bytes l = Load("$");
		return l[l.size() - 30] | (l[l.size() - 29] << 8);
	}

	// Names in the listing, in order
	std::vector<std::string> names()
	{
		std::vector<std::string> v;
		Bytes l = Load("$");
		// Starts behind the 32 bytes of load address and header, and stops before the last 32, the
		// free line. An empty disk's 64 bytes give no pass.
		for (size_t pos = 32; pos + 64 <= l.size(); pos += 32) {
			std::string line = S(Bytes(l.begin() + pos + 4, l.begin() + pos + 31));
			size_t q = line.find('"');
			v.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
		}
		return v;
	}

	// Changes the type byte of a directory entry in the image (the drive is remounted)
	void set_type_byte(int entry, uint8 type)
	{
		// Unmounting first lets the drive finish its writes, so the patch is not overwritten. The
		// entry must be 0 to 7, since only 18/1 is touched.
		Unmount();
		Bytes d = ReadBlock(image, 18, 1);
		d[entry * 32 + 2] = type;
		WriteBlock(image, 18, 1, d);
		Mount(image);
	}

	// Makes the last block of a file link back to its first block
	void make_loop(int first_track, int first_sector, int last_track, int last_sector)
	{
		Unmount();
		Bytes b = ReadBlock(image, last_track, last_sector);
		// Bytes 0 and 1 are the link to the next block. In a last block they hold 0 and the
		// position of its last byte, so this also turns a partly filled block into a full one.
		b[0] = first_track;
		b[1] = first_sector;
		WriteBlock(image, last_track, last_sector, b);
		Mount(image);
	}

	Bytes mem_read(uint16 adr, uint8 len)
	{
		Bytes cmd = B("M-R");
		// The address and length go as raw bytes, low byte first, not as digits. A length of 0
		// asks for 256 bytes, and the 1000 below is only an upper limit for the reply.
		cmd.insert(cmd.end(), {uint8(adr & 0xff), uint8(adr >> 8), len});
		drive->Open(15, cmd.data(), int(cmd.size()));
		return ReadChannel(15, 1000);
	}
};

TEST_F(DiskCmd, NewWithIdFormatsTheWholeDisk)
{
	Save("PROG", pattern(3000));
	EXPECT_EQ(Cmd("N:GAMES,AB"), "00, OK,00,00");
	Bytes bam = ReadBlock(image, 18, 0);
	EXPECT_EQ(S(Bytes(bam.begin() + 0x90, bam.begin() + 0x95)), "GAMES");
	EXPECT_EQ(bam[0x95], 0xa0);
	EXPECT_EQ(bam[0xa2], 'A');
	EXPECT_EQ(bam[0xa3], 'B');
	// Formatting leaves 0x4b followed by 255 bytes of 0x01 in a sector, so 17/0, where PROG began,
	// shows that more than the directory was cleared.
	Bytes fill(256, 0x01);
	fill[0] = 0x4b;
	EXPECT_EQ(ReadBlock(image, 17, 0), fill) << "file blocks are overwritten";
	EXPECT_EQ(names(), std::vector<std::string>());
	EXPECT_EQ(blocks_free(), 664);
	Bytes l = Load("$");
	EXPECT_EQ(S(Bytes(l.begin() + 8, l.begin() + 31)), "GAMES           \" AB 2A");
}

TEST_F(DiskCmd, NewWithoutIdClearsDirectoryAndBamOnly)
{
	Bytes bam = ReadBlock(image, 18, 0);
	Save("PROG", pattern(3000));
	Bytes block = ReadBlock(image, 17, 0);
	EXPECT_EQ(Cmd("N0:EMPTY"), "00, OK,00,00");
	Bytes after = ReadBlock(image, 18, 0);
	EXPECT_EQ(after[0xa2], bam[0xa2]);
	EXPECT_EQ(after[0xa3], bam[0xa3]);
	EXPECT_EQ(S(Bytes(after.begin() + 0x90, after.begin() + 0x95)), "EMPTY");
	EXPECT_EQ(ReadBlock(image, 17, 0), block) << "sectors stay";
	EXPECT_EQ(names(), std::vector<std::string>());
	EXPECT_EQ(blocks_free(), 664);
}

TEST_F(DiskCmd, NewIdForms)
{
	// A comma alone already counts as giving an ID: absent characters become spaces instead of
	// leaving the old ones. A trailing carriage return is not part of the ID.
	struct Case {
		Bytes cmd;
		uint8 id1, id2;
	} cases[] = {
		{.cmd = B("N:X,"), .id1 = ' ', .id2 = ' '},
		{.cmd = B("N:X,Q"), .id1 = 'Q', .id2 = ' '},
		{.cmd = B("N:X,QR\r"), .id1 = 'Q', .id2 = 'R'},
		{.cmd = B("N:A VERY LONG DISK NAME,12"), .id1 = '1', .id2 = '2'},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(S(c.cmd));
		EXPECT_EQ(Cmd(c.cmd), "00, OK,00,00");
		Bytes bam = ReadBlock(image, 18, 0);
		EXPECT_EQ(bam[0xa2], c.id1);
		EXPECT_EQ(bam[0xa3], c.id2);
		EXPECT_EQ(bam[0xa0], 0xa0) << "the disk name is cut to 16 bytes";
	}
}

TEST_F(DiskCmd, ScratchPatternsSpareLockedFiles)
{
	const char *files[] = {"APPLE", "AXE", "BALL", "CAT", "ARMOUR"};
	for (const char *f : files)
		Save(f, pattern(300));
	set_type_byte(4, 0xc2);    // ARMOUR locked
	int before = blocks_free();

	// Each command works on what the previous one left. The first number in the message counts
	// scratched files: A* also matches ARMOUR, but the lock keeps it, so APPLE, AXE and BALL make
	// 3. An empty pattern matches nothing.
	struct Case {
		const char *cmd;
		const char *message;
		std::vector<std::string> left;
	} cases[] = {
		{.cmd = "S:Q*", .message = "01, FILES SCRATCHED,00,00", .left = {"APPLE", "AXE", "BALL", "CAT", "ARMOUR"}},
		{.cmd = "S0:A*,B*", .message = "01, FILES SCRATCHED,03,00", .left = {"CAT", "ARMOUR"}},
		{.cmd = "S:C?T", .message = "01, FILES SCRATCHED,01,00", .left = {"ARMOUR"}},
		{.cmd = "S:", .message = "01, FILES SCRATCHED,00,00", .left = {"ARMOUR"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.cmd);
		EXPECT_EQ(Cmd(c.cmd), c.message);
		EXPECT_EQ(names(), c.left);
	}
	EXPECT_EQ(blocks_free(), before + 4 * 2);
}

TEST_F(DiskCmd, ScratchTakesUnclosedFiles)
{
	Save("OPEN", pattern(300));
	set_type_byte(0, 0x02);
	EXPECT_EQ(Cmd("S:OPEN"), "01, FILES SCRATCHED,01,00");
	EXPECT_EQ(blocks_free(), 664);
}

TEST_F(DiskCmd, Rename)
{
	Save("OLD", pattern(10));
	Save("NEW", pattern(20));
	EXPECT_EQ(Cmd("R:NEW=OLD"), "63, FILE EXISTS,00,00");
	EXPECT_EQ(Cmd("R:OTHER=MISSING"), "62, FILE NOT FOUND,00,00");
	EXPECT_EQ(names(), std::vector<std::string>({"OLD", "NEW"}));
	EXPECT_EQ(Cmd("R0:RENAMED=OLD"), "00, OK,00,00");
	EXPECT_EQ(names(), std::vector<std::string>({"RENAMED", "NEW"}));
	EXPECT_EQ(Load("RENAMED"), pattern(10));
}

TEST_F(DiskCmd, CopyJoinsSources)
{
	Save("PART1,S,W", pattern(400, 1), 2);
	Save("PART2", pattern(300, 2));
	EXPECT_EQ(Cmd("C:ALL=PART1,PART2"), "00, OK,00,00");
	Bytes all = pattern(400, 1);
	Bytes p2 = pattern(300, 2);
	all.insert(all.end(), p2.begin(), p2.end());
	EXPECT_EQ(Load("ALL,S", 2), all) << "type of the first source";
	// 400 + 300 bytes make 700 / 254, rounded up to 3 blocks. Joining the sources block by block
	// would take 4.
	EXPECT_EQ(ReadBlock(image, 18, 1)[2 * 32 + 30], 3);

	EXPECT_EQ(Cmd("C:ALL=PART2"), "63, FILE EXISTS,00,00");
	EXPECT_EQ(Cmd("C:ONE=MISSING"), "62, FILE NOT FOUND,00,00");
	EXPECT_EQ(names(), std::vector<std::string>({"PART1", "PART2", "ALL"}));
	// Unlike a missing first source, which leaves no entry, a later one is found missing only
	// after PART2 has been copied.
	EXPECT_EQ(Cmd("C:TWO=PART2,MISSING"), "62, FILE NOT FOUND,00,00");
	EXPECT_EQ(Load("TWO"), p2) << "the part copied so far is kept";
}

TEST_F(DiskCmd, ValidateDeletesUnclosedFilesAndRebuildsTheBam)
{
	Save("KEEP", pattern(600));
	Save("OPEN", pattern(600));
	set_type_byte(1, 0x02);
	// Allocates a block no file owns, which V must free again. 600 bytes take 3 blocks, so 664
	// falls by 3 + 3 + 1 to 657.
	EXPECT_EQ(Cmd("B-A 0 1 0"), "00, OK,00,00");
	EXPECT_EQ(blocks_free(), 664 - 3 - 3 - 1);
	EXPECT_EQ(Cmd("VALIDATE"), "00, OK,00,00");
	EXPECT_EQ(names(), std::vector<std::string>({"KEEP"}));
	EXPECT_EQ(blocks_free(), 664 - 3);
	EXPECT_EQ(Load("KEEP"), pattern(600));
	EXPECT_EQ(Cmd("I"), "00, OK,00,00");
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 17], 21 - 3) << "the rebuilt BAM is written back";
}

TEST_F(DiskCmd, BlockAllocate)
{
	Save("F", pattern(10));    // uses 17/0
	// A taken block answers with the next free one: 1/5 gives 1/6, and 17/0, held by F, gives
	// 17/1. Behind 35/16, the disk's last block, none is left, hence 00,00. Tracks run from 1 to
	// 35, and track 1 has sectors 0 to 20. Freeing a free block is no error.
	struct Case {
		const char *cmd;
		const char *message;
	} cases[] = {
		{.cmd = "B-A 0 1 5", .message = "00, OK,00,00"},
		{.cmd = "B-A 0 1 5", .message = "65, NO BLOCK,01,06"},
		{.cmd = "B-A:0,17,0", .message = "65, NO BLOCK,17,01"},
		{.cmd = "B-A 0 35 16", .message = "00, OK,00,00"},
		{.cmd = "B-A 0 35 16", .message = "65, NO BLOCK,00,00"},
		{.cmd = "B-A 0 36 0", .message = "66, ILLEGAL TRACK OR SECTOR,36,00"},
		{.cmd = "B-A 0 1 21", .message = "66, ILLEGAL TRACK OR SECTOR,01,21"},
		{.cmd = "B-F 0 1 5", .message = "00, OK,00,00"},
		{.cmd = "B-F 0 1 5", .message = "00, OK,00,00"},
		{.cmd = "B-A 0 1 5", .message = "00, OK,00,00"},
		{.cmd = "B-F 0 0 0", .message = "66, ILLEGAL TRACK OR SECTOR,00,00"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(Cmd(c.cmd), c.message) << c.cmd;
	EXPECT_FALSE(drive->is_block_free(1, 5));
	EXPECT_TRUE(drive->is_block_free(1, 6));
	// F, 1/5 and 35/16 remain allocated. The 1/6 offered in the message was only a suggestion and
	// took nothing.
	EXPECT_EQ(blocks_free(), 664 - 3);
}

TEST_F(DiskCmd, DirectAccess)
{
	Bytes h = B("#");
	drive->Open(2, h.data(), 1);
	uint8 b;
	drive->Read(2, b);

	// U1 reads the whole block, B-P positions the pointer
	EXPECT_EQ(Cmd("U1:2 0 18 0"), "00, OK,00,00");
	EXPECT_EQ(ReadChannel(2, 1000), ReadBlock(image, 18, 0));
	EXPECT_EQ(Cmd("B-P 2 144"), "00, OK,00,00");
	EXPECT_EQ(S(ReadChannel(2, 8)), "D64 FILE");

	// Written bytes and U2 store the buffer as it is
	EXPECT_EQ(Cmd("B-P 2 0"), "00, OK,00,00");
	Bytes block = pattern(256, 5);
	for (uint8 x : block)
		EXPECT_EQ(drive->Write(2, x, false), ST_OK);
	EXPECT_EQ(drive->Write(2, 0, false), ST_TIMEOUT) << "the buffer is full";
	EXPECT_EQ(Cmd("U2 2 0 1 0"), "00, OK,00,00");
	EXPECT_EQ(ReadBlock(image, 1, 0), block);

	// B-W stores the fill count of a fresh buffer in byte 0, B-R delivers that many bytes
	drive->Close(2);
	drive->Open(2, h.data(), 1);
	Bytes ten = B("0123456789");
	for (uint8 x : ten)
		drive->Write(2, x, false);
	EXPECT_EQ(Cmd("B-W 2 0 1 1"), "00, OK,00,00");
	Bytes written = ReadBlock(image, 1, 1);
	EXPECT_EQ(written[0], 10);
	EXPECT_EQ(Bytes(written.begin() + 1, written.begin() + 11), ten);
	// Fills the buffer with another block, so the ten digits can only come from the disk in the
	// B-R that follows.
	EXPECT_EQ(Cmd("U1 2 0 1 0"), "00, OK,00,00");
	EXPECT_EQ(Cmd("B-R 2 0 1 1"), "00, OK,00,00");
	uint8 st = 0;
	EXPECT_EQ(ReadChannel(2, 1000, &st), ten);
	EXPECT_EQ(st, ST_EOF);

	// Block commands need a direct channel and a valid block
	struct Case {
		const char *cmd;
		const char *message;
	} cases[] = {
		{.cmd = "U1 3 0 18 0", .message = "70, NO CHANNEL,00,00"},
		{.cmd = "U2 3 0 18 0", .message = "70, NO CHANNEL,00,00"},
		{.cmd = "B-P 3 0", .message = "70, NO CHANNEL,00,00"},
		{.cmd = "U1 16 0 18 0", .message = "70, NO CHANNEL,00,00"},
		{.cmd = "U1 2 0 36 0", .message = "66, ILLEGAL TRACK OR SECTOR,36,00"},
		{.cmd = "U2 2 0 18 19", .message = "66, ILLEGAL TRACK OR SECTOR,18,19"},
		{.cmd = "B-R 2 0 0 0", .message = "66, ILLEGAL TRACK OR SECTOR,00,00"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(Cmd(c.cmd), c.message) << c.cmd;

	// B-P takes its position as a byte, so the pointer stays in the buffer
	EXPECT_EQ(Cmd("B-P 2 300"), "00, OK,00,00");
	// 300 wraps to 44, leaving 212 bytes up to the end of the buffer.
	EXPECT_EQ(ReadChannel(2, 1000).size(), 256u - (300 - 256));
	drive->Close(2);
}

TEST_F(DiskCmd, MemoryReadAndWrite)
{
	Bytes bam = mem_read(0x0700, 4);
	EXPECT_EQ(bam, Bytes({18, 1, 0x41, ReadBlock(image, 18, 0)[3]}));
	EXPECT_EQ(Status(), "00, OK,00,00") << "the message returns after the bytes";

	Bytes mw = B("M-W");
	mw.insert(mw.end(), {0x00, 0x03, 3, 0x0d, 0x00, 0xff});
	EXPECT_EQ(Cmd(mw), "00, OK,00,00");
	EXPECT_EQ(mem_read(0x0300, 3), Bytes({0x0d, 0x00, 0xff})) << "any byte values pass";
	EXPECT_EQ(mem_read(0x0b00, 3), Bytes({0x0d, 0x00, 0xff})) << "$0800-$0FFF mirror the RAM";

	EXPECT_EQ(mem_read(0xc000, 8), Bytes(builtin_drive_rom, builtin_drive_rom + 8));
	EXPECT_EQ(mem_read(0xffff, 2), Bytes({builtin_drive_rom[0x3fff], builtin_drive_rom[0]})) << "ROM reads wrap";
	// $0FFF mirrors $07FF, the BAM's last byte, and the next read comes from $0000.
	EXPECT_EQ(mem_read(0x0fff, 2), Bytes({ReadBlock(image, 18, 0)[0xff], 0})) << "RAM reads wrap";
	EXPECT_EQ(mem_read(0x0100, 4), Bytes(4, 0));
	EXPECT_EQ(mem_read(0x0700, 0).size(), 256u);
	EXPECT_EQ(mem_read(0x0700, 255).size(), 255u);

	// A write into the BAM copy is not written back on its own
	Bytes name = B("M-W");
	name.insert(name.end(), {0x90, 0x07, 2, 'X', 'Y'});
	EXPECT_EQ(Cmd(name), "00, OK,00,00");
	Bytes listing = Load("$");
	EXPECT_EQ(S(Bytes(listing.begin() + 8, listing.begin() + 10)), "XY");
	EXPECT_EQ(Cmd("I"), "00, OK,00,00");
	listing = Load("$");
	EXPECT_EQ(S(Bytes(listing.begin() + 8, listing.begin() + 10)), "D6");

	// Bytes missing behind the command are taken as 0; other addresses end the write
	Bytes short_mw = B("M-W");
	short_mw.insert(short_mw.end(), {0x00, 0x04, 200, 0x42});
	EXPECT_EQ(Cmd(short_mw), "00, OK,00,00");
	EXPECT_EQ(mem_read(0x0400, 3), Bytes({0x42, 0, 0}));
	Bytes wrap = B("M-W");
	wrap.insert(wrap.end(), {0xfe, 0x02, 4, 1, 2, 3, 4});
	EXPECT_EQ(Cmd(wrap), "00, OK,00,00");
	EXPECT_EQ(mem_read(0x02fe, 4), Bytes(4, 0));
	// Had the write skipped $02FE and $02FF and gone on, 3 would stand here; the earlier 0x0d
	// shows it stopped at the first address.
	EXPECT_EQ(mem_read(0x0300, 1), Bytes({0x0d}));
}

// Every command that changes the BAM leaves it on the image when it ends
TEST_F(DiskCmd, BamChangesReachTheImageAtOnce)
{
	Save("PROG", pattern(600));    // 17/0, 17/10, 17/20
	const Bytes after_save = ReadBlock(image, 18, 0);
	EXPECT_EQ(after_save[4 * 17], 18);

	EXPECT_EQ(Cmd("B-A 0 5 5"), "00, OK,00,00");
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 5], 20);
	EXPECT_EQ(Cmd("B-F 0 5 5"), "00, OK,00,00");
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 5], 21);

	EXPECT_EQ(Cmd("B-A 0 5 6"), "00, OK,00,00");
	EXPECT_EQ(Cmd("V"), "00, OK,00,00");
	EXPECT_EQ(ReadBlock(image, 18, 0), after_save) << "V gives back the block no file uses";

	EXPECT_EQ(Cmd("S:PROG"), "01, FILES SCRATCHED,01,00");
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 17], 21);

	EXPECT_EQ(Cmd("B-A 0 5 7"), "00, OK,00,00");
	EXPECT_EQ(Cmd("I0"), "00, OK,00,00");
	EXPECT_EQ(Cmd("UJ"), "73, CBM DOS V2.6 1541,00,00");
	Unmount();
	EXPECT_EQ(ReadBlock(image, 18, 0)[4 * 5], 20) << "and I, UJ and the end of the drive keep it";
}

TEST_F(DiskCmd, LoopingChainsEndWithAnError)
{
	Save("LOOP", pattern(600));    // 17/0, 17/10, 17/20
	Save("OTHER", pattern(10));
	make_loop(17, 0, 17, 20);

	// The error names the block where the chain comes back, and unlike a copy with a missing later
	// source, no partial COPY stays.
	EXPECT_EQ(Cmd("C:COPY=LOOP"), "66, ILLEGAL TRACK OR SECTOR,17,00");
	EXPECT_EQ(names(), std::vector<std::string>({"LOOP", "OTHER"}));

	Save("LOOP,P,A", pattern(10), 2);
	EXPECT_EQ(Status(), "66, ILLEGAL TRACK OR SECTOR,17,00");

	int free_before = blocks_free();
	EXPECT_EQ(Cmd("V"), "66, ILLEGAL TRACK OR SECTOR,17,00");
	EXPECT_EQ(blocks_free(), free_before) << "the BAM is restored";

	// Scratching frees each block of the loop and removes the entry even though it reports the
	// error, leaving only OTHER's block in use.
	EXPECT_EQ(Cmd("S:LOOP"), "66, ILLEGAL TRACK OR SECTOR,17,00");
	EXPECT_EQ(names(), std::vector<std::string>({"OTHER"}));
	EXPECT_EQ(blocks_free(), 664 - 1);
}

TEST_F(DiskCmd, LoopingDirectoryChainEnds)
{
	Unmount();
	Bytes d = ReadBlock(image, 18, 1);
	// 18/1 links to itself, and with eight used entries no search finds a free slot that could end
	// it.
	d[0] = 18;
	d[1] = 1;
	for (int e = 0; e < 8; e++)
		d[e * 32 + 2] = 0x82;
	WriteBlock(image, 18, 1, d);
	Mount(image);
	// Header and free line plus 8 entries for 19 sector visits, as many as track 18 has sectors:
	// the limit on following the chain.
	EXPECT_EQ(Load("$").size(), size_t(32 * (2 + 8 * 19)));
	Save("NEW", pattern(10));
	EXPECT_EQ(Status(), "71, DIR ERROR,00,00");
	EXPECT_EQ(Load("MISSING"), Bytes());
	EXPECT_EQ(Status(), "62, FILE NOT FOUND,00,00");
	EXPECT_EQ(Cmd("V"), "66, ILLEGAL TRACK OR SECTOR,18,01");
}

TEST_F(DiskCmd, CommandChannelLimitsAndUnsupportedCommands)
{
	for (int i = 0; i < 59; i++)
		EXPECT_EQ(drive->Write(15, 'X', false), ST_OK);
	EXPECT_EQ(drive->Write(15, 'X', true), ST_TIMEOUT);
	EXPECT_EQ(Status(), "32, SYNTAX ERROR,00,00");
	Bytes i = B("I");
	EXPECT_EQ(drive->Write(15, i[0], true), ST_OK) << "the next command starts afresh";
	EXPECT_EQ(Status(), "00, OK,00,00");

	const char *unsupported[] = {"B-E 2 0 1 0", "M-E", "P"};
	for (const char *c : unsupported)
		EXPECT_EQ(Cmd(c), "03, UNIMPLEMENTED,00,00") << c;
}

}  // namespace
