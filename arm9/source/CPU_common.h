// Tables and helpers shared by the two 6502-family processors (the C64's 6510 and the 1541's 6502).
#ifndef CPU_COMMON_H
#define CPU_COMMON_H

#include "sysdeps.h"

#include <cstdint>

// Cycles charged for each opcode. Branches hold the not-taken count; a taken branch costs one
// more, or two more when it lands in another page; an indexed read (abs,X, abs,Y, (zp),Y) holds the
// count without a page crossing, which costs one more. Halting opcodes and the trap opcode $F2 hold
// a small fixed charge. In the header, so that the core's charge for a known opcode is a constant;
// one row per high nibble of the opcode.
inline constexpr uint8 OPCODE_CYCLES[256] = {
	7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
	6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
	6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
	6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
	2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
	2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
	2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
	2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
	2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
	2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
	2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
};

// Forces a helper of the instruction core inline
#define CORE_INLINE __attribute__((always_inline))
// Keeps a slow path of the core out of line, whole: a processor's full address decode (the core
// calls it only for the 0 pages of its PageMap) and its hooks
#define CORE_DECODE __attribute__((noinline))

// How the interrupt decision at the next instruction boundary differs (a processor's
// interrupt_hold): it takes no IRQ (the I flag before CLI or PLP cleared it), it takes a pending
// IRQ though I is set (the I flag before SEI or PLP set it), or it takes nothing (one instruction
// runs first)
const uint8 HOLD_IRQ = 0x01;
const uint8 TAKE_IRQ = 0x02;
const uint8 HOLD_ALL = 0x04;

// Status byte bits
const uint8 STATUS_N = 0x80;
const uint8 STATUS_V = 0x40;
const uint8 STATUS_1 = 0x20;
const uint8 STATUS_B = 0x10;
const uint8 STATUS_D = 0x08;
const uint8 STATUS_I = 0x04;
const uint8 STATUS_Z = 0x02;
const uint8 STATUS_C = 0x01;

// N and Z in one value: Z is set when its low byte is zero, N when bit 7 or bit 8 is set. A
// result byte is its own flag value; make_nz gives a value for two independent flags.
const uint32 NZ_NEGATIVE = 0x180;
const uint32 NZ_RESULT = 0xff;

// Z of the value (as a shift, which the ARM does in one instruction that sets its own flags)
inline bool nz_zero(uint32 nz)
{
	return (nz << 24) == 0;
}

inline uint32 make_nz(bool n, bool z)
{
	return z ? (n ? 0x100 : 0) : (n ? 0x80 : 0x01);
}

// Assembles the status byte from the flag representation; bit 5 set, B clear.
inline uint8 pack_status(uint32 nz, bool v_flag, bool d_flag, bool i_flag, bool c_flag)
{
	return ((nz & NZ_NEGATIVE) ? STATUS_N : 0) | (v_flag ? STATUS_V : 0) | STATUS_1 | (d_flag ? STATUS_D : 0)
		| (i_flag ? STATUS_I : 0) | ((nz & NZ_RESULT) ? 0 : STATUS_Z) | (c_flag ? STATUS_C : 0);
}

// Every byte of the page the core fetches opcodes from where the decode answers: the halting
// opcode $02, whose case takes the real opcode from the decode when its page is a decode page.
const uint8 OPCODE_FETCH_DECODE = 0x02;

struct DecodeFetchPage {
	uint8 bytes[256];
	constexpr DecodeFetchPage() : bytes()
	{
		for (uint8 &b : bytes)
			b = OPCODE_FETCH_DECODE;
	}
};
inline constexpr DecodeFetchPage DECODE_FETCH_PAGE{};

// The address space by 256-byte page as the instruction core reaches it: for a page of plain
// memory (RAM or ROM) the address of its first byte less the page's own address, so that adding
// a full address gives the byte's; 0 where the processor's own decode answers (chips, the
// processor port, open bus). The core reads and writes through it and falls back to the decode
// on a 0 page, so every page set here must mean exactly what the decode does. Entry 256 is always
// 0: an address that ran past $FFFF (an operand after $FFFF, abs,X or (zp),Y wrapping) takes the
// decode, which wraps it, so the core masks none of these addresses itself. Opcodes come from
// fetch, which is read where that is set and DECODE_FETCH_PAGE elsewhere, so that an opcode
// fetch needs no test.
struct PageMap {
	// Side by side, so that an opcode fetch reaches fetch with the index of read
	struct Page {
		uintptr_t read;
		uintptr_t fetch;
	};
	Page page[257];
	// Unused: it puts write where the ARM reaches it with one addition to the index
	Page spare = {};
	uintptr_t write[257] = {};

	PageMap()
	{
		for (unsigned i = 0; i <= 256; i++)
			page[i] = { 0, decode_fetch(i) };
	}

	// Pages first..first+count-1 read from and write to consecutive pages at rd and wr (null: decode)
	void Map(unsigned first, unsigned count, const uint8 *rd, uint8 *wr)
	{
		for (unsigned i = 0; i < count; i++) {
			uintptr_t start = (first + i) << 8;
			uintptr_t read = rd ? reinterpret_cast<uintptr_t>(rd + (i << 8)) - start : 0;
			page[first + i] = { read, rd ? read : decode_fetch(first + i) };
			write[first + i] = wr ? reinterpret_cast<uintptr_t>(wr + (i << 8)) - start : 0;
		}
	}

private:
	static uintptr_t decode_fetch(unsigned i)
	{
		return reinterpret_cast<uintptr_t>(DECODE_FETCH_PAGE.bytes) - (i << 8);
	}
};

// Splits a status byte into the flag representation; bits 4 and 5 are ignored.
inline void unpack_status(uint8 p, uint32 &nz, bool &v_flag, bool &d_flag, bool &i_flag, bool &c_flag)
{
	nz = make_nz(p & STATUS_N, p & STATUS_Z);
	v_flag = p & STATUS_V;
	d_flag = p & STATUS_D;
	i_flag = p & STATUS_I;
	c_flag = p & STATUS_C;
}

#endif
