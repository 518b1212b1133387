// The 6526's serial shift register: bytes out on SP clocked by timer A, bytes in on CNT's rising edges.
//
// Output (CRA bit 6 set): a byte written to the data register goes to the shifter at once when
// it is idle, or waits there while a byte is shifting. Every timer A underflow toggles CNT:
// the odd ones pull it low and put the next bit (MSB first) on SP, the even ones let it rise, so
// a byte takes 16 underflows. At the 15th the waiting byte moves into the shifter and the
// interrupt source is set; the 16th completes the byte, and the next underflow starts the
// waiting one, so back-to-back bytes have no gap.
// Input (CRA bit 6 clear): each rising CNT edge shifts SP in; the 8th copies the byte to the
// data register and sets the interrupt source. On a C64 with nothing on the user port CNT has
// no edges, so a program never receives anything.
// Switching the direction drops the byte in progress and the waiting one and lets CNT rise.
//
// Not emulated: the cycle offsets within an underflow (the source comes with the 15th
// underflow, not 3 cycles after it) and the differences between chip batches.
#ifndef CIA_SERIAL_H
#define CIA_SERIAL_H

#include "sysdeps.h"

class CIAShiftRegister {
public:
	// Input mode, idle, data register $00, CNT and SP high
	void Reset();

	uint8 Read() const { return data; }
	void Write(uint8 byte);
	// The direction bit of CRA changed; true if the interrupt source is set
	bool SetOutput(bool output);
	// In output mode with a byte to send; only then do timer A underflows reach it
	bool Shifting() const { return underflows >= 0; }
	// One timer A underflow while shifting; true if the interrupt source is set
	bool TimerAUnderflow();
	// A rising edge on CNT from outside, with the level on SP; true if a byte is complete
	bool CNTRisingEdge(bool sp_level);

	// The pins as the chip drives them
	bool CNT() const { return cnt; }
	bool SP() const { return sp; }

	// The data register and the direction alone are in a snapshot; a transfer does not survive one
	void Load(uint8 byte, bool output);

private:
	uint8 data;		// the register: the byte last written (output) or received (input)
	uint8 shifter;		// the byte on its way out or in
	int underflows;		// output: underflows of the current byte so far (0-15), -1 when idle
	int bits_in;		// input: bits received of the current byte
	bool output;
	bool waiting;		// output: data holds a byte for the shifter
	bool next_taken;	// output: the shifter holds the next byte while the last bit of one goes out
	bool cnt, sp;
};

#endif
