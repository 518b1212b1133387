// Image formats and the block layer: parsing, geometry, error bytes, formatting, allocation.
#include "disk_util.h"

namespace {

// Builds the 64-byte X64 header: six signature bytes, then the track count at offset 7. Offset 6
// and the remainder stay zero. The track count is not checked here, so the parse cases can pass
// counts that the parser must refuse.
Bytes x64_header(int tracks)
{
	Bytes h(64, 0);
	const uint8 sig[] = {0x43, 0x15, 0x41, 0x64, 0x01, 0x02};
	std::copy(sig, sig + 6, h.begin());
	h[7] = tracks;
	return h;
}

// The sector data length is independent of the track count in the header, which lets a case claim
// 35 tracks and yet hold 1000 bytes, or be one byte short of the full size.
Bytes x64_image(int tracks, long sector_bytes)
{
	Bytes f = x64_header(tracks);
	f.resize(64 + sector_bytes, 0);
	return f;
}

// The fields from type onwards are compared just for files that parse; in a case with ok = false
// they are placeholders, since the loop moves on before looking at the descriptor.
struct ParseCase {
	const char *what;
	Bytes file;
	bool ok;
	int type, num_tracks, header_size;
	bool has_error_info;
};

TEST(DiskImage, ParsesOnlyWellFormedImages)
{
	// This size is the 35-track image plus a disk ID, which sits in the last two bytes of the file
	// and must come back as id1 and id2.
	Bytes d64_id(D64_SIZE_35_ID, 0);
	d64_id[D64_SIZE_35_ID - 2] = 'X';
	d64_id[D64_SIZE_35_ID - 1] = 'Y';

	// Error bytes are filled with 1, the code for a good sector. The 41-track X64 carries 17 more
	// sectors than a 40-track one, so its data is long enough and the track count alone must get
	// it refused; the 34-track one likewise has more data than it needs.
	const ParseCase cases[] = {
		{.what = "35 tracks", .file = Bytes(D64_SIZE_35, 0), .ok = true, .type = TYPE_D64, .num_tracks = 35, .header_size = 0, .has_error_info = false},
		{.what = "35 tracks, error bytes", .file = Bytes(D64_SIZE_35_ERR, 1), .ok = true, .type = TYPE_D64, .num_tracks = 35, .header_size = 0, .has_error_info = true},
		{.what = "40 tracks", .file = Bytes(D64_SIZE_40, 0), .ok = true, .type = TYPE_D64, .num_tracks = 40, .header_size = 0, .has_error_info = false},
		{.what = "40 tracks, error bytes", .file = Bytes(D64_SIZE_40_ERR, 1), .ok = true, .type = TYPE_D64, .num_tracks = 40, .header_size = 0, .has_error_info = true},
		{.what = "35 tracks with ID", .file = d64_id, .ok = true, .type = TYPE_ED64, .num_tracks = 35, .header_size = 0, .has_error_info = false},
		{.what = "X64 35 tracks", .file = x64_image(35, D64_SIZE_35), .ok = true, .type = TYPE_X64, .num_tracks = 35, .header_size = 64, .has_error_info = false},
		{.what = "X64 40 tracks", .file = x64_image(40, D64_SIZE_40), .ok = true, .type = TYPE_X64, .num_tracks = 40, .header_size = 64, .has_error_info = false},
		{.what = "X64 34 tracks", .file = x64_image(34, D64_SIZE_35), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "X64 41 tracks", .file = x64_image(41, D64_SIZE_40 + 17 * 256), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "X64 truncated before the BAM", .file = x64_image(35, 1000), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "X64 truncated in its last track", .file = x64_image(35, D64_SIZE_35 - 1), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "X64 header only", .file = x64_header(35), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "D64 one byte short", .file = Bytes(D64_SIZE_35 - 1, 0), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "empty file", .file = Bytes(), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
		{.what = "small file", .file = Bytes(100, 0x43), .ok = false, .type = 0, .num_tracks = 0, .header_size = 0, .has_error_info = false},
	};

	ScratchDir dir;
	for (const ParseCase &c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = dir.Path("image");
		WriteFile(path, c.file);
		FILE *f = OpenHostFile(path, "rb");
		ASSERT_NE(f, nullptr);
		image_file_desc desc;
		bool ok = parse_image_file(f, desc);
		// Closed before the assertions, because a failing ASSERT leaves the test at once and would
		// skip a later fclose.
		fclose(f);
		ASSERT_EQ(ok, c.ok);
		if (!ok)
			continue;
		EXPECT_EQ(desc.type, c.type);
		EXPECT_EQ(desc.num_tracks, c.num_tracks);
		EXPECT_EQ(desc.header_size, c.header_size);
		EXPECT_EQ(desc.has_error_info, c.has_error_info);
		if (c.type == TYPE_ED64) {
			EXPECT_EQ(desc.id1, 'X');
			EXPECT_EQ(desc.id2, 'Y');
		}
	}
}

TEST(DiskImage, RecognisesImagesBySizeOrSignature)
{
	Bytes zero(64, 0);
	Bytes x64 = x64_header(35);
	EXPECT_TRUE(IsImageFile("a", zero.data(), D64_SIZE_35));
	EXPECT_TRUE(IsImageFile("a", zero.data(), D64_SIZE_35_ERR));
	EXPECT_TRUE(IsImageFile("a", zero.data(), D64_SIZE_40));
	EXPECT_TRUE(IsImageFile("a", zero.data(), D64_SIZE_40_ERR));
	// 12345 is none of the D64 sizes, so the signature alone must be enough here. The last check
	// is the reverse: no signature and a size one byte off.
	EXPECT_TRUE(IsImageFile("a", x64.data(), 12345));
	EXPECT_FALSE(IsImageFile("a", zero.data(), D64_SIZE_35 + 1));
}

TEST(DiskImage, MapsTrackAndSectorToOffset)
{
	// The descriptors are filled by hand, as the offset needs just the track count and header size
	// and no open file.
	image_file_desc d64{}, d40{}, x64{};
	d64.num_tracks = 35;
	d40.num_tracks = 40;
	x64.num_tracks = 35;
	x64.header_size = 64;

	// The expected offset is the header size plus 256 times the number of sectors before the
	// block. Track 18 follows 17 tracks of 21 sectors, so 18/0 lies at 357 * 256 = 91392, and 64
	// bytes later in an X64. The illegal cases sit right behind the last valid sector or track, or
	// below the first, and give -1.
	struct Case {
		const image_file_desc *desc;
		int track, sector;
		long offset;
	} cases[] = {
		{.desc = &d64, .track = 1, .sector = 0, .offset = 0},
		{.desc = &d64, .track = 1, .sector = 20, .offset = 20 * 256},
		{.desc = &d64, .track = 18, .sector = 0, .offset = 91392},
		{.desc = &d64, .track = 18, .sector = 1, .offset = 91648},
		{.desc = &d64, .track = 25, .sector = 0, .offset = 490 * 256},
		{.desc = &d64, .track = 35, .sector = 16, .offset = 682 * 256},
		{.desc = &d40, .track = 40, .sector = 16, .offset = 767 * 256},
		{.desc = &x64, .track = 18, .sector = 0, .offset = 64 + 91392},
		{.desc = &d64, .track = 0, .sector = 0, .offset = -1},
		{.desc = &d64, .track = 1, .sector = 21, .offset = -1},
		{.desc = &d64, .track = 18, .sector = 19, .offset = -1},
		{.desc = &d64, .track = 31, .sector = 17, .offset = -1},
		{.desc = &d64, .track = 36, .sector = 0, .offset = -1},
		{.desc = &d40, .track = 41, .sector = 0, .offset = -1},
		{.desc = &d64, .track = 1, .sector = -1, .offset = -1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.track << "/" << c.sector);
		EXPECT_EQ(offset_from_ts(*c.desc, c.track, c.sector), c.offset);
	}
}

TEST(DiskImage, ErrorBytesMapToDosMessages)
{
	// Indexed by the low four bits of the error byte. Codes with no message of their own, among
	// them 0 and 12 to 14, count as OK.
	const int expected[16] = {
		ERR_OK, ERR_OK, ERR_READ20, ERR_READ21, ERR_READ22, ERR_READ23, ERR_READ24, ERR_WRITE25,
		ERR_WRITEPROTECT, ERR_READ27, ERR_WRITE28, ERR_DISKID, ERR_OK, ERR_OK, ERR_OK, ERR_NOTREADY
	};
	ScratchDir dir;
	std::string path = dir.Path("err.d64");
	Bytes file(D64_SIZE_35_ERR, 1);
	// A marker in the data of 17/3, to show that a read reporting an error still fills the buffer.
	file[SectorOffset(17, 3)] = 0x77;
	for (int value = 0; value < 16; value++) {
		// The error bytes follow the sector data, one per block in disk order: 17/3 is number 16 *
		// 21 + 3 = 339. The set high nibble must be ignored, so 0x15 is read as code 5 and gives
		// ERR_READ23.
		file[D64_SIZE_35 + accum_num_sectors[17] + 3] = 0x10 | value;
		WriteFile(path, file);
		FILE *f = OpenHostFile(path, "rb");
		ASSERT_NE(f, nullptr);
		image_file_desc desc;
		ASSERT_TRUE(parse_image_file(f, desc));
		uint8 buf[256] = {0};
		EXPECT_EQ(read_sector(f, desc, 17, 3, buf), expected[value]) << "error byte " << value;
		EXPECT_EQ(buf[0], 0x77) << "the data are delivered in any case";
		// Sector 4 still has error byte 1, so this catches an error byte looked up for the wrong
		// block.
		EXPECT_EQ(read_sector(f, desc, 17, 4, buf), ERR_OK);
		EXPECT_EQ(read_sector(f, desc, 36, 0, buf), ERR_ILLEGALTS);
		fclose(f);
	}
	image_file_desc desc{};
	desc.num_tracks = 35;
	uint8 buf[256];
	// With no file behind the descriptor, a valid block must report not ready instead of touching
	// the null pointer.
	EXPECT_EQ(read_sector(nullptr, desc, 1, 0, buf), ERR_NOTREADY);
	EXPECT_EQ(write_sector(nullptr, desc, 1, 0, buf), ERR_NOTREADY);
}

TEST(DiskImage, NewImageIsFormattedAndEmpty)
{
	ScratchDir dir;
	std::string path = dir.Path("new.d64");
	ASSERT_TRUE(CreateImageFile(path.c_str()));
	Bytes file = ReadFile(path);
	ASSERT_EQ(file.size(), size_t(D64_SIZE_35));

	Bytes bam = ReadBlock(path, 18, 0);
	EXPECT_EQ(bam[0], 18);
	EXPECT_EQ(bam[1], 1);
	EXPECT_EQ(bam[2], 0x41);
	EXPECT_EQ(bam[3], 0);
	// Each BAM entry is four bytes at 4 * track: the free count, then a three-byte bitmap. Track
	// 18 is left out of the sum, as in BLOCKS FREE: 683 blocks less its 19 make 664.
	int free_blocks = 0;
	for (int t = 1; t <= 35; t++)
		if (t != 18)
			free_blocks += bam[4 * t];
	EXPECT_EQ(free_blocks, 664);
	EXPECT_EQ(bam[4 * 18], 17);
	// A set bit means free and bit 0 is sector 0, so 0xfc has sectors 0 and 1 taken, which matches
	// the count of 17 out of 19.
	EXPECT_EQ(bam[4 * 18 + 1], 0xfc) << "BAM and first directory sector in use";
	// One track from each speed zone. Bits beyond the last sector must be clear, or blocks that do
	// not exist could be allocated: 0x1f adds 5 to the 16 bits before it for 21 sectors, 0x07
	// gives 19, 0x03 gives 18 and 0x01 gives 17.
	const struct {
		int track;
		uint8 bitmap[3];
	} zones[] = {
		{.track = 1, .bitmap = {0xff, 0xff, 0x1f}},
		{.track = 19, .bitmap = {0xff, 0xff, 0x07}},
		{.track = 25, .bitmap = {0xff, 0xff, 0x03}},
		{.track = 31, .bitmap = {0xff, 0xff, 0x01}},
	};
	for (const auto &z : zones)
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(bam[4 * z.track + 1 + i], z.bitmap[i]) << "track " << z.track;

	Bytes name(bam.begin() + 0x90, bam.begin() + 0xab);
	Bytes expected = B("D64 FILE");
	expected.resize(16, 0xa0);
	// The two ID bytes are copied from the image itself, so the comparison holds for whatever ID
	// it got; the checks below just require them not to be control codes.
	expected.insert(expected.end(), {0xa0, 0xa0, bam[0xa2], bam[0xa3], 0xa0, '2', 'A', 0xa0, 0xa0, 0xa0, 0xa0});
	EXPECT_EQ(name, expected);
	EXPECT_GE(bam[0xa2], 0x20);
	EXPECT_GE(bam[0xa3], 0x20);
	for (int i = 0xab; i < 256; i++)
		EXPECT_EQ(bam[i], 0) << i;

	Bytes dir1 = ReadBlock(path, 18, 1);
	Bytes empty_dir(256, 0);
	// Link track 0 marks the last directory sector, and 0xff says that the whole sector is in use.
	empty_dir[1] = 0xff;
	EXPECT_EQ(dir1, empty_dir);
	// Block 1/0 is filled with 0x01 throughout, while the other formatted data blocks checked here
	// begin with 0x4b.
	EXPECT_EQ(ReadBlock(path, 1, 0), Bytes(256, 0x01));
	Bytes fill(256, 0x01);
	fill[0] = 0x4b;
	EXPECT_EQ(ReadBlock(path, 2, 0), fill);
	EXPECT_EQ(ReadBlock(path, 35, 16), fill);
}

TEST(DiskImage, CreateFailsCleanlyOnABadPath)
{
	ScratchDir dir;
	// The directory "missing" was not created, so the image file cannot be opened for writing.
	EXPECT_FALSE(CreateImageFile(dir.Path("missing/new.d64").c_str()));
}

TEST(DiskImage, FullFormatOf40TracksWritesOnlyTracks1To35)
{
	ScratchDir dir;
	std::string path = dir.Path("forty.d64");
	// The 0xee filling differs from what a format writes, so it shows which tracks were left
	// alone.
	WriteFile(path, Bytes(D64_SIZE_40, 0xee));
	FILE *f = OpenHostFile(path, "rb+");
	ASSERT_NE(f, nullptr);
	image_file_desc desc;
	ASSERT_TRUE(parse_image_file(f, desc));
	const uint8 name[] = "FORTY";
	ASSERT_TRUE(format_image(f, desc, true, 'A', 'B', name, 5));
	fclose(f);
	EXPECT_EQ(ReadFile(path).size(), size_t(D64_SIZE_40));
	// Byte 1 is tested because byte 0 of a formatted block is 0x4b and not the fill value.
	EXPECT_EQ(ReadBlock(path, 35, 16)[1], 0x01);
	EXPECT_EQ(ReadBlock(path, 36, 0), Bytes(256, 0xee));
	EXPECT_EQ(ReadBlock(path, 18, 0)[0xa2], 'A');
}

TEST(DiskImage, QuickFormatKeepsDataAndRefusesAnUnreadableBam)
{
	ScratchDir dir;
	std::string path = dir.Path("quick.d64");
	Bytes file(D64_SIZE_35_ERR, 1);
	file[SectorOffset(1, 0)] = 0x99;
	// Offset 0xb0 lies behind the name and ID fields, which end at 0xaa; a quick format must keep
	// it, although a new image has zeros there.
	file[SectorOffset(18, 0) + 0xb0] = 0x77;
	WriteFile(path, file);

	FILE *f = OpenHostFile(path, "rb+");
	ASSERT_NE(f, nullptr);
	image_file_desc desc;
	ASSERT_TRUE(parse_image_file(f, desc));
	const uint8 name[] = "QUICK";
	ASSERT_TRUE(format_image(f, desc, false, 'Q', 'F', name, 5));

	// This changes the error table in memory and not in the file: block 18/0 now reads with an
	// error, so the quick format has to fail. The checks on the file below therefore see the
	// result of the first format.
	desc.error_info[accum_num_sectors[18]] = 0x04;
	EXPECT_FALSE(format_image(f, desc, false, 'Q', 'F', name, 5));
	fclose(f);

	EXPECT_EQ(ReadBlock(path, 1, 0)[0], 0x99);
	Bytes bam = ReadBlock(path, 18, 0);
	EXPECT_EQ(bam[0xb0], 0x77) << "bytes behind the disk name stay";
	EXPECT_EQ(bam[0x90], 'Q');
	EXPECT_EQ(bam[0xa2], 'Q');
}

// Block allocation on the drive's BAM copy
class DiskAlloc : public DiskTest {
protected:
	// Results are ignored, so blocks already in use, such as 18/0 and 18/1, do no harm.
	void fill_track(int track)
	{
		for (int s = 0; s < num_sectors[track]; s++)
			drive->alloc_block(track, s);
	}
};

TEST_F(DiskAlloc, NextBlockFollowsInterleaveAndSearchesOutward)
{
	// The interleave is added first: 5 + 10 = 15. Past the end, the sector count is subtracted and
	// a result above 0 drops by one: 15 + 10 - 21 = 4 becomes 3, while 11 + 10 - 21 stays 0. A new
	// file starts at -10 to land on sector 0. Moving to the next track keeps the sector, but
	// crossing to the other side of track 18 starts over at 0, hence sector 10.
	struct Case {
		const char *what;
		int full_from, full_to;    // tracks filled before (0: none)
		int full_from2, full_to2;
		int track, sector;
		bool ok;
		int want_track, want_sector;
	} cases[] = {
		{.what = "interleave", .full_from = 0, .full_to = 0, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = 5, .ok = true, .want_track = 17, .want_sector = 15},
		{.what = "wrap lowers by one", .full_from = 0, .full_to = 0, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = 15, .ok = true, .want_track = 17, .want_sector = 3},
		{.what = "wrap to 0 stays", .full_from = 0, .full_to = 0, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = 11, .ok = true, .want_track = 17, .want_sector = 0},
		{.what = "first block of a file", .full_from = 0, .full_to = 0, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = -10, .ok = true, .want_track = 17, .want_sector = 0},
		{.what = "full track moves inward with the same sector", .full_from = 17, .full_to = 17, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = 5, .ok = true, .want_track = 16, .want_sector = 15},
		{.what = "lower half full goes to track 19", .full_from = 1, .full_to = 17, .full_from2 = 0, .full_to2 = 0, .track = 17, .sector = 5, .ok = true, .want_track = 19, .want_sector = 10},
		{.what = "upper half full goes to track 17", .full_from = 19, .full_to = 35, .full_from2 = 0, .full_to2 = 0, .track = 30, .sector = 3, .ok = true, .want_track = 17, .want_sector = 10},
		{.what = "both halves full", .full_from = 1, .full_to = 17, .full_from2 = 19, .full_to2 = 35, .track = 17, .sector = 5, .ok = false, .want_track = 0, .want_sector = 0},
		{.what = "directory interleave", .full_from = 0, .full_to = 0, .full_from2 = 0, .full_to2 = 0, .track = 18, .sector = 1, .ok = true, .want_track = 18, .want_sector = 4},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Fresh();
		// A start of 0 ends the loop at once, which is how a case leaves a range unused.
		for (int t = c.full_from; t && t <= c.full_to; t++)
			fill_track(t);
		for (int t = c.full_from2; t && t <= c.full_to2; t++)
			fill_track(t);
		// Track and sector are passed by reference and overwritten with the block found, or with
		// 0/0 when the disk is full, so the case's values are copied first.
		int track = c.track, sector = c.sector;
		ASSERT_EQ(drive->alloc_next_block(track, sector, c.track == 18 ? 3 : 10), c.ok);
		EXPECT_EQ(track, c.want_track);
		EXPECT_EQ(sector, c.want_sector);
		if (c.ok)
			EXPECT_FALSE(drive->is_block_free(track, sector));
		else
			EXPECT_EQ(Status(), "72, DISK FULL,00,00");
	}
}

TEST_F(DiskAlloc, FullDirectoryTrackIsDiskFullAtOnce)
{
	fill_track(18);
	int track = 18, sector = 1;
	// The search must not leave track 18 for a directory block, even though the other tracks are
	// empty.
	EXPECT_FALSE(drive->alloc_next_block(track, sector, 3));
	EXPECT_EQ(Status(), "72, DISK FULL,00,00");
}

TEST_F(DiskAlloc, CountAndBitmapThatDisagreeAreADirError)
{
	// Track 17 claims free blocks but its bitmap has none
	fill_track(17);
	Bytes cmd = B("M-W");
	// The arguments are address low, address high, length and data. The BAM copy is at $0700 in
	// drive memory, and the count for track 17 is at 4 * 17 = $44, so this sets the count to 5
	// while the bitmap stays empty.
	cmd.insert(cmd.end(), {0x44, 0x07, 1, 5});
	EXPECT_EQ(Cmd(cmd), "00, OK,00,00");
	int track = 17, sector = 0;
	EXPECT_FALSE(drive->alloc_next_block(track, sector, 10));
	EXPECT_EQ(Status(), "71, DIR ERROR,00,00");
}

TEST_F(DiskAlloc, BlockResults)
{
	EXPECT_EQ(drive->alloc_block(1, 0), ERR_OK);
	EXPECT_EQ(drive->num_free_blocks(1), 20);
	EXPECT_EQ(drive->alloc_block(1, 0), ERR_NOBLOCK);
	EXPECT_EQ(drive->alloc_block(36, 0), ERR_ILLEGALTS);
	EXPECT_EQ(drive->alloc_block(1, 21), ERR_ILLEGALTS);
	EXPECT_EQ(drive->free_block(1, 0), ERR_OK);
	// Freeing a free block succeeds but must not raise the count again, or it would exceed the 21
	// sectors of the track and disagree with the bitmap.
	EXPECT_EQ(drive->free_block(1, 0), ERR_OK);
	EXPECT_EQ(drive->num_free_blocks(1), 21);
	EXPECT_EQ(drive->free_block(0, 0), ERR_ILLEGALTS);
}

}  // namespace
