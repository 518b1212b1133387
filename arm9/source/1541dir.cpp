// The directory of a disk image: its entries, the one walk along its chain of sectors, name
// patterns, and the list of files that the file browser shows.
#include "1541dir.h"

#include <fat.h>

// Longest directory chain searched
const int MAX_DIR_SECTORS = 19;

bool DirChain::NextEntry(FILE *f, image_file_desc &desc)
{
	if (entry + 1 < DIR_ENTRIES) {
		entry++;
		return true;
	}
	entry = DIR_ENTRIES;
	if (!next_sector(f, desc))
		return false;
	entry = 0;
	return true;
}

bool DirChain::next_sector(FILE *f, image_file_desc &desc)
{
	int t = DIR_TRACK, s = 1;
	if (count > 0) {
		t = buf[0];
		s = buf[1];
		if (t == 0 || count >= MAX_DIR_SECTORS || error != ERR_OK)
			return false;
	}
	track = t;
	sector = s;
	error = read_sector(f, desc, t, s, buf);
	if (error != ERR_OK)
		return false;
	count++;
	return true;
}

// Pattern with '*' and '?' against a name padded with $A0
bool match_padded_name(const uint8 *pattern, int pattern_len, const uint8 *name)
{
	int n = pattern_len < NAME_LENGTH ? pattern_len : NAME_LENGTH;
	for (int i = 0; i < n; i++) {
		if (pattern[i] == '*')
			return true;
		if (pattern[i] != '?' && pattern[i] != name[i])
			return false;
	}
	return n == NAME_LENGTH || name[n] == 0xa0;
}

bool ReadImageDirectory(const char *path, std::vector<c64_dir_entry> &vec)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;
	image_file_desc desc;
	if (!parse_image_file(f, desc)) {
		fclose(f);
		return false;
	}

	uint8 dir[SECTOR_SIZE], block[SECTOR_SIZE];
	DirChain chain(dir);
	while (chain.NextEntry(f, desc)) {
		const uint8 *de = chain.Entry();
		if (de[DE_TYPE] == 0)
			continue;
		uint8 name[17];
		int len = 0;
		while (len < NAME_LENGTH && de[DE_NAME + len] != 0xa0) {
			name[len] = de[DE_NAME + len];
			len++;
		}
		name[len] = 0;
		int type = de[DE_TYPE] & DE_TYPE_MASK;
		if (type > FTYPE_UNKNOWN)
			type = FTYPE_UNKNOWN;
		uint8 sa_lo = 0, sa_hi = 0;
		if (read_sector(f, desc, de[DE_TRACK], de[DE_SECTOR], block) == ERR_OK) {
			sa_lo = block[2];
			sa_hi = block[3];
		}
		size_t size = size_t(de[DE_BLOCKS] | (de[DE_BLOCKS + 1] << 8)) * 254;
		vec.push_back(c64_dir_entry(name, type, !(de[DE_TYPE] & DE_CLOSED), (de[DE_TYPE] & DE_LOCKED) != 0, size, 0, sa_lo, sa_hi));
	}
	fclose(f);
	return true;
}

