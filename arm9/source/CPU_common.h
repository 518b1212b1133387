// Tables and helpers shared by the two 6502-family processors (the C64's 6510 and the 1541's 6502).
#ifndef CPU_COMMON_H
#define CPU_COMMON_H

#include "sysdeps.h"

// Cycles charged for each opcode. Branches hold the not-taken count; a taken branch costs one
// more, or two more when it lands in another page. Halting opcodes and the trap opcode $F2 hold
// a small fixed charge.
extern const uint8 OPCODE_CYCLES[256];

// Forces a helper of the instruction core inline
#define CORE_INLINE __attribute__((always_inline))
// Keeps a processor's full address decode out of line, whole: the core calls it only for the
// null pages of its PageMap
#define CORE_DECODE __attribute__((noinline))

// Status byte bits
const uint8 STATUS_N = 0x80;
const uint8 STATUS_V = 0x40;
const uint8 STATUS_1 = 0x20;
const uint8 STATUS_B = 0x10;
const uint8 STATUS_D = 0x08;
const uint8 STATUS_I = 0x04;
const uint8 STATUS_Z = 0x02;
const uint8 STATUS_C = 0x01;

// Assembles the status byte from the flag representation (N and Z as result bytes); bit 5 set,
// B clear.
inline uint8 pack_status(uint8 n_flag, uint8 z_flag, bool v_flag, bool d_flag, bool i_flag, bool c_flag)
{
	return (n_flag & STATUS_N) | (v_flag ? STATUS_V : 0) | STATUS_1 | (d_flag ? STATUS_D : 0)
		| (i_flag ? STATUS_I : 0) | (z_flag ? 0 : STATUS_Z) | (c_flag ? STATUS_C : 0);
}

// The address space by 256-byte page as the instruction core reaches it: a page pointer where
// the page is plain memory (RAM or ROM), null where the processor's own decode answers (chips,
// the processor port, open bus). The core reads and writes through it and falls back to the
// decode on a null page, so every pointer set here must mean exactly what the decode does.
struct PageMap {
	const uint8 *read[256];
	uint8 *write[256];

	// Pages first..first+count-1 read from and write to consecutive pages at rd and wr (null: decode)
	void Map(unsigned first, unsigned count, const uint8 *rd, uint8 *wr)
	{
		for (unsigned i = 0; i < count; i++) {
			read[first + i] = rd ? rd + (i << 8) : nullptr;
			write[first + i] = wr ? wr + (i << 8) : nullptr;
		}
	}
};

// Splits a status byte into the flag representation; bits 4 and 5 are ignored.
inline void unpack_status(uint8 p, uint8 &n_flag, uint8 &z_flag, bool &v_flag, bool &d_flag, bool &i_flag,
	bool &c_flag)
{
	n_flag = p;
	z_flag = (p & STATUS_Z) ? 0 : 1;
	v_flag = p & STATUS_V;
	d_flag = p & STATUS_D;
	i_flag = p & STATUS_I;
	c_flag = p & STATUS_C;
}

#endif
