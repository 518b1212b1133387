// The image drive's directory: searching it by pattern, finding room for a new entry, and the
// listing that LOAD"$" reads.
#include "1541d64.h"

// Letters of the file types in the directory listing
static const char type_char_1[] = "DSPUREER";
static const char type_char_2[] = "EERSELQG";
static const char type_char_3[] = "LQGRL???";

uint8 *ImageDrive::dir_entry(int entry)
{
	return dir + entry * DIR_ENTRY_SIZE + 2;
}

// The next entry of a directory walk; a failure other than the chain's end is the DOS error
bool ImageDrive::next_dir_entry(DirChain &chain)
{
	if (chain.NextEntry(image.File(), image.desc))
		return true;
	if (chain.Error() != ERR_OK)
		set_error(chain.Error(), chain.Track(), chain.Sector());
	return false;
}

// The first or the next used entry that matches; a continued search goes on from the last one found
bool ImageDrive::find_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry, bool cont)
{
	search_failed = false;
	if (!cont)
		search.Restart();
	while (next_dir_entry(search)) {
		const uint8 *de = search.Entry();
		if (de[DE_TYPE] != 0 && match_padded_name(pattern, pattern_len, de + DE_NAME)) {
			dir_track = search.Track();
			dir_sector = search.Sector();
			entry = search.EntryIndex();
			return true;
		}
	}
	search_failed = search.Error() != ERR_OK;
	return false;
}

bool ImageDrive::find_first_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry)
{
	return find_file(pattern, pattern_len, dir_track, dir_sector, entry, false);
}

bool ImageDrive::find_next_file(const uint8 *pattern, int pattern_len, int &dir_track, int &dir_sector, int &entry)
{
	return find_file(pattern, pattern_len, dir_track, dir_sector, entry, true);
}

// A free directory entry; the directory grows by one sector when all are used
bool ImageDrive::alloc_dir_entry(int &track, int &sector, int &entry)
{
	DirChain chain(dir);
	while (next_dir_entry(chain)) {
		int t = chain.Track(), s = chain.Sector();
		if (chain.Entry()[DE_TYPE] == 0) {
			track = t;
			sector = s;
			entry = chain.EntryIndex();
			return true;
		}

		if (chain.EntryIndex() == DIR_ENTRIES - 1 && chain.InLastSector()) {
			// The new sector is cleared and allocated on the image before the chain links to it
			int nt = t, ns = s;
			if (!alloc_next_block(nt, ns, 3))
				return false;
			uint8 empty[SECTOR_SIZE];
			memset(empty, 0, sizeof(empty));
			empty[1] = 0xff;
			if (!write_sector(nt, ns, empty) || !flush_bam())
				return false;
			dir[0] = nt;
			dir[1] = ns;
			if (!write_sector(t, s, dir))
				return false;
			memset(dir, 0, sizeof(dir));
			dir[1] = 0xff;
			track = nt;
			sector = ns;
			entry = 0;
			return true;
		}
	}
	if (chain.Error() == ERR_OK)
		set_error(ERR_DIRERROR);
	return false;
}

// The directory as a BASIC program on channel 0; on a data channel the directory blocks are
// read as a file, starting with the BAM
void ImageDrive::open_directory(int channel, const uint8 *pattern, int pattern_len)
{
	if (channel != 0) {
		open_file_ts(channel, DIR_TRACK, 0);
		return;
	}
	int listed_type;
	listing_pattern(pattern, pattern_len, listed_type);

	uint8 *listing = new uint8[LISTING_SIZE];
	uint8 *p = listing;

	// Header line: disk name and ID in reverse
	*p++ = 0x01;
	*p++ = 0x04;
	*p++ = 0x01;
	*p++ = 0x01;
	*p++ = 0x00;
	*p++ = 0x00;
	*p++ = 0x12;
	*p++ = 0x22;
	const uint8 *header = bam.DiskName();
	for (int i = 0; i < BAM_HEADER_END - BAM_DISK_NAME; i++) {
		uint8 b = header[i];
		if (i == NAME_LENGTH)
			b = 0x22;
		else if (b == 0xa0)
			b = ' ';
		*p++ = b;
	}
	*p++ = 0x00;

	// One line per file
	DirChain chain(dir);
	while (next_dir_entry(chain)) {
		const uint8 *de = chain.Entry();
		if (de[DE_TYPE] == 0 || (pattern_len > 0 && !match_padded_name(pattern, pattern_len, de + DE_NAME)) ||
		    !listing_type_matches(listed_type, de[DE_TYPE] & DE_TYPE_MASK))
			continue;
		int blocks = de[DE_BLOCKS] | (de[DE_BLOCKS + 1] << 8);
		*p++ = 0x01;
		*p++ = 0x01;
		*p++ = blocks & 0xff;
		*p++ = blocks >> 8;
		*p++ = ' ';
		if (blocks < 100)
			*p++ = ' ';
		if (blocks < 10)
			*p++ = ' ';
		*p++ = 0x22;
		bool quoted = false;
		for (int i = 0; i < NAME_LENGTH; i++) {
			uint8 b = de[DE_NAME + i];
			if (b == 0xa0) {
				b = quoted ? ' ' : 0x22;
				quoted = true;
			}
			*p++ = b;
		}
		*p++ = quoted ? ' ' : 0x22;
		*p++ = (de[DE_TYPE] & DE_CLOSED) ? ' ' : '*';
		*p++ = type_char_1[de[DE_TYPE] & DE_TYPE_MASK];
		*p++ = type_char_2[de[DE_TYPE] & DE_TYPE_MASK];
		*p++ = type_char_3[de[DE_TYPE] & DE_TYPE_MASK];
		*p++ = (de[DE_TYPE] & DE_LOCKED) ? '<' : ' ';
		*p++ = ' ';
		if (blocks > 9)
			*p++ = ' ';
		if (blocks > 99)
			*p++ = ' ';
		*p++ = 0x00;
	}

	// Last line: free blocks
	int free_blocks = bam.BlocksFree();
	*p++ = 0x01;
	*p++ = 0x01;
	*p++ = free_blocks & 0xff;
	*p++ = free_blocks >> 8;
	memcpy(p, "BLOCKS FREE.", 12);
	p += 12;
	memset(p, ' ', 13);
	p += 13;
	*p++ = 0x00;
	*p++ = 0x00;
	*p++ = 0x00;

	channel_desc &c = ch[0];
	c.mode = CHMOD_DIRECTORY;
	c.writing = false;
	c.buf = listing;
	c.buf_ptr = listing;
	c.buf_len = p - listing;
}
