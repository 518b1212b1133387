// The two CIA 6526 timer and port chips.
//
// Every register access happens at its machine cycle: the chip counts lazily, from the cycle it
// was last brought up to date to the cycle of the access, in the same few steps for any stretch
// (a line's start counts only for the shift register and after long stretches, see
// EmulateLine). The timers follow the 6526 of a PAL breadboard C64
// cycle by cycle: counting starts two cycles after START is written and goes on for two after
// a stop; a force load reaches the counter two cycles after its write and holds the next
// decrement; a timer with latch N underflows every N + 1 cycles, reloading at once; one-shot
// mode stops it at the underflow (the mode bit counts one cycle late when set, two when
// cleared). Timer B counts cycles or timer A's underflows (from the cycle after each). An
// underflow sets its flag in that cycle and, when enabled, bit 7 and the interrupt output in
// the next; a mask write that enables a pending flag drives the output two cycles later; an
// interrupt data read clears the flags and releases the output at once, and a read in the
// cycle of the flag takes it before the output could go low. While the pipeline is settled the
// counters are stepped by arithmetic; a few cycles after a control write, one at a time.
// The interrupt output's next low cycle is known ahead (HasIRQDue/IRQDue), so that the machine
// stops the processor after the instruction that sees it.
//
// The timers drive port B bits 6 and 7 when CRA/CRB bit 1 is set: a toggle (bit 2 set), which
// a START edge sets high and every underflow inverts, or a pulse high in the underflow cycle.
// CIA 1 scans the keyboard and joysticks and drives the IRQ line, CIA 2 selects the VIC bank,
// drives the serial bus and raises the NMI. Nothing on the user port drives the CNT pins: they
// stay high, so counting CNT edges stands still and timer B mode "timer A underflows while CNT is
// high" counts every timer A underflow. (The shift register's own CNT output is not fed back to
// the timers.)
//
// The time-of-day clock (CIA_tod.h) counts one input tick per CountTOD call; the serial shift
// register (CIA_serial.h) shifts on timer A's underflows.
//
// Not emulated: the shift register's flag 3 cycles after its underflow (it comes with it, and
// its interrupt output goes low once the chip has counted that far: at an access or the next
// line's start); the reported quirk of a timer B flag lost to an interrupt data read the cycle
// before; the time of day's alarm and a direction switch's shift register flag drive the output
// at once.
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

// Timer counting modes that a control register selects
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

// One interval timer: its counter and latch and the pipeline between its control register and
// the counter, as of the last cycle counted
struct CIATimer {
	uint16 counter, latch;
	uint8 cr_before;	// the control register as it was one cycle before that cycle
	bool dec_pending;	// that cycle counted: the counter shows it one cycle later
	bool load_next;		// a force load reaches the counter in the next cycle
	bool load_written;	// a force load was written in that cycle
	bool underflowed;	// the timer underflowed in that cycle

	void Reset(uint16 value, uint16 latch_value);
	// The counter loaded from the latch at once (a high byte written while stopped, a snapshot)
	void Load();
	// No control write or force load on its way: the timer counts as its control register says
	bool Settled(uint8 cr) const { return cr_before == cr && !load_next && !load_written; }
	// One cycle with the count input counts (from the control register two cycles back);
	// true when the timer underflows, which clears START in cr in one-shot mode
	bool Step(bool counts, uint8 &cr);
	// Settled and counting every cycle: the cycles from the last counted to the next underflow
	uint32 ToUnderflow() const { return dec_pending ? (counter ? counter : 0x10000) : counter + 1; }
	// n cycles of that (n >= 1); the underflows, the first (if any) `first` cycles on
	int CountCycles(uint32 n, uint8 &cr, uint32 *first);
	// n cycles of timer B counting timer A's underflows, with the count pulses in the cycles
	// after them: `lead` one in the first cycle, then one `first` + 1 cycles on and every
	// `period` after it, `pulses` in all (n >= 1); the underflows, the first `*at` cycles on
	int CountPulses(uint32 n, uint8 &cr, bool lead, uint32 first, uint32 period, int pulses, uint32 *at);
};

class MOS6526 {
public:
	MOS6526(MOS6510 *CPU);
	virtual ~MOS6526() {}

