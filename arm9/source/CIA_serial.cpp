// The 6526's serial shift register: the output sequence per timer A underflow and the input per CNT edge.
#include "CIA_serial.h"

// Underflows of one byte in output mode: two per bit
const int BYTE_UNDERFLOWS = 16;
// The underflow that takes a waiting byte and sets the interrupt source: the one that puts the
// last bit on SP
const int LAST_BIT_UNDERFLOW = 15;

void CIAShiftRegister::Reset()
{
	data = shifter = 0;
	underflows = -1;
	bits_in = 0;
	output = waiting = next_taken = false;
	cnt = sp = true;
}

void CIAShiftRegister::Write(uint8 byte)
{
	data = byte;
	if (!output)
		return;
	if (Shifting()) {
		waiting = true;
	} else {
		shifter = byte;
		underflows = 0;
	}
}

// Switching between 2 and 14 underflows into a byte sets the source as a completed byte would
bool CIAShiftRegister::SetOutput(bool out)
{
	bool early_flag = output && underflows >= 2 && underflows < LAST_BIT_UNDERFLOW;
	output = out;
	underflows = -1;
	bits_in = 0;
	waiting = next_taken = false;
	cnt = true;
	return early_flag;
}

bool CIAShiftRegister::TimerAUnderflow()
{
	underflows++;
	if (!(underflows & 1)) {
		// CNT rises: a bit is complete, with the 16th the byte; a byte taken at the 15th or
		// written since starts with the next underflow
		cnt = true;
		if (underflows == BYTE_UNDERFLOWS) {
			if (next_taken) {
				underflows = 0;
			} else if (waiting) {
				shifter = data;
				waiting = false;
				underflows = 0;
			} else {
				underflows = -1;
			}
			next_taken = false;
		}
		return false;
	}
	// CNT falls and the next bit goes out, MSB first
	cnt = false;
	sp = (shifter >> (7 - underflows / 2)) & 1;
	if (underflows != LAST_BIT_UNDERFLOW)
		return false;
	if (waiting) {
		shifter = data;
		waiting = false;
		next_taken = true;
	}
	return true;
}

bool CIAShiftRegister::CNTRisingEdge(bool sp_level)
{
	if (output)
		return false;
	shifter = (shifter << 1) | (sp_level ? 1 : 0);
	if (++bits_in < 8)
		return false;
	bits_in = 0;
	data = shifter;
	return true;
}

void CIAShiftRegister::Load(uint8 byte, bool out)
{
	Reset();
	data = byte;
	output = out;
}
