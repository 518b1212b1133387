// The directory of a disk image: its entries, the one walk along its chain of sectors, name
// patterns, and the list of files that the file browser shows.
#ifndef C1541DIR_H
#define C1541DIR_H

#include <vector>

#include "1541image.h"

// A directory entry (the 30 bytes behind each 32-byte slot's link bytes): type with its flags,
// first block, name padded with $A0, side-sector block, the block of an "@" replacement, and the
// block count (low, high)
const int DE_TYPE = 0;
const int DE_TRACK = 1;
const int DE_SECTOR = 2;
const int DE_NAME = 3;
const int DE_SIDE_TRACK = 19;
const int DE_SIDE_SECTOR = 20;
const int DE_REPLACE_TRACK = 26;
const int DE_BLOCKS = 28;
const uint8 DE_CLOSED = 0x80;
const uint8 DE_LOCKED = 0x40;
const uint8 DE_TYPE_MASK = 0x07;

// Entries per directory sector, each 32 bytes with the link bytes in front of the first
const int DIR_ENTRIES = 8;
const int DIR_ENTRY_SIZE = 32;

// Walks the directory entry by entry (used or not) along the chain from track 18 sector 1, each
// sector read into the buffer in turn, for at most the longest directory. The walk ends after the
// last sector, at a bad link or at a sector that cannot be read; Error() then holds the DOS error
// (ERR_OK at the chain's end), Track() and Sector() the block it names.
class DirChain {
public:
	explicit DirChain(uint8 *buffer) : buf(buffer) {}

	void Restart()
	{
		count = 0;
		error = ERR_OK;
		entry = DIR_ENTRIES;
	}
	bool NextEntry(FILE *f, image_file_desc &desc);

	uint8 *Entry() const { return buf + entry * DIR_ENTRY_SIZE + 2; }
	int EntryIndex() const { return entry; }
	bool InLastSector() const { return buf[0] == 0; }
	int Track() const { return track; }
	int Sector() const { return sector; }
	int Error() const { return error; }

private:
	bool next_sector(FILE *f, image_file_desc &desc);

	uint8 *buf;
	int track = DIR_TRACK, sector = 1;
	int count = 0;
	int error = ERR_OK;
	int entry = DIR_ENTRIES;	// in the sector in the buffer; DIR_ENTRIES: the next entry is in the next sector
};

// A pattern with '*' and '?' against a name padded with $A0
bool match_padded_name(const uint8 *pattern, int pattern_len, const uint8 *name);

// The files of an image (for the front end)
bool ReadImageDirectory(const char *path, std::vector<c64_dir_entry> &vec);

#endif
