// The GCR layer on disk images of the memory card: encoding of headers and data blocks, head
// movement over half-tracks, SYNC and the read position, write protect and disk change,
// sector writes, track formatting, image variants, preference changes and the state record.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "1541d64.h"
#include "1541job.h"
#include "CIA.h"
#include "CPU1541.h"
#include "Prefs.h"
#include "drive_disk.h"
#include "harness.h"

namespace {

// 5-bit codes back to nibbles; 0xff for codes that never occur
uint8 gcr_nibble(unsigned code)
{
	static const uint8 codes[16] = { 0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
		0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15 };
	for (int n = 0; n < 16; n++)
		if (codes[n] == code)
			return n;
	return 0xff;
}

// Decodes GCR bytes (5 for every 4) into `count` bytes; false on an invalid code
bool gcr_decode(const Bytes &gcr, int count, Bytes &out)
{
	out.clear();
	unsigned bitpos = 0;
	auto bits5 = [&]() {
		unsigned v = 0;
		for (int i = 0; i < 5; i++, bitpos++)
			v = (v << 1) | ((gcr[bitpos / 8] >> (7 - bitpos % 8)) & 1);
		return v;
	};
	for (int i = 0; i < count; i++) {
		uint8 hi = gcr_nibble(bits5()), lo = gcr_nibble(bits5());
		if (hi == 0xff || lo == 0xff)
			return false;
		out.push_back((hi << 4) | lo);
	}
	return true;
}

const int SECTOR_GCR = 354;

// A sector's contents that tell where they are
Bytes sector_pattern(int track, int sector)
{
	Bytes b(256);
	for (int i = 0; i < 256; i++)
		b[i] = track * 7 + sector * 13 + i;
	return b;
}

// A D64 with the pattern in every sector but the BAM, and disk ID "XY"
std::string patterned_image()
{
	TestDisk disk("PATTERN", "XY");
	for (int t = 1; t <= D64_TRACKS; t++)
		for (int s = 0; s < SectorsOf(t); s++)
			if (t != 18 || s != 0) {
				Bytes b = sector_pattern(t, s);
				memcpy(disk.Block(t, s), b.data(), 256);
			}
	return disk.Contents();
}

class GCRLayer : public ::testing::Test {
protected:
	void SetUp() override { card.WriteFile("disk.d64", patterned_image()); }
	void TearDown() override
	{
		job.reset();
		ThePrefs = Prefs();
	}

	// A GCR layer created with processor-level emulation on and the image as drive 8
	void Open(const char *path = "/rd/disk.d64")
	{
		ThePrefs = Prefs();
		ThePrefs.Emul1541Proc = true;
		strcpy(ThePrefs.DrivePath[0], path);
		job.reset(new Job1541(ram));
		job->NewPrefs(&ThePrefs);
	}

	// Moves the head to a half-track (it starts at 2), without the console lines of each step
	void MoveTo(int halftrack)
	{
		testing::internal::CaptureStdout();
		while (state().current_halftrack < halftrack)
			job->MoveHeadIn();
		while (state().current_halftrack > halftrack)
			job->MoveHeadOut();
		testing::internal::GetCapturedStdout();
	}

	// The head on a track with the read position at its start: a step away and back
	void Rewind(int track)
	{
		MoveTo(track < 35 ? 2 * track + 1 : 2 * track - 1);
		MoveTo(2 * track);
	}

	Bytes Read(int count)
	{
		Bytes b;
		for (int i = 0; i < count; i++)
			b.push_back(job->ReadGCRByte());
		return b;
	}

	Job1541State state()
	{
		Job1541State s;
		job->GetState(&s);
		return s;
	}

	// Header and data block of sector `sector` of the track under the head, from its start
	void ReadSector(int sector, Bytes &header, Bytes &data)
	{
		Read(sector * SECTOR_GCR);
		Bytes gcr = Read(SECTOR_GCR);
		ASSERT_EQ(gcr[0], 0xff);
		ASSERT_TRUE(gcr_decode(Bytes(gcr.begin() + 1, gcr.begin() + 11), 8, header));
		ASSERT_EQ(gcr[20], 0xff);
		ASSERT_TRUE(gcr_decode(Bytes(gcr.begin() + 21, gcr.begin() + 346), 260, data));
		for (int i = 11; i < 20; i++)
			EXPECT_EQ(gcr[i], 0x55);
		for (int i = 346; i < SECTOR_GCR; i++)
			EXPECT_EQ(gcr[i], 0x55);
	}

