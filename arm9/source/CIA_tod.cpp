// The 6526's time-of-day clock: register accesses, the counting of the digits and the alarm compare.
#include "CIA_tod.h"

// Bits a write keeps, by register; the others read as 0
static const uint8 WRITE_MASK[TOD_REGS] = { 0x0f, 0x7f, 0x7f, TOD_PM | TOD_HOURS };

void CIATimeOfDay::Reset()
{
	const uint8 one_am[TOD_REGS] = { 0x00, 0x00, 0x00, 0x01 };
	memcpy(time, one_am, sizeof(time));
	memset(alarm, 0, sizeof(alarm));
	memset(frozen, 0, sizeof(frozen));
	divider = 0;
	running = latched = false;
}

// Reading the hours freezes all four registers; reading the tenths releases them
uint8 CIATimeOfDay::Read(int reg)
{
	if (reg == TOD_HR && !latched) {
		memcpy(frozen, time, sizeof(frozen));
		latched = true;
	}
	if (!latched)
		return time[reg];
	if (reg == TOD_10THS)
		latched = false;
	return frozen[reg];
}

bool CIATimeOfDay::Write(int reg, uint8 byte, bool to_alarm)
{
	byte &= WRITE_MASK[reg];
	uint8 *target = to_alarm ? alarm : time;
	if (!to_alarm) {
		// Hour 12 written to the clock comes out with the PM flag inverted
		if (reg == TOD_HR && (byte & TOD_HOURS) == 0x12)
			byte ^= TOD_PM;
		if (reg == TOD_HR) {
			running = false;
		} else if (reg == TOD_10THS && !running) {
			running = true;
			divider = 0;
		}
	}
	if (target[reg] == byte)
		return false;
	target[reg] = byte;
	return alarm_matches();
}

// A 4-bit digit that carries from 9, and wraps from 15 to 0 without a carry
static uint8 step_low_digit(uint8 value, bool &carry)
{
	uint8 lo = value & 0x0f;
	carry = lo == 9;
	lo = carry ? 0 : (lo + 1) & 0x0f;
	return (value & 0xf0) | lo;
}

// Seconds or minutes: the low digit, and on its carry the 3-bit high digit that carries from 5
static uint8 step_sixty(uint8 value, bool &carry)
{
	value = step_low_digit(value, carry);
	if (!carry)
		return value;
	uint8 hi = value >> 4;
	carry = hi == 5;
	hi = carry ? 0 : (hi + 1) & 0x07;
	return (hi << 4) | (value & 0x0f);
}

static uint8 step_hours(uint8 value)
{
	uint8 pm = value & TOD_PM;
	switch (value & TOD_HOURS) {
	case 0x09: return pm | 0x10;
	case 0x11: return (pm ^ TOD_PM) | 0x12;
	case 0x12: return pm | 0x01;
	default: return (value & (TOD_PM | 0x10)) | ((value + 1) & 0x0f);
	}
}

// One tenth of a second; true if it brings the clock onto the alarm
bool CIATimeOfDay::step()
{
	bool carry;
	time[TOD_10THS] = step_low_digit(time[TOD_10THS], carry);
	if (carry) {
		time[TOD_SEC] = step_sixty(time[TOD_SEC], carry);
		if (carry) {
			time[TOD_MIN] = step_sixty(time[TOD_MIN], carry);
			if (carry)
				time[TOD_HR] = step_hours(time[TOD_HR]);
		}
	}
	return alarm_matches();
}

bool CIATimeOfDay::alarm_matches() const
{
	return memcmp(time, alarm, sizeof(time)) == 0;
}

void CIATimeOfDay::Save(uint8 *time_out, uint8 *alarm_out) const
{
	memcpy(time_out, time, sizeof(time));
	memcpy(alarm_out, alarm, sizeof(alarm));
}

// A snapshot does not say whether the clock was stopped; one that a program uses runs
void CIATimeOfDay::Load(const uint8 *time_in, const uint8 *alarm_in)
{
	memcpy(time, time_in, sizeof(time));
	memcpy(alarm, alarm_in, sizeof(alarm));
	divider = 0;
	running = true;
	latched = false;
}
