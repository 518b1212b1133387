// .crt files made by the cartridge tests: a header and CHIP packets, as bytes.
#ifndef TESTS_CART_UTIL_H
#define TESTS_CART_UTIL_H

#include <string>

#include "CrtFile.h"

inline std::string be32(uint32 v)
{
	return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
}

inline std::string be16(uint16 v)
{
	return { char(v >> 8), char(v) };
}

// The lines are the levels the cartridge drives at power-on (true: high)
inline std::string crt_header(uint16 type, bool exrom, bool game, uint32 length = 0x40, uint8 version = 1)
{
	std::string h = "C64 CARTRIDGE   " + be32(length) + char(version) + '\0' + be16(type) + char(exrom) + char(game);
	h.resize(0x20, '\0');
	h += "TEST CART";
	h.resize(0x40, '\0');
	return h;
}

// A CHIP packet whose data bytes are all `fill`, with `extra` bytes of padding
inline std::string crt_chip(uint16 bank, uint16 load, uint16 size, char fill, uint16 kind = CRT_CHIP_ROM,
	uint32 extra = 0)
{
	return "CHIP" + be32(0x10 + size + extra) + be16(kind) + be16(bank) + be16(load) + be16(size) +
	       std::string(size + extra, fill);
}

#endif