	void ExpectSector(int track, int sector, const Bytes &contents, uint8 id1, uint8 id2)
	{
		SCOPED_TRACE(testing::Message() << "track " << track << " sector " << sector);
		Bytes header, data;
		Rewind(track);
		ReadSector(sector, header, data);
		uint8 sum = 0;
		for (uint8 b : contents)
			sum ^= b;
		Bytes expected_header = { 0x08, static_cast<uint8>(sector ^ track ^ id1 ^ id2), static_cast<uint8>(sector),
			static_cast<uint8>(track), id2, id1, 0x0f, 0x0f };
		EXPECT_EQ(header, expected_header);
		Bytes expected_data = { 0x07 };
		expected_data.insert(expected_data.end(), contents.begin(), contents.end());
		expected_data.insert(expected_data.end(), { sum, 0x00, 0x00 });
		EXPECT_EQ(data, expected_data);
	}

	TestCard card;
	uint8 ram[DRIVE_RAM_SIZE] = {};
	std::unique_ptr<Job1541> job;
};

TEST_F(GCRLayer, HeadersAndDataBlocksOfEveryZone)
{
	Open();
	Bytes first = Read(22);
	EXPECT_EQ(first[0], 0xff);
	EXPECT_EQ(first[1], 0x52);
	EXPECT_EQ(first[20], 0xff);
	EXPECT_EQ(first[21], 0x55);

	const struct {
		int track, sector;
	} sectors[] = {
		{ .track = 1, .sector = 0 },
		{ .track = 1, .sector = 20 },
		{ .track = 17, .sector = 11 },
		{ .track = 18, .sector = 1 },
		{ .track = 24, .sector = 18 },
		{ .track = 25, .sector = 0 },
		{ .track = 30, .sector = 17 },
		{ .track = 31, .sector = 5 },
		{ .track = 35, .sector = 16 },
	};
	for (const auto &s : sectors)
		ExpectSector(s.track, s.sector, sector_pattern(s.track, s.sector), 'X', 'Y');
}

TEST_F(GCRLayer, ReadPositionWrapsAtTheEndOfEachTrack)
{
	Open();
	const struct {
		int track, sectors;
	} tracks[] = {
		{ .track = 1, .sectors = 21 },
		{ .track = 18, .sectors = 19 },
		{ .track = 25, .sectors = 18 },
		{ .track = 35, .sectors = 17 },
	};
	for (const auto &t : tracks) {
		Rewind(t.track);
		Bytes start = Read(11);
		Read(t.sectors * SECTOR_GCR - 11);
		EXPECT_EQ(Read(11), start) << "track " << t.track;
	}
}

TEST_F(GCRLayer, HalfTracksReadTheLowerTrackAndStopAtTheEnds)
{
	Open();
	const struct {
		int halftrack, track;
	} cases[] = {
		{ .halftrack = 36, .track = 18 },
		{ .halftrack = 37, .track = 18 },
		{ .halftrack = 38, .track = 19 },
		{ .halftrack = 3, .track = 1 },
		{ .halftrack = 69, .track = 34 },
		{ .halftrack = 70, .track = 35 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "half-track " << c.halftrack);
		// Away and back: the position restarts at the track's first sector
		MoveTo(c.halftrack);
		Read(500);
		MoveTo(c.halftrack < 70 ? c.halftrack + 1 : c.halftrack - 1);
		MoveTo(c.halftrack);
		Bytes raw = Read(11), header;
		ASSERT_EQ(raw[0], 0xff);
		ASSERT_TRUE(gcr_decode(Bytes(raw.begin() + 1, raw.end()), 8, header));
		EXPECT_EQ(header[3], c.track);
		EXPECT_EQ(header[2], 0);
	}

	MoveTo(70);
	testing::internal::CaptureStdout();
	job->MoveHeadIn();
	EXPECT_EQ(state().current_halftrack, 70);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	MoveTo(2);
	testing::internal::CaptureStdout();
	job->MoveHeadOut();
	EXPECT_EQ(state().current_halftrack, 2);
	job->MoveHeadIn();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Head move 3\n");
}

// Through VIA 2: port B holds still over a SYNC mark, port A reads the bytes behind it
TEST_F(GCRLayer, SyncHoldsTheHeadUntilPortARead)
{
	Open();
	MOS6526_2 cia2(nullptr, nullptr, nullptr);
	uint8 rom[DRIVE_ROM_SIZE] = {};
	MOS6502_1541 drive(nullptr, job.get(), ram, rom);
	drive.TheCIA2 = &cia2;
	drive.Reset();

	Read(SECTOR_GCR - 1);
	EXPECT_EQ(drive.ExtReadByte(0x1c00) & 0x80, 0x80) << "the gap byte passes";
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(drive.ExtReadByte(0x1c00) & 0x80, 0x00) << "SYNC";
	EXPECT_EQ(drive.ExtReadByte(0x1c01), 0xff);
	EXPECT_EQ(drive.ExtReadByte(0x1c01), 0x52);
	EXPECT_EQ(drive.ExtReadByte(0x1c00) & 0x80, 0x80);
}

TEST_F(GCRLayer, WriteProtectAndDiskChange)
{
	Open();
	EXPECT_EQ(job->WPState(), 0x00) << "a new disk shows once as the opposite";
	EXPECT_EQ(job->WPState(), 0x10);
	EXPECT_EQ(job->WPState(), 0x10);

	card.WriteFile("other.d64", patterned_image());
	Prefs prefs = ThePrefs;
	strcpy(prefs.DrivePath[0], "/rd/other.d64");
	job->NewPrefs(&prefs);
	ThePrefs = prefs;
	EXPECT_EQ(job->WPState(), 0x00);
	EXPECT_EQ(job->WPState(), 0x10);

	// The same path again is no change; switching off and on again neither
	job->NewPrefs(&prefs);
	EXPECT_EQ(job->WPState(), 0x10);
	prefs.Emul1541Proc = false;
	job->NewPrefs(&prefs);
	ThePrefs = prefs;
	prefs.Emul1541Proc = true;
	job->NewPrefs(&prefs);
	ThePrefs = prefs;
	EXPECT_EQ(job->WPState(), 0x10);
}

TEST_F(GCRLayer, ReadOnlyImageIsWriteProtected)
{
	chmod((card.host_dir() + "/disk.d64").c_str(), 0444);
	if (FILE *f = ::fopen((card.host_dir() + "/disk.d64").c_str(), "r+")) {
		::fclose(f);
		GTEST_SKIP() << "file permissions do not apply to this user";
	}
	Open();
	EXPECT_EQ(job->WPState(), 0x10);
	EXPECT_EQ(job->WPState(), 0x00);
	ExpectSector(1, 0, sector_pattern(1, 0), 'X', 'Y');
}

TEST_F(GCRLayer, WriteSectorTakesTheDosBufferWithinBounds)
{
	Open();
	for (int i = 0; i < DRIVE_RAM_SIZE; i++)
		ram[i] = i * 3;
	const struct {
		uint16 buffer;
		int track, sector;
		bool written;
	} cases[] = {
		{ .buffer = 0x0300, .track = 1, .sector = 0, .written = true },
		{ .buffer = 0x0700, .track = 35, .sector = 16, .written = true },
		{ .buffer = 0x0701, .track = 2, .sector = 0, .written = false },
		{ .buffer = 0xff00, .track = 2, .sector = 1, .written = false },
		{ .buffer = 0x0400, .track = 0, .sector = 0, .written = false },
		{ .buffer = 0x0400, .track = 36, .sector = 0, .written = false },
		{ .buffer = 0x0400, .track = 18, .sector = 19, .written = false },
		{ .buffer = 0x0400, .track = 18, .sector = 18, .written = true },
		{ .buffer = 0x0400, .track = 30, .sector = 18, .written = false },
		{ .buffer = 0x0400, .track = 1, .sector = 21, .written = false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "buffer " << c.buffer << std::dec << " track " << c.track
						<< " sector " << c.sector);
		ram[0x30] = c.buffer;
		ram[0x31] = c.buffer >> 8;
		ram[0x18] = c.track;
		ram[0x19] = c.sector;
		std::string before = card.ReadFile("disk.d64");
		job->WriteSector();
		job->Flush();
		std::string after = card.ReadFile("disk.d64");
		if (!c.written) {
			EXPECT_EQ(after, before);
			continue;
		}
		Bytes contents(ram + c.buffer, ram + c.buffer + 256);
		EXPECT_EQ(after.substr(SectorOffset(c.track, c.sector), 256), std::string(contents.begin(), contents.end()));
		before.replace(SectorOffset(c.track, c.sector), 256, after.substr(SectorOffset(c.track, c.sector), 256));
		EXPECT_EQ(after, before) << "nothing else changes";
		ExpectSector(c.track, c.sector, contents, 'X', 'Y');
	}
}

// A written sector gets a new data block but keeps its header; a formatted track gets both anew
TEST_F(GCRLayer, RewrittenSectorsLoseOnlyTheErrorsTheyRewrite)
{
	std::string errors(683, '\x01');
	const struct {
		int sector;
		char error_byte;
		bool mended_by_write;
	} cases[] = {
		{ .sector = 1, .error_byte = '\x05', .mended_by_write = true },
		{ .sector = 2, .error_byte = '\x04', .mended_by_write = true },
		{ .sector = 3, .error_byte = '\x09', .mended_by_write = false },
	};
	for (const auto &c : cases)
		errors[SectorOffset(3, c.sector) / 256] = c.error_byte;
	card.WriteFile("disk.d64", patterned_image() + errors);
	Open();
	ram[0x30] = 0x00;
	ram[0x31] = 0x04;
	ram[0x18] = 3;
	Bytes contents = sector_pattern(20, 20);
	memcpy(ram + 0x400, contents.data(), 256);
	uint8 sum = 0;
	for (uint8 b : contents)
		sum ^= b;
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "error byte " << int(c.error_byte));
		ram[0x19] = c.sector;
		job->WriteSector();
		Bytes header, data;
		Rewind(3);
		ReadSector(c.sector, header, data);
		EXPECT_EQ(Bytes(data.begin() + 1, data.begin() + 257), contents);
		EXPECT_EQ(header[1] == (c.sector ^ 3 ^ 'X' ^ 'Y') && data[0] == 0x07 && data[257] == sum,
			c.mended_by_write);
	}
	ram[0x51] = 3;
	ram[0x3d] = 0;
	ram[0x12] = 'X';
	ram[0x13] = 'Y';
	job->FormatTrack();
	Bytes fill(256, 0x01);
	fill[0] = 0x4b;
	ExpectSector(3, 3, fill, 'X', 'Y');
}

