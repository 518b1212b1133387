// The two CIA 6526 timer and port chips.
//
// Both timers are counted down once per raster line by a fixed number of
// cycles, with every underflow that falls into it; register accesses take
// effect at once. CIA 1 scans the keyboard
// and joysticks and drives the IRQ line, CIA 2 selects the VIC bank, drives
// the serial bus and raises the NMI.
//
// The timers drive port B bits 6 and 7 when CRA/CRB bit 1 is set: a toggle
// (bit 2 set), high from the start of the timer, or a one-cycle pulse after
// each underflow, which the line-based count shows to the first read of port B
// in the line of the underflow. Nothing on the user port drives the CNT pins:
// they stay high, so counting CNT edges stands still and timer B mode "timer A
// underflows while CNT is high" counts every timer A underflow. (The shift
// register's own CNT output is not fed back to the timers.)
//
// The time-of-day clock (CIA_tod.h) counts one input tick per CountTOD call; the
// serial shift register (CIA_serial.h) shifts on timer A's underflows.
//
// Not emulated: timing within a line (a timer's value moves at the line's end,
// the start and load delays; the shift register's flag comes with the line).
#ifndef CIA_H
#define CIA_H

#include "CIA_serial.h"
#include "CIA_tod.h"
#include "sysdeps.h"

class MOS6510;
class Prefs;
class MOS6569;
class MOS6502_1541;

// CIA state for snapshots
struct MOS6526State {
	uint8 pra, ddra, prb, ddrb;
	uint8 ta_lo, ta_hi, tb_lo, tb_hi;
	uint8 tod_10ths, tod_sec, tod_min, tod_hr;
	uint8 sdr, int_data, cra, crb;
	uint16 latcha, latchb;
	uint8 alm_10ths, alm_sec, alm_min, alm_hr;
	uint8 int_mask;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 26;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
};

// Register offsets
enum {
	CIA_PRA = 0x00,
	CIA_PRB = 0x01,
	CIA_DDRA = 0x02,
	CIA_DDRB = 0x03,
	CIA_TA_LO = 0x04,
	CIA_TA_HI = 0x05,
	CIA_TB_LO = 0x06,
	CIA_TB_HI = 0x07,
	CIA_TOD_10THS = 0x08,
	CIA_TOD_SEC = 0x09,
	CIA_TOD_MIN = 0x0a,
	CIA_TOD_HR = 0x0b,
	CIA_SDR = 0x0c,
	CIA_ICR = 0x0d,
	CIA_CRA = 0x0e,
	CIA_CRB = 0x0f
};

// Interrupt sources in the interrupt control register
enum {
	CIA_INT_TA = 0x01,
	CIA_INT_TB = 0x02,
	CIA_INT_ALARM = 0x04,
	CIA_INT_SDR = 0x08,
	CIA_INT_FLAG = 0x10
};
const uint8 CIA_INT_SOURCES = 0x1f;
// Read: an enabled source has fired. Write: set (1) or clear (0) the mask bits given.
const uint8 ICR_IR = 0x80;
const uint8 ICR_SET = 0x80;

// Port B bits that carry the timer outputs
const uint8 PB_TIMER_A = 0x40;
const uint8 PB_TIMER_B = 0x80;

// Control register bits
const uint8 CR_START = 0x01;
const uint8 CR_PB_ON = 0x02;
const uint8 CR_TOGGLE = 0x04;
const uint8 CR_ONE_SHOT = 0x08;
const uint8 CR_LOAD = 0x10; // strobe: loads the latch into the counter, reads back as 0
const uint8 CRA_COUNT_CNT = 0x20;
const uint8 CRA_SP_OUTPUT = 0x40; // the serial port sends
const uint8 CRA_TOD_50HZ = 0x80;
const uint8 CRB_IN_MODE = 0x60;
const uint8 CRB_COUNT_TA = 0x40;
const uint8 CRB_ALARM = 0x80; // time-of-day writes set the alarm

// Port B bit 4 of CIA 1 is the light pen input
const uint8 PB_LIGHT_PEN = 0x10;

// Timer counting modes that the control registers select
inline bool timer_a_counts_cycles(uint8 cra)
{
	return (cra & (CRA_COUNT_CNT | CR_START)) == CR_START;
}
inline bool timer_b_counts_cycles(uint8 crb)
{
	return (crb & (CRB_IN_MODE | CR_START)) == CR_START;
}
inline bool timer_b_counts_underflows(uint8 crb)
{
	return (crb & (CRB_COUNT_TA | CR_START)) == (CRB_COUNT_TA | CR_START);
}

class MOS6526 {
public:
	MOS6526(MOS6510 *CPU);
	virtual void TriggerInterrupt(int bit) = 0;
	virtual ~MOS6526() {}

	void Reset();
	// Takes the interrupt-control setting (CIAIRQHack) of the new record
	void NewPrefs(Prefs *prefs);
	// Inlined into the machine's line step, where it runs twice per line
	__attribute__((always_inline)) void EmulateLine(int cycles);
	void CountTOD();
	// The machine cycle (counting the lines' cycles from 0) in which a timer underflow drives the
	// interrupt output, when one will (HasIRQDue), and that output going low (the machine runs
	// the processor up to that cycle first)
	bool HasIRQDue() const { return irq_is_due; }
	uint32 IRQDue() const { return irq_due; }
	void DriveDueIRQ()
	{
		if (irq_is_due) {
			irq_is_due = false;
			drive_interrupt();
		}
	}
	void GetState(MOS6526State *cs);
	void SetState(MOS6526State *cs);

protected:
	uint8 read_common(uint16 adr);
	void write_common(uint16 adr, uint8 byte);
	bool latch_interrupt(int bit);
	bool write_icr(uint8 byte);
	uint8 read_icr();
	uint8 port_b_out() const;
	uint8 port_b_ddr() const;
	uint8 take_pulses();
	virtual void drive_interrupt() = 0;

