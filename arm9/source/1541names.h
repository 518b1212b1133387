// C64 file names: PETSCII conversion, patterns, and the listings of the drives that are no disk.
#ifndef C1541NAMES_H
#define C1541NAMES_H

#include "sysdeps.h"

#include <sys/types.h>

// One file of an archive or of a disk image listing
struct c64_dir_entry {
	c64_dir_entry(const uint8 *n, int t, bool o, bool p, size_t s, off_t ofs, uint8 sal, uint8 sah);

	uint8 name[17];
	int type;
	bool is_open;
	bool is_protected;
	size_t size;
	off_t offset;
	uint8 sa_lo, sa_hi;
};

// Directory listings of the host-directory and archive drives: a BASIC program at $0401 of
// 32-byte lines (the first with the load address in front)
const int LISTING_LINE = 32;
// Header line: the title (16 bytes, a zero byte ends it early) and the ID "00 2A"
void listing_header(uint8 *line, const uint8 *title);
// File line: block count, the quoted name (at most 16 bytes, zero-terminated), the type letters
void listing_file(uint8 *line, int blocks, const uint8 *name, int type);
// Last line: "BLOCKS FREE." with no free blocks, and the end of the program
void listing_end(uint8 *line);
// The file pattern of a listing command behind its "$": "0" alone lists all, "0:" is dropped,
// and "=T" behind the pattern keeps only the files of type T, as the 1541 DOS does: D, S, P, U,
// R give the type numbers 0..4 (DEL..REL), any other letter a type no file has; without "=T"
// the type is LIST_ANY_TYPE
const int LIST_ANY_TYPE = -1;
void listing_pattern(const uint8 *&pattern, int &pattern_len, int &type);
// A file of type number type (0..7) against the type of a listing command
inline bool listing_type_matches(int listed_type, int type)
{
	return listed_type == LIST_ANY_TYPE || listed_type == type;
}
// A name (zero-terminated) against a pattern: '*' matches the rest, '?' any one character
bool match_name(const uint8 *pattern, int pattern_len, const uint8 *name);

// Disk and file names: 16 bytes, padded with $A0
const int NAME_LENGTH = 16;

// A name into its 16-byte field, cut there or padded with $A0
void put_name(uint8 *field, const uint8 *name, int name_len);

// The first byte c in [from, end), or nullptr
inline const uint8 *find_byte(const uint8 *from, const uint8 *end, uint8 c)
{
	if (from >= end)
		return nullptr;
	return static_cast<const uint8 *>(memchr(from, c, end - from));
}

// PETSCII <-> host character conversion
uint8 ascii2petscii(char c);
void ascii2petscii(uint8 *dest, const char *src, int n);
char petscii2ascii(uint8 c);
void petscii2ascii(char *dest, const uint8 *src, int n);


#endif