TEST_F(GCRLayer, FormatTrackWritesTheFillAndTheNewId)
{
	Open();
	ram[0x3d] = 1;
	ram[0x13] = 'N';
	ram[0x14] = 'W';
	Bytes fill(256, 0x01);
	fill[0] = 0x4b;
	const int tracks[] = { 1, 20, 35 };
	for (int t : tracks) {
		ram[0x51] = t;
		job->FormatTrack();
		job->Flush();
		std::string image = card.ReadFile("disk.d64");
		for (int s = 0; s < SectorsOf(t); s++)
			EXPECT_EQ(image.substr(SectorOffset(t, s), 256), std::string(fill.begin(), fill.end()));
		ExpectSector(t, SectorsOf(t) - 1, fill, 'N', 'W');
	}
	std::string before = card.ReadFile("disk.d64");
	ram[0x51] = 36;
	job->FormatTrack();
	ram[0x51] = 0;
	job->FormatTrack();
	job->Flush();
	EXPECT_EQ(card.ReadFile("disk.d64"), before);
	ExpectSector(2, 0, sector_pattern(2, 0), 'X', 'Y');
}

// Images the layer accepts, with where their sectors start; and files it refuses
TEST_F(GCRLayer, ImageVariants)
{
	std::string d64 = patterned_image();
	std::string x64 = std::string("\x43\x15\x41\x64\x01\x02\x00\x23", 8) + std::string(56, '\0') + d64;
	std::string with_errors = d64 + std::string(683, '\x01');
	std::string forty_tracks = d64 + std::string(196608 - D64_SIZE, '\x77');
	const struct {
		const char *name;
		std::string contents;
		bool usable;
	} images[] = {
		{ .name = "plain.d64", .contents = d64, .usable = true },
		{ .name = "errors.d64", .contents = with_errors, .usable = true },
		{ .name = "forty.d64", .contents = forty_tracks, .usable = true },
		{ .name = "image.x64", .contents = x64, .usable = true },
		{ .name = "short.d64", .contents = d64.substr(0, D64_SIZE - 1), .usable = false },
		{ .name = "short.x64", .contents = x64.substr(0, D64_SIZE + 63), .usable = false },
		{ .name = "empty.d64", .contents = "", .usable = false },
	};
	for (const auto &image : images) {
		SCOPED_TRACE(image.name);
		card.WriteFile(image.name, image.contents);
		Open(("/rd/" + std::string(image.name)).c_str());
		if (image.usable) {
			ExpectSector(18, 1, sector_pattern(18, 1), 'X', 'Y');
			ExpectSector(35, 16, sector_pattern(35, 16), 'X', 'Y');
		} else {
			// No SYNC anywhere on the track: the head runs past every byte
			Bytes track = Read(21 * SECTOR_GCR);
			EXPECT_EQ(track, Bytes(track.size(), 0x55));
		}
	}
	Open("/rd/missing.d64");
	EXPECT_FALSE(job->SyncFound());
}

