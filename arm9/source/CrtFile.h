// The .crt cartridge container: its 64-byte header and the CHIP packets that follow it.
#ifndef CRTFILE_H
#define CRTFILE_H

#include "sysdeps.h"

#include <cstdio>

const int CRT_HEADER_SIZE = 64;
const int CRT_CHIP_HEADER_SIZE = 16;
const int CRT_NAME_SIZE = 32;

// The container's hardware types that the machine emulates
enum CrtType {
	CRT_NORMAL = 0,
	CRT_SIMONS_BASIC = 4,
	CRT_OCEAN = 5,
	CRT_EPYX_FASTLOAD = 10,
	CRT_SYSTEM3 = 15,
	CRT_DINAMIC = 17,
	CRT_MAGIC_DESK = 19,
	CRT_EASYFLASH = 32,
};

// Kinds of memory a CHIP packet holds
enum { CRT_CHIP_ROM = 0, CRT_CHIP_RAM = 1, CRT_CHIP_FLASH = 2 };

// The header; the expansion port lines as the cartridge drives them at power-on (true: high,
// not asserted)
struct CrtHeader {
	uint32 header_length;
	uint8 version_major, version_minor;
	uint16 type;
	bool exrom, game;
	char name[CRT_NAME_SIZE + 1];
};

// A CHIP packet's header: what its data is and where it goes
struct CrtChip {
	uint32 packet_length;
	uint16 kind;
	uint16 bank;
	uint16 load_address;
	uint16 size;
};

// The reason a header or packet cannot be used (a phrase that follows the file's name), or
// nullptr when it can. The header's length below 64 counts as 64: files of that mistake are common.
const char *ParseCrtHeader(const uint8 *bytes, CrtHeader *header);
const char *ParseCrtChip(const uint8 *bytes, CrtChip *chip);

// Reads the next CHIP packet header of f into *chip: nullptr when one was read, CRT_END at the
// end of the file, else the reason it cannot be used
extern const char CRT_END[];
const char *ReadCrtChip(FILE *f, CrtChip *chip);

// Writes a header (64 bytes) and a CHIP packet header
void EncodeCrtHeader(const CrtHeader &header, uint8 *bytes);
void EncodeCrtChip(const CrtChip &chip, uint8 *bytes);

#endif
