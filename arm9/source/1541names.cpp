// C64 file names: PETSCII conversion, patterns, and the listings of the drives that are no disk.
#include "1541names.h"

// Supplies the building blocks with which drives that have no disk imitate a 1541: directory
// entries, listing lines, name matching and character conversion. A listing is a listing_header
// line, one listing_file line per file and a listing_end line, with the caller moving on 32 bytes
// each time. Before that, listing_pattern splits the command text into a name pattern and a type
// to filter by. All results go into the caller's buffers, and no state is kept between calls.
c64_dir_entry::c64_dir_entry(const uint8 *n, int t, bool o, bool p, size_t s, off_t ofs, uint8 sal, uint8 sah)
	: type(t), is_open(o), is_protected(p), size(s), offset(ofs), sa_lo(sal), sa_hi(sah)
{
	strncpy(reinterpret_cast<char *>(name), reinterpret_cast<const char *>(n), 16);
	name[16] = 0;
}

void listing_header(uint8 *line, const uint8 *title)
{
	static const uint8 start[8] = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
	static const uint8 end[8] = {0x22, 0x20, 0x30, 0x30, 0x20, 0x32, 0x41, 0x00};
	memcpy(line, start, 8);
	int i = 0;
	for (; i < 16 && title[i] != 0; i++)
		line[8 + i] = title[i];
	for (; i < 16; i++)
		line[8 + i] = ' ';
	memcpy(line + 24, end, 8);
}

void listing_file(uint8 *line, int blocks, const uint8 *name, int type)
{
	static const char type_names[5][4] = {"DEL", "SEQ", "PRG", "USR", "REL"};
	memset(line, ' ', LISTING_LINE);
	line[0] = 0x01;
	line[1] = 0x01;
	line[2] = static_cast<uint8>(blocks & 0xff);
	line[3] = static_cast<uint8>((blocks >> 8) & 0xff);
	// Shorter numbers get more blanks, so the quotes line up below 1000 blocks: 5 puts the quote
	// at offset 7, 120 at offset 5.
	int q = blocks >= 100 ? 5 : (blocks >= 10 ? 6 : 7);
	line[q] = 0x22;
	int len = 0;
	while (len < 16 && name[len] != 0)
		len++;
	memcpy(line + q + 1, name, len);
	line[q + 1 + len] = 0x22;
	memcpy(line + q + 19, type >= 0 && type <= 4 ? type_names[type] : "???", 3);
	line[31] = 0x00;
}

void listing_end(uint8 *line)
{
	static const uint8 last_line[LISTING_LINE] = {0x01, 0x01, 0x00, 0x00, 'B', 'L', 'O', 'C', 'K', 'S', ' ',
	                                              'F', 'R', 'E', 'E', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
	                                              ' ', ' ', ' ', ' ', ' ', ' ', 0x00, 0x00, 0x00};
	memcpy(line, last_line, LISTING_LINE);
}

// Beyond the eight type numbers of a directory entry: matches no file
const int NO_FILE_TYPE = 8;

void listing_pattern(const uint8 *&pattern, int &pattern_len, int &type)
{
	type = LIST_ANY_TYPE;
	if (pattern_len == 1 && pattern[0] == '0')
		pattern_len = 0;
	const uint8 *colon = pattern_len > 0 ? static_cast<const uint8 *>(memchr(pattern, ':', pattern_len)) : nullptr;
	if (colon != nullptr) {
		// With "0:A*" the colon is at index 1, so the length drops from 4 to 2 and "A*" remains.
		pattern_len -= static_cast<int>(colon + 1 - pattern);
		pattern = colon + 1;
	}
	const uint8 *equal = find_byte(pattern, pattern + pattern_len, '=');
	if (equal == nullptr)
		return;
	if (equal + 1 < pattern + pattern_len) {
		static const char type_letters[] = "DSPUR";
		const char *letter = strchr(type_letters, equal[1]);
		// strchr also finds the terminating zero, so a zero byte is excluded explicitly. "=P"
		// gives index 2, PRG.
		type = letter != nullptr && equal[1] != 0 ? static_cast<int>(letter - type_letters) : NO_FILE_TYPE;
	}
	pattern_len = static_cast<int>(equal - pattern);
}

void put_name(uint8 *field, const uint8 *name, int name_len)
{
	memset(field, 0xa0, NAME_LENGTH);
	if (name_len > NAME_LENGTH)
		name_len = NAME_LENGTH;
	if (name_len > 0)
		memcpy(field, name, name_len);
}

bool match_name(const uint8 *pattern, int pattern_len, const uint8 *name)
{
	for (int i = 0; i < pattern_len; i++) {
		if (pattern[i] == '*')
			return true;
		if (name[i] == 0 || (pattern[i] != '?' && pattern[i] != name[i]))
			return false;
	}
	// Every pattern byte has matched a non-zero name byte, so this index is at most the name's
	// terminator.
	return name[pattern_len] == 0;
}

uint8 ascii2petscii(char c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
		return static_cast<uint8>(c ^ 0x20);
	return static_cast<uint8>(c);
}

void ascii2petscii(uint8 *dest, const char *src, int n)
{
	// The zero byte is copied too, but a source of n or more characters leaves dest unterminated.
	while (n-- > 0 && (*dest++ = ascii2petscii(*src++)) != 0)
		;
}

char petscii2ascii(uint8 c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
		return static_cast<char>(c ^ 0x20);
	// The second range of shifted letters: $C1 becomes 'A', just as $61 does above.
	if (c >= 0xc1 && c <= 0xda)
		return static_cast<char>(c ^ 0x80);
	return static_cast<char>(c);
}

void petscii2ascii(char *dest, const uint8 *src, int n)
{
	while (n-- > 0 && (*dest++ = petscii2ascii(*src++)) != 0)
		;
}