// A file on the card and whether it is a disk image
struct ImageFile {
	const char *name;
	std::string contents;
	bool usable;
};

// Both drives read images through the same block layer, so they take and refuse the same files;
// the GCR layer shows the sectors of the first 35 tracks wherever the format puts them
TEST_F(GCRLayer, AcceptsExactlyTheImagesTheImageDriveAccepts)
{
	std::string d64 = patterned_image();
	auto x64 = [&](uint8 tracks, const std::string &sectors) {
		return std::string("\x43\x15\x41\x64\x01\x02\x00", 7) + std::string(1, tracks) + std::string(56, '\0') + sectors;
	};
	std::string forty_tracks = d64 + std::string(196608 - D64_SIZE, '\x77');
	const ImageFile images[] = {
		{ .name = "plain.d64", .contents = d64, .usable = true },
		{ .name = "errors.d64", .contents = d64 + std::string(683, '\x01'), .usable = true },
		{ .name = "forty.d64", .contents = forty_tracks, .usable = true },
		{ .name = "forty_errors.d64", .contents = forty_tracks + std::string(768, '\x01'), .usable = true },
		{ .name = "image.x64", .contents = x64(35, d64), .usable = true },
		{ .name = "forty.x64", .contents = x64(40, forty_tracks), .usable = true },
		{ .name = "short.d64", .contents = d64.substr(0, D64_SIZE - 1), .usable = false },
		{ .name = "long.d64", .contents = d64 + std::string(1000, '\0'), .usable = false },
		{ .name = "short.x64", .contents = x64(35, d64).substr(0, D64_SIZE + 63), .usable = false },
		{ .name = "short40.x64", .contents = x64(40, d64), .usable = false },
		{ .name = "tracks41.x64", .contents = x64(41, forty_tracks + std::string(17 * 256, '\0')), .usable = false },
		{ .name = "signature4.x64", .contents = std::string("\x43\x15\x41\x64\x00\x00\x00\x23", 8) + std::string(56, '\0') + d64, .usable = false },
		{ .name = "empty.d64", .contents = "", .usable = false },
	};
	for (const auto &image : images) {
		SCOPED_TRACE(image.name);
		card.WriteFile(image.name, image.contents);
		std::string path = "/rd/" + std::string(image.name);
		ImageDrive drive(nullptr, path.c_str());
		Open(path.c_str());
		bool sync = false;
		for (int i = 0; i < GCR_TRACK_SIZE && !sync; i++)
			sync = job->SyncFound();
		EXPECT_EQ(drive.Ready, image.usable);
		EXPECT_EQ(sync, image.usable);
		if (image.usable)
			ExpectSector(35, 16, sector_pattern(35, 16), 'X', 'Y');
	}
}

