// A machine's 6510 stepped by single instructions that a test writes into RAM at a fixed
// address: reads and writes through the processor's own memory map.
#ifndef TESTS_CPU_STEPS_H
#define TESTS_CPU_STEPS_H

#include <initializer_list>

#include "CPUC64.h"

// The instruction at `at` (pc goes there), run by itself
inline void step_at(MOS6510 *cpu, uint8 *ram, uint16 at, std::initializer_list<uint8> instruction)
{
	MOS6510State s;
	cpu->GetState(&s);
	s.pc = at;
	cpu->SetState(&s);
	uint16 pc = at;
	for (uint8 b : instruction)
		ram[pc++] = b;
	cpu->EmulateLine(1);
}

// LDA adr: what the processor reads there
inline uint8 read_at(MOS6510 *cpu, uint8 *ram, uint16 at, uint16 adr)
{
	step_at(cpu, ram, at, { 0xad, uint8(adr), uint8(adr >> 8) });
	MOS6510State s;
	cpu->GetState(&s);
	return s.a;
}

// LDA #byte, STA adr
inline void write_at(MOS6510 *cpu, uint8 *ram, uint16 at, uint16 adr, uint8 byte)
{
	step_at(cpu, ram, at, { 0xa9, byte });
	step_at(cpu, ram, at, { 0x8d, uint8(adr), uint8(adr >> 8) });
}

#endif