	void Reset();
	// Takes the interrupt-control setting (CIAIRQHack) of the new record
	void NewPrefs(Prefs *prefs);
	// At the start of a line of `cycles` machine cycles. Counting is lazy and takes the same
	// few steps for any stretch, so the line start brings the chip through the line before only
	// where it must: for the shift register, whose flag is not known ahead, and after a long
	// stretch nothing accessed (the cycle counts are compared with wrap-around). Inlined into the
	// machine's line step, where it runs twice per line.
	__attribute__((always_inline)) void EmulateLine(int cycles)
	{
		uint32 end = next_line - 1;
		next_line += cycles;
		if (serial.Shifting() || static_cast<int32>(end - counted) > LONG_STRETCH)
			catch_up(end);
	}
	void CountTOD();
	// An interrupt source (the time of day's alarm, the shift register) latched now
	void TriggerInterrupt(int bit);
	// The machine cycle in which the interrupt output goes low next, when it will (HasIRQDue),
	// and that output going low (the machine runs the processor up to that cycle first)
	bool HasIRQDue() const { return irq_is_due; }
	uint32 IRQDue() const { return irq_due; }
	// 1 when the output goes low before machine cycle end, else 0 (without a branch)
	int IRQDueBefore(uint32 end) const { return irq_is_due & (static_cast<int32>(irq_due - end) < 0); }
	void DriveDueIRQ();
	// The registers as of the end of the line the machine is in
	void GetState(MOS6526State *cs);
	void SetState(MOS6526State *cs);

protected:
	// Counting up to and including machine cycle `cycle` (no earlier than the last counted)
	void catch_up(uint32 cycle)
	{
		if (static_cast<int32>(cycle - counted) > 0)
			count_to(cycle);
	}
	// A port read needs the count only where the timers drive port B; port writes never do
	void count_for_port_b(uint32 cycle)
	{
		if ((cra | crb) & CR_PB_ON)
			catch_up(cycle);
	}
	uint8 read_common(uint16 adr);
	void write_common(uint16 adr, uint8 byte, uint32 cycle);
	void write_icr(uint8 byte, uint32 cycle);
	uint8 read_icr(uint32 cycle);
	uint8 port_b_out() const;
	uint8 port_b_ddr() const;
	virtual void drive_interrupt() = 0;

	MOS6510 *the_cpu;
	// An interrupt-control write clears the latched sources first (CIAIRQHack)
	bool irq_hack;

	uint8 pra, prb;
	uint8 ddra, ddrb;
	CIATimer ta, tb;
	CIATimeOfDay tod;
	CIAShiftRegister serial;
	uint8 icr;
	uint8 cra, crb;
	uint8 int_mask;
	// Toggle levels of the timer outputs for port B, as bits 6 (A) and 7 (B)
	uint8 pb_toggles;

	// A stretch of about a second (in machine cycles) that the line start counts through
	static constexpr int32 LONG_STRETCH = 1 << 20;
	// The last machine cycle counted, and the first of the next line
	uint32 counted = ~0u;
	uint32 next_line = 0;
	// Bit 7 of the interrupt data goes high in cycle ir_at (a flag enabled or a mask written)
	bool ir_pending = false;
	uint32 ir_at = 0;
	// The cycle the interrupt output goes low next, not yet driven
	bool irq_is_due = false;
	uint32 irq_due = 0;

private:
	void count_to(uint32 cycle);
	void step_cycle();
	void count_settled(uint32 n);
	bool settled() const;
	void flag(int bit, uint32 cycle);
	void shift_serial(int underflows, uint32 first, uint32 period);
	void predict();
	bool first_output_low(uint32 *at) const;
};

class MOS6526_1 : public MOS6526 {
public:
	MOS6526_1(MOS6510 *CPU, MOS6569 *VIC);

	void Reset();
	// Register accesses in machine cycle `cycle`
	uint8 ReadRegister(uint16 adr, uint32 cycle);
	void WriteRegister(uint16 adr, uint8 byte, uint32 cycle);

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
	// Register accesses in machine cycle `cycle`
	uint8 ReadRegister(uint16 adr, uint32 cycle);
	void WriteRegister(uint16 adr, uint8 byte, uint32 cycle);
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
