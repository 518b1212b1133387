/*
 * Builds a D64 image in a byte vector and reads files back out of a finished one. The constructor
 * lays down an empty disk; AddFile then takes blocks from a running position kept between calls,
 * marks them used in the BAM and chains them. Builder and reader share the sector arithmetic and
 * the name padding.
 */
#include "drive_disk.h"

int SectorsOf(int track)
{
	return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

// Tracks count from 1, sectors from 0: track 18, sector 0 follows 17 * 21 = 357 blocks, at byte
// 91392.
long SectorOffset(int track, int sector)
{
	long before = 0;
	for (int t = 1; t < track; t++)
		before += SectorsOf(t);
	return (before + sector) * 256;
}

static void pad_name(uint8 *to, const std::string &name)
{
	for (int i = 0; i < 16; i++)
		to[i] = i < static_cast<int>(name.size()) ? name[i] : 0xa0;
}

TestDisk::TestDisk(const std::string &name, const std::string &id) : image(D64_SIZE, 0)
{
	uint8 *bam = Block(18, 0);
	bam[0] = 18;
	bam[1] = 1;
	bam[2] = 0x41;
	for (int t = 1; t <= D64_TRACKS; t++) {
		uint8 *entry = bam + 4 * t;
		int n = SectorsOf(t);
		entry[0] = n;
		for (int s = 0; s < n; s++)
			entry[1 + s / 8] |= 1 << (s % 8);
	}
	memset(bam + 0x90, 0xa0, 0x1b);
	pad_name(bam + 0x90, name);
	bam[0xa2] = id[0];
	bam[0xa3] = id[1];
	bam[0xa5] = '2';
	bam[0xa6] = 'A';
	allocate(18, 0);
	allocate(18, 1);
	Block(18, 1)[1] = 0xff;
}

// The free count drops unconditionally, so a block may be allocated only once.
void TestDisk::allocate(int track, int sector)
{
	uint8 *entry = Block(18, 0) + 4 * track;
	entry[0]--;
	entry[1 + sector / 8] &= ~(1 << (sector % 8));
}

void TestDisk::AddFile(const std::string &name, const Bytes &contents)
{
	uint8 *dir = Block(18, 1);
	uint8 *entry = dir + 2;
	while (entry[0])
		entry += 32;
	entry[0] = 0x82;
	entry[1] = next_track;
	entry[2] = next_sector;
	pad_name(entry + 3, name);

	size_t pos = 0;
	int blocks = 0;
	do {
		int track = next_track, sector = next_sector;
		allocate(track, sector);
		blocks++;
		// Moves on before the block is filled, since its link names the next one; track 18 is left
		// to the BAM and directory.
		if (++next_sector == SectorsOf(next_track)) {
			next_sector = 0;
			if (++next_track == 18)
				next_track++;
		}
		uint8 *block = Block(track, sector);
		size_t n = std::min<size_t>(254, contents.size() - pos);
		memcpy(block + 2, contents.data() + pos, n);
		pos += n;
		if (pos < contents.size()) {
			block[0] = next_track;
			block[1] = next_sector;
		} else {
			block[0] = 0;
			// Index of the last used byte, data starting at 2: 208 remaining bytes give 209, an
			// empty file 1.
			block[1] = n + 1;
		}
	} while (pos < contents.size());
	entry[28] = blocks;
	entry[29] = blocks >> 8;
}

Bytes ReadFileFromImage(const std::string &image, const std::string &name)
{
	auto block = [&](int track, int sector) {
		return reinterpret_cast<const uint8 *>(image.data()) + SectorOffset(track, sector);
	};
	Bytes result;
	uint8 padded[16];
	pad_name(padded, name);
	for (int t = 18, s = 1, dirs = 0; t != 0 && dirs < 19; dirs++) {
		const uint8 *dir = block(t, s);
		for (int i = 0; i < 8; i++) {
			const uint8 *entry = dir + 32 * i + 2;
			if (!entry[0] || memcmp(entry + 3, padded, 16) != 0)
				continue;
			int ft = entry[1], fs = entry[2];
			// The count ends a chain that loops, 683 being the blocks on 35 tracks.
			for (int blocks = 0; ft >= 1 && ft <= D64_TRACKS && blocks < 683; blocks++) {
				const uint8 *b = block(ft, fs);
				int used = b[0] ? 254 : b[1] - 1;
				result.insert(result.end(), b + 2, b + 2 + used);
				ft = b[0];
				fs = b[1];
			}
			return result;
		}
		t = dir[0];
		s = dir[1];
	}
	return result;
}
