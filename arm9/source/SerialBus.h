// The serial bus lines between the C64 (CIA 2 port A) and the processor-level 1541 (VIA 1 port B):
// the line byte each side drives, the level on the bus, and what each port reads of it. Inline,
// as both processors' port accesses use them.
#ifndef SERIALBUS_H
#define SERIALBUS_H

#include "sysdeps.h"

// Line bits of a side's line byte: 1 = released, 0 = pulled low. The bus level of a line is the
// AND of both sides.
const uint8 IEC_DATA = 0x80;
const uint8 IEC_CLK = 0x40;
const uint8 IEC_ATN = 0x10;
const uint8 IEC_RELEASED = IEC_DATA | IEC_CLK | IEC_ATN;

// The C64's side. Its bus drivers invert: CIA 2 port A bit 3 (ATN), bit 4 (CLK) and bit 5 (DATA)
// pull their line low when driven high or left as inputs.
inline uint8 c64_serial_lines(uint8 pra, uint8 ddra)
{
	uint8 released = ~pra & ddra;
	return ((released << 2) & (IEC_DATA | IEC_CLK)) | ((released << 1) & IEC_ATN);
}

// CIA 2 port A bits 6 (CLK) and 7 (DATA) read the bus level
inline uint8 c64_serial_inputs(uint8 c64_lines, uint8 drive_lines)
{
	return c64_lines & drive_lines;
}

// The drive's side from VIA 1 port B, whose outputs invert too: bit 1 DATA, bit 3 CLK. DATA also
// drops while the ATN acknowledge output (bit 4, 1 while it is an input) equals the ATN level.
inline uint8 drive_serial_lines(uint8 prb, uint8 ddrb, uint8 c64_lines)
{
	uint8 u = ~prb & ddrb;
	uint8 w = ~u ^ c64_lines;
	return ((u << 6) & (w << 3) & IEC_DATA) | ((u << 3) & IEC_CLK);
}

// VIA 1 port B as the drive reads it: bit 7 NOT ATN, bits 5-6 device 8, bits 1, 3, 4 the outputs
// as latched, bit 2 NOT CLK, bit 0 NOT DATA
inline uint8 drive_serial_inputs(uint8 prb, uint8 c64_lines, uint8 drive_lines)
{
	uint8 lines = c64_lines & drive_lines;
	return (((prb & 0x1a) | (lines >> 7) | ((c64_lines << 3) & 0x80) | ((lines >> 4) & 0x04)) & 0x9f) ^ 0x85;
}

#endif
