// The 6526's time-of-day clock: BCD counters, PM bit, stop and start, read latch, alarm and the 50/60 Hz divider.
//
// Each digit is a binary counter that carries when it steps from its last valid value, so values
// that are not BCD count on within the digit's width and wrap without a carry. Hours run 1-12
// with bit 7 as PM, which flips on the step from 11 to 12 and on any time write of hour 12.
// Writing the hours stops the clock until the tenths are written; reading the hours freezes what
// the registers read until the tenths are read. The alarm flag comes when time and alarm become
// equal, after a step or after a write that changes a byte.
//
// Not emulated: the reported defect of some chips that miss an alarm at 00 seconds.
#ifndef CIA_TOD_H
#define CIA_TOD_H

#include "sysdeps.h"

// Register order of the clock bytes: tenths, seconds, minutes, hours
enum {
	TOD_10THS,
	TOD_SEC,
	TOD_MIN,
	TOD_HR,
	TOD_REGS
};

// Time-of-day hours: the PM flag above the BCD hour
const uint8 TOD_PM = 0x80;
const uint8 TOD_HOURS = 0x1f;

class CIATimeOfDay {
public:
	// Power-up and reset alike: stopped at 01:00:00.0 AM, alarm 00:00:00.0 AM, not latched
	void Reset();

	// reg is one of TOD_10THS ... TOD_HR; the results are true when the alarm matches anew
	uint8 Read(int reg);
	bool Write(int reg, uint8 byte, bool to_alarm);
	// One tick of the 50/60 Hz input; fifty_hz is CRA bit 7 (divide by 5, else by 6)
	bool Tick(bool fifty_hz)
	{
		if (!running)
			return false;
		if (divider != (fifty_hz ? 4 : 5)) {
			// A ring of six states: a match missed after switching to 50 Hz wraps past it
			divider = divider == 5 ? 0 : divider + 1;
			return false;
		}
		divider = 0;
		return step();
	}

	// The clock and alarm bytes in register order (snapshots); Load leaves the clock running
	void Save(uint8 *time_out, uint8 *alarm_out) const;
	void Load(const uint8 *time_in, const uint8 *alarm_in);

private:
	bool step();
	bool alarm_matches() const;

	uint8 time[TOD_REGS];
	uint8 alarm[TOD_REGS];
	uint8 frozen[TOD_REGS];	// what the registers read while latched
	uint8 divider;		// input ticks counted since the last tenth, 0-5
	bool running;
	bool latched;
};

#endif