// Off, the layer holds neither the image nor the GCR buffer: the head reads $55 without SYNC and
// stays on its half-track. On again, the image is read afresh from the card.
TEST_F(GCRLayer, SwitchingOffClosesTheImageAndFreesTheSurface)
{
	Open();
	MoveTo(36);
	Prefs prefs = ThePrefs;
	prefs.Emul1541Proc = false;
	job->NewPrefs(&prefs);
	ThePrefs = prefs;

	std::string before = card.ReadFile("disk.d64");
	ram[0x30] = 0x00;
	ram[0x31] = 0x03;
	ram[0x18] = 1;
	ram[0x19] = 0;
	job->WriteSector();
	EXPECT_EQ(card.ReadFile("disk.d64"), before);
	for (int i = 0; i < GCR_TRACK_SIZE; i++)
		ASSERT_FALSE(job->SyncFound());
	EXPECT_EQ(Read(3), Bytes(3, 0x55));
	EXPECT_EQ(state().current_halftrack, 36);
	EXPECT_EQ(state().gcr_ptr, 17u * 7434);

	std::string changed = before;
	changed.replace(0, 256, 256, '\xa5');
	card.WriteFile("disk.d64", changed);
	prefs.Emul1541Proc = true;
	job->NewPrefs(&prefs);
	ThePrefs = prefs;
	EXPECT_EQ(state().current_halftrack, 36);
	ExpectSector(1, 0, Bytes(256, 0xa5), 'X', 'Y');
	for (int i = 0; i < 256; i++)
		ram[0x300 + i] = i;
	job->WriteSector();
	job->Flush();
	EXPECT_EQ(card.ReadFile("disk.d64").substr(0, 4), std::string("\x00\x01\x02\x03", 4));
}

