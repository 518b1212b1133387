// The .crt cartridge container: checking and coding its header and CHIP packet headers.
#include "CrtFile.h"

#include <cstring>

// Translates between the container's big-endian bytes and the CrtHeader and CrtChip structures,
// with checks only on the way in. The parsers fill the structure while they check it, so its
// contents count only when nullptr comes back. ReadCrtChip consumes just the 16 header bytes and
// leaves the file at the packet's data; the caller must move on by the rest of packet_length
// before the next call. The encoders trust their input.
static const char CRT_SIGNATURE[] = "C64 CARTRIDGE   ";
static const char CHIP_SIGNATURE[] = "CHIP";
const char CRT_END[] = "ends";

// Bytes a header or packet may hold beyond what it is known to contain
const uint32 MAX_PADDING = 0x10000;

// Numbers in the container are big-endian
static uint32 be32(const uint8 *p)
{
	// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
	// fit when shifted by 24. Bytes 00 00 20 10 give 0x2010.
	return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

static uint16 be16(const uint8 *p)
{
	return uint16((p[0] << 8) | p[1]);
}

static void put_be32(uint8 *p, uint32 v)
{
	p[0] = uint8(v >> 24);
	p[1] = uint8(v >> 16);
	p[2] = uint8(v >> 8);
	p[3] = uint8(v);
}

static void put_be16(uint8 *p, uint16 v)
{
	p[0] = uint8(v >> 8);
	p[1] = uint8(v);
}

const char *ParseCrtHeader(const uint8 *bytes, CrtHeader *header)
{
	if (memcmp(bytes, CRT_SIGNATURE, 16) != 0)
		return "is not a cartridge image (no .crt signature)";
	header->header_length = be32(bytes + 0x10);
	if (header->header_length < CRT_HEADER_SIZE)
		header->header_length = CRT_HEADER_SIZE;
	// Lengths from 64 to 65536 are kept as they are, so the first packet starts at header_length,
	// not always at 64.
	if (header->header_length > MAX_PADDING)
		return "has a header of an impossible length";
	header->version_major = bytes[0x14];
	header->version_minor = bytes[0x15];
	if (header->version_major < 1 || header->version_major > 2)
		return "has a .crt version this program does not know";
	header->type = be16(bytes + 0x16);
	header->exrom = bytes[0x18] != 0;
	header->game = bytes[0x19] != 0;
	memcpy(header->name, bytes + 0x20, CRT_NAME_SIZE);
	// A name may fill all 32 bytes without a zero; EncodeCrtHeader relies on this one for its
	// strlen.
	header->name[CRT_NAME_SIZE] = 0;
	return nullptr;
}

const char *ParseCrtChip(const uint8 *bytes, CrtChip *chip)
{
	if (memcmp(bytes, CHIP_SIGNATURE, 4) != 0)
		return "has a damaged CHIP packet (no CHIP signature)";
	chip->packet_length = be32(bytes + 4);
	chip->kind = be16(bytes + 8);
	chip->bank = be16(bytes + 10);
	chip->load_address = be16(bytes + 12);
	chip->size = be16(bytes + 14);
	if (chip->kind == CRT_CHIP_RAM)
		return "has a RAM chip, which is not supported";
	if (chip->kind != CRT_CHIP_ROM && chip->kind != CRT_CHIP_FLASH)
		return "has a CHIP packet of an unknown kind";
	if (chip->load_address != 0x8000 && chip->load_address != 0xa000 && chip->load_address != 0xe000)
		return "has a CHIP packet for an address other than $8000, $A000 or $E000";
	// 16 KB from $8000 ends at $BFFF; from $A000 or $E000 it would run beyond the ROM area.
	bool fits = chip->size == 0x1000 || chip->size == 0x2000 || (chip->size == 0x4000 && chip->load_address == 0x8000);
	if (!fits)
		return "has a CHIP packet of a size other than 4, 8 or 16 KB";
	// The size is at most 0x4000 by now, so the sum cannot wrap. An 8 KB chip needs at least
	// 0x2010.
	if (chip->packet_length < uint32(CRT_CHIP_HEADER_SIZE) + chip->size)
		return "has a CHIP packet shorter than its data";
	if (chip->packet_length > uint32(CRT_CHIP_HEADER_SIZE) + chip->size + MAX_PADDING)
		return "has a CHIP packet of an impossible length";
	return nullptr;
}

const char *ReadCrtChip(FILE *f, CrtChip *chip)
{
	uint8 bytes[CRT_CHIP_HEADER_SIZE];
	size_t got = fread(bytes, 1, sizeof(bytes), f);
	if (got == 0)
		return CRT_END;
	// One to 15 bytes mean a packet cut short, not the end of the file.
	if (got != sizeof(bytes))
		return "ends inside a CHIP packet";
	return ParseCrtChip(bytes, chip);
}

void EncodeCrtHeader(const CrtHeader &header, uint8 *bytes)
{
	memset(bytes, 0, CRT_HEADER_SIZE);
	memcpy(bytes, CRT_SIGNATURE, 16);
	// The length is written as 64 whatever header_length holds, so packets must follow directly
	// after these 64 bytes.
	put_be32(bytes + 0x10, CRT_HEADER_SIZE);
	bytes[0x14] = header.version_major;
	bytes[0x15] = header.version_minor;
	put_be16(bytes + 0x16, header.type);
	bytes[0x18] = header.exrom;
	bytes[0x19] = header.game;
	memcpy(bytes + 0x20, header.name, strlen(header.name));
}

void EncodeCrtChip(const CrtChip &chip, uint8 *bytes)
{
	memcpy(bytes, CHIP_SIGNATURE, 4);
	put_be32(bytes + 4, chip.packet_length);
	put_be16(bytes + 8, chip.kind);
	put_be16(bytes + 10, chip.bank);
	put_be16(bytes + 12, chip.load_address);
	put_be16(bytes + 14, chip.size);
}