	MOS6510 *the_cpu;
	// An interrupt-control write clears the latched sources first (CIAIRQHack)
	bool irq_hack;

	uint8 pra, prb;
	uint8 ddra, ddrb;
	uint16 ta, tb;
	uint16 latcha, latchb;
	CIATimeOfDay tod;
	CIAShiftRegister serial;
	uint8 icr;
	uint8 cra, crb;
	uint8 int_mask;
	bool ta_cnt_phi2;
	bool tb_cnt_phi2;
	bool tb_cnt_ta;

	// Timer outputs for port B: toggle levels and pulses not yet seen, as bits 6 (A) and 7 (B)
	uint8 pb_toggles;
	uint8 pb_pulses;

	bool irq_is_due = false;
	uint32 irq_due = 0;
	// The first cycle of the line being counted, and of the next
	uint32 line_start = 0;
	uint32 next_line = 0;

private:
	void timer_a_underflowed(int underflows);
	void shift_serial(int underflows);
	void count_b(int steps, int first, int step_cycles);
	void timer_interrupt(int bit, int underflow_cycle);
};

// Timer countdown for one raster line. A timer with latch N underflows every N + 1 cycles, as
// often as that falls into the line: the reload keeps the cycles left over, so periods hold
// across lines. The flags, the toggles and timer B's count take every underflow; the
// interrupt output goes low one cycle after the first underflow that drives it (IRQDue).
inline void MOS6526::EmulateLine(int cycles)
{
	line_start = next_line;
	next_line += cycles;
	pb_pulses = 0;
	if (ta_cnt_phi2) {
		int first = ta + 1;
		int t = ta - cycles;
		ta = static_cast<uint16>(t);
		if (t < 0) {
			int underflows = 1;
			if (cra & CR_ONE_SHOT) {
				ta = latcha;
				cra &= ~CR_START;
				ta_cnt_phi2 = false;
			} else {
				int period = latcha + 1;
				underflows += (-t - 1) / period;
				ta = static_cast<uint16>(t + underflows * period);
			}
			if (underflows & 1)
				pb_toggles ^= PB_TIMER_A;
			pb_pulses |= PB_TIMER_A;
			timer_interrupt(CIA_INT_TA, first);
			timer_a_underflowed(underflows);
			if (tb_cnt_ta)
				count_b(underflows, first, latcha + 1);
		}
	}
	if (tb_cnt_phi2)
		count_b(cycles, 1, 1);
}

// The shift register sends on timer A's underflows; it costs one test while it has nothing to send
inline void MOS6526::timer_a_underflowed(int underflows)
{
	if (serial.Shifting())
		shift_serial(underflows);
}

// Timer B counts down by steps (cycles or timer A underflows), the first in cycle first of the
// line and then every step_cycles
inline void MOS6526::count_b(int steps, int first, int step_cycles)
{
	int before = tb;
	int t = before - steps;
	tb = static_cast<uint16>(t);
	if (t >= 0)
		return;
	// Step number `before` (from 0) is the underflow's; it lies within the line
	int underflow_cycle = first + before * step_cycles;
	int underflows = 1;
	tb = latchb;
	if (crb & CR_ONE_SHOT) {
		crb &= ~CR_START;
		tb_cnt_phi2 = tb_cnt_ta = false;
	} else {
		int period = latchb + 1;
		underflows += (-t - 1) / period;
		tb = static_cast<uint16>(t + underflows * period);
	}
	if (underflows & 1)
		pb_toggles ^= PB_TIMER_B;
	pb_pulses |= PB_TIMER_B;
	timer_interrupt(CIA_INT_TB, underflow_cycle);
}

// A timer's flag is set with the line; an enabled one drives the interrupt output one cycle
// after its underflow (the 6526), unless an interrupt data read comes first
inline void MOS6526::timer_interrupt(int bit, int underflow_cycle)
{
	if (!latch_interrupt(bit))
		return;
	uint32 at = line_start + underflow_cycle;
	if (!irq_is_due || static_cast<int32>(at - irq_due) < 0) {
		irq_due = at;
		irq_is_due = true;
	}
}

class MOS6526_1 : public MOS6526 {
public:
	MOS6526_1(MOS6510 *CPU, MOS6569 *VIC);

	void Reset();
	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void TriggerInterrupt(int bit) override;

	uint8 KeyMatrix[8];
	uint8 RevMatrix[8];
	uint8 Joystick1;
	uint8 Joystick2;

private:
	void drive_interrupt() override;
	void check_lp();

	MOS6569 *the_vic;
	uint8 prev_lp;
};

class MOS6526_2 : public MOS6526 {
public:
	MOS6526_2(MOS6510 *CPU, MOS6569 *VIC, MOS6502_1541 *CPU1541);

	void Reset();
	uint8 ReadRegister(uint16 adr);
	void WriteRegister(uint16 adr, uint8 byte);
	void TriggerInterrupt(int bit) override;
	void SetState(MOS6526State *cs);

	uint8 IECLines;

private:
	void drive_interrupt() override;
	void bank_update();
	void iec_update();

	MOS6569 *the_vic;
	MOS6502_1541 *the_cpu_1541;
};

#endif