// The DOS's writes stay in the drive until it rests (or the image is given up): then the card
// gets the whole image at once, its error bytes as the writes left them, and no temporary file
TEST_F(GCRLayer, WritesReachTheCardWhenTheDriveRests)
{
	std::string errors(683, '\x01');
	errors[SectorOffset(1, 0) / 256] = '\x05';
	const std::string before = patterned_image() + errors;
	card.WriteFile("disk.d64", before);
	Open();
	ram[0x30] = 0x00;
	ram[0x31] = 0x03;
	ram[0x18] = 1;
	for (int i = 0; i < 256; i++)
		ram[0x300 + i] = 0xc0 ^ i;
	for (int sector : { 0, 1 }) {
		ram[0x19] = sector;
		job->WriteSector();
	}
	EXPECT_EQ(card.ReadFile("disk.d64"), before) << "nothing reaches the card while the DOS works";
	job->DriveResting();
	std::string after = card.ReadFile("disk.d64");
	ASSERT_EQ(after.size(), before.size());
	std::string written(ram + 0x300, ram + 0x400);
	EXPECT_EQ(after.substr(0, 512), written + written);
	EXPECT_EQ(after.substr(512, D64_SIZE - 512), before.substr(512, D64_SIZE - 512));
	EXPECT_EQ(after.substr(D64_SIZE), errors.replace(0, 1, "\x01")) << "the rewritten sector lost its error";
	EXPECT_FALSE(std::ifstream(card.host_dir() + "/.disk.d64.part").good()) << "temporary file left";

	ram[0x19] = 2;
	job->WriteSector();
	job.reset();
	EXPECT_EQ(card.ReadFile("disk.d64").substr(512, 256), written) << "written back at the end";
}

TEST_F(GCRLayer, StateRecordRoundTripAndOutOfRangeValues)
{
	Open();
	MoveTo(36);
	Read(1000);
	Job1541State s = state();
	EXPECT_EQ(s.current_halftrack, 36);
	EXPECT_EQ(s.gcr_ptr, 17u * 7434 + 1000);

	MoveTo(2);
	job->SetState(&s);
	Job1541State t = state();
	EXPECT_EQ(t.current_halftrack, 36);
	EXPECT_EQ(t.gcr_ptr, s.gcr_ptr);
	Read(354 - 1000 % 354);
	EXPECT_EQ(Read(2), Bytes({ 0xff, 0x52 }));

	// A record from a file may hold anything: the head stays on the disk, the position on its track
	const struct {
		int32 halftrack;
		uint32 ptr;
		int32 kept_halftrack;
		uint32 kept_ptr;
	} cases[] = {
		{ .halftrack = 200, .ptr = 0, .kept_halftrack = 70, .kept_ptr = 34 * 7434 },
		{ .halftrack = -5, .ptr = 0x7fffffff, .kept_halftrack = 2, .kept_ptr = 0 },
		{ .halftrack = 36, .ptr = 0, .kept_halftrack = 36, .kept_ptr = 17 * 7434 },
		{ .halftrack = 36, .ptr = 18 * 7434, .kept_halftrack = 36, .kept_ptr = 17 * 7434 },
	};
	for (const auto &c : cases) {
		Job1541State bad = { c.halftrack, c.ptr, true, true };
		job->SetState(&bad);
		t = state();
		EXPECT_EQ(t.current_halftrack, c.kept_halftrack);
		EXPECT_EQ(t.gcr_ptr, c.kept_ptr);
		EXPECT_TRUE(t.write_protected);
		EXPECT_TRUE(t.disk_changed);
	}
}

} // namespace
