// The CIA pair: timers, time of day, interrupt control, keyboard and joysticks, VIC bank and serial bus.
#include "CIA.h"

#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SerialBus.h"
#include "VIC.h"

void CIATimer::Reset(uint16 value, uint16 latch_value)
{
	counter = value;
	latch = latch_value;
	cr_before = 0;
	dec_pending = load_next = load_written = underflowed = false;
}

void CIATimer::Load()
{
	counter = latch;
	dec_pending = false;
}

// The count of a cycle shows in the counter the next; an underflow (the count that would reach
// 0) and a force load put the latch in at once and take the next cycle's decrement
bool CIATimer::Step(bool counts, uint8 &cr)
{
	bool one_shot = (cr | cr_before) & CR_ONE_SHOT;
	cr_before = cr;
	bool load = load_next;
	load_next = load_written;
	load_written = false;
	underflowed = false;
	if (load) {
		Load();
		return false;
	}
	uint16 value = counter - dec_pending;
	if (counts && value == 0) {
		Load();
		underflowed = true;
		if (one_shot) {
			cr &= ~CR_START;
			cr_before = cr;
		}
		return true;
	}
	counter = value;
	dec_pending = counts;
	return false;
}

// Whole periods of latch + 1 cycles after the first underflow; one-shot mode stops at that one
int CIATimer::CountCycles(uint32 n, uint8 &cr, uint32 *first)
{
	uint32 to_first = ToUnderflow();
	if (n < to_first) {
		counter -= dec_pending ? n : n - 1;
		dec_pending = true;
		underflowed = false;
		return 0;
	}
	*first = to_first;
	uint32 after = n - to_first;
	if (cr & CR_ONE_SHOT) {
		Load();
		cr &= ~CR_START;
		cr_before = cr;
		underflowed = after == 0;
		return 1;
	}
	uint32 period = latch + 1u;
	uint32 periods = 0;
	if (after >= period) {
		periods = after / period;
		after -= periods * period;
	}
	underflowed = after == 0;
	dec_pending = !underflowed;
	counter = latch - (after ? after - 1 : 0);
	return 1 + static_cast<int>(periods);
}

// Each pulse counts the counter down (shown a cycle later), or underflows it when it shows 0;
// pulses come at least two cycles apart, so a decrement shows before the next pulse
int CIATimer::CountPulses(uint32 n, uint8 &cr, bool lead, uint32 first, uint32 period, int pulses, uint32 *at)
{
	if (dec_pending) {
		counter--;
		dec_pending = false;
	}
	underflowed = false;
	if (!pulses)
		return 0;
	auto pulse_at = [&](int k) -> uint32 {
		if (lead)
			return k == 0 ? 1 : first + 1 + (k - 1) * period;
		return first + 1 + k * period;
	};
	bool last_in_final_cycle = pulse_at(pulses - 1) == n;
	int v0 = counter;
	if (pulses <= v0) {
		counter -= pulses;
		if (last_in_final_cycle) {
			counter++;
			dec_pending = true;
		}
		return 0;
	}
	*at = pulse_at(v0);
	int after = pulses - v0 - 1;
	int underflows = 1;
	if (cr & CR_ONE_SHOT) {
		Load();
		cr &= ~CR_START;
		cr_before = cr;
		underflowed = after == 0 && last_in_final_cycle;
		return 1;
	}
	int each = latch + 1;
	underflows += after / each;
	int since = after % each;
	counter = latch - since;
	if (last_in_final_cycle) {
		if (since) {
			counter++;
			dec_pending = true;
		} else {
			underflowed = true;
		}
	}
	return underflows;
}

MOS6526::MOS6526(MOS6510 *CPU) : the_cpu(CPU), irq_hack(ThePrefs.CIAIRQHack)
{
	MOS6526::Reset();
}

void MOS6526::NewPrefs(Prefs *prefs)
{
	irq_hack = prefs->CIAIRQHack;
}

void MOS6526::Reset()
{
	pra = prb = ddra = ddrb = 0;
	ta.Reset(0xffff, 1);
	tb.Reset(0xffff, 1);
	tod.Reset();
	serial.Reset();
	icr = cra = crb = int_mask = 0;
	pb_toggles = 0;
	ir_pending = irq_is_due = false;
}

// Stepping by arithmetic needs both pipelines settled, no count left to show in a timer that
// stops counting, and timer B's pulses from timer A two cycles apart at least
static bool pipelines_settled(const CIATimer &a, uint8 cra, const CIATimer &b, uint8 crb)
{
	if (!a.Settled(cra) || !b.Settled(crb))
		return false;
	if (!timer_a_counts_cycles(cra) && a.dec_pending)
		return false;
	if (timer_b_counts_underflows(crb))
		return a.latch != 0 && !(b.dec_pending && a.underflowed);
	return timer_b_counts_cycles(crb) || !b.dec_pending;
}

bool MOS6526::settled() const
{
	return pipelines_settled(ta, cra, tb, crb);
}

// Cycle by cycle while a control write or a force load goes through the pipeline, by
// arithmetic from there; bit 7 of the interrupt data comes in its cycle
void MOS6526::count_to(uint32 cycle)
{
	while (counted != cycle) {
		if (settled()) {
			count_settled(cycle - counted);
			counted = cycle;
			break;
		}
		step_cycle();
	}
	if (ir_pending && static_cast<int32>(cycle - ir_at) >= 0) {
		ir_pending = false;
		icr |= ICR_IR;
		// A source the prediction did not know of (the shift register)
		if (!irq_is_due || irq_due != ir_at) {
			irq_is_due = true;
			irq_due = ir_at;
			the_cpu->InterruptDueAt(ir_at);
		}
	}
}

void MOS6526::step_cycle()
{
	counted++;
	bool a_before = ta.underflowed;
	if (ta.Step(timer_a_counts_cycles(ta.cr_before), cra)) {
		flag(CIA_INT_TA, counted);
		pb_toggles ^= PB_TIMER_A;
		shift_serial(1, counted, 1);
	}
	uint8 b_mode = tb.cr_before;
	bool b_counts = timer_b_counts_cycles(b_mode) || (timer_b_counts_underflows(b_mode) && a_before);
	if (tb.Step(b_counts, crb)) {
		flag(CIA_INT_TB, counted);
		pb_toggles ^= PB_TIMER_B;
	}
}

// n cycles with both pipelines settled
void MOS6526::count_settled(uint32 n)
{
	uint32 from = counted;
	bool a_lead = ta.underflowed;
	int a_underflows = 0;
	uint32 a_first = 0;
	if (timer_a_counts_cycles(cra)) {
		a_underflows = ta.CountCycles(n, cra, &a_first);
		if (a_underflows) {
			flag(CIA_INT_TA, from + a_first);
			if (a_underflows & 1)
				pb_toggles ^= PB_TIMER_A;
			if (serial.Shifting())
				shift_serial(a_underflows, from + a_first, ta.latch + 1u);
		}
	} else {
		ta.underflowed = false;
	}
	int b_underflows = 0;
	uint32 b_first = 0;
	if (timer_b_counts_cycles(crb)) {
		b_underflows = tb.CountCycles(n, crb, &b_first);
	} else if (timer_b_counts_underflows(crb)) {
		// Timer A's underflows up to the cycle before the last pulse timer B here
		int pulses = (a_lead ? 1 : 0) + a_underflows - (ta.underflowed ? 1 : 0);
		b_underflows = tb.CountPulses(n, crb, a_lead, a_first, ta.latch + 1u, pulses, &b_first);
	} else {
		tb.underflowed = false;
	}
	if (b_underflows) {
		flag(CIA_INT_TB, from + b_first);
		if (b_underflows & 1)
			pb_toggles ^= PB_TIMER_B;
	}
}

// A source's flag, set in `cycle`; enabled, it takes bit 7 and the output along in the next
void MOS6526::flag(int bit, uint32 cycle)
{
	icr |= bit;
	if (!(int_mask & bit) || (icr & ICR_IR))
		return;
	uint32 at = cycle + 1;
	if (!ir_pending || static_cast<int32>(at - ir_at) < 0) {
		ir_pending = true;
		ir_at = at;
	}
}

// Timer A's underflows for the shift register while it sends, the first in cycle `first`
void MOS6526::shift_serial(int underflows, uint32 first, uint32 period)
{
	for (int i = 0; i < underflows && serial.Shifting(); i++)
		if (serial.TimerAUnderflow())
			flag(CIA_INT_SDR, first + i * period);
}

// The cycle the interrupt output goes low next, with no access in between: a pending bit 7,
// or the first enabled underflow; the pipeline is run on a copy until it settles
bool MOS6526::first_output_low(uint32 *at) const
{
	bool found = ir_pending;
	uint32 best = ir_at;
	auto consider = [&](uint32 cycle) {
		if (!found || static_cast<int32>(cycle - best) < 0) {
			best = cycle;
			found = true;
		}
	};
	uint8 mask = int_mask & (CIA_INT_TA | CIA_INT_TB);
	if (!mask) {
		*at = best;
		return found;
	}
	CIATimer a = ta, b = tb;
	uint8 ca = cra, cb = crb;
	uint32 now = counted;
	// A timer B counting a timer A of latch 0 settles only when one of them stops
	for (int guard = 0; !pipelines_settled(a, ca, b, cb); guard++) {
		if ((found && static_cast<int32>(best - now) <= 0) || guard == 0x30000)
			break;
		now++;
		bool a_before = a.underflowed;
		if (a.Step(timer_a_counts_cycles(a.cr_before), ca) && (mask & CIA_INT_TA))
			consider(now + 1);
		uint8 b_mode = b.cr_before;
		bool b_counts = timer_b_counts_cycles(b_mode) || (timer_b_counts_underflows(b_mode) && a_before);
		if (b.Step(b_counts, cb) && (mask & CIA_INT_TB))
			consider(now + 1);
	}
	if (!pipelines_settled(a, ca, b, cb)) {
		*at = best;
		return found;
	}
	bool a_runs = timer_a_counts_cycles(ca);
	uint32 a_first = a.ToUnderflow();
	if (a_runs && (mask & CIA_INT_TA))
		consider(now + a_first + 1);
	if (mask & CIA_INT_TB) {
		if (timer_b_counts_cycles(cb)) {
			consider(now + b.ToUnderflow() + 1);
		} else if (timer_b_counts_underflows(cb)) {
			// The pulse that finds the counter at 0: timer A's (count + 1)th underflow from
			// here (one in the last cycle counted is the first), a cycle later
			uint32 v = b.counter - (b.dec_pending ? 1 : 0);
			bool lead = a.underflowed;
			if (lead && v == 0) {
				consider(now + 2);
			} else if (a_runs) {
				// (Beyond half the cycle counter's range it is not told ahead; counting finds it)
				uint64 offset = a_first + uint64(v - (lead ? 1 : 0)) * (a.latch + 1u) + 2;
				if ((offset == a_first + 2 || !(ca & CR_ONE_SHOT)) && offset < 0x80000000u)
					consider(now + static_cast<uint32>(offset));
			}
		}
	}
	*at = best;
	return found;
}

// After an access that may change what comes: the output's next low cycle, which the processor
// is told; with bit 7 already set nothing new comes until the interrupt data is read
void MOS6526::predict()
{
	if (icr & ICR_IR)
		return;
	uint32 at;
	irq_is_due = first_output_low(&at);
	if (irq_is_due) {
		irq_due = at;
		the_cpu->InterruptDueAt(at);
	}
}

// The machine's processor reached the due cycle: the chip counts up to it and the output goes low
void MOS6526::DriveDueIRQ()
{
	if (!irq_is_due)
		return;
	catch_up(irq_due);
	if (icr & ICR_IR) {
		irq_is_due = false;
		drive_interrupt();
	} else {
		predict();
	}
}

void MOS6526::TriggerInterrupt(int bit)
{
	icr |= bit;
	if ((int_mask & bit) && !(icr & ICR_IR)) {
		icr |= ICR_IR;
		ir_pending = irq_is_due = false;
		drive_interrupt();
	}
}

// The port B output register with the timer outputs in place of the bits they drive: the
// toggle level, or the pulse high in the underflow cycle
uint8 MOS6526::port_b_out() const
{
	uint8 pulses = (ta.underflowed ? PB_TIMER_A : 0) | (tb.underflowed ? PB_TIMER_B : 0);
	uint8 levels = ((cra & CR_TOGGLE) ? pb_toggles : pulses) & PB_TIMER_A;
	levels |= ((crb & CR_TOGGLE) ? pb_toggles : pulses) & PB_TIMER_B;
	uint8 driven = ((cra & CR_PB_ON) ? PB_TIMER_A : 0) | ((crb & CR_PB_ON) ? PB_TIMER_B : 0);
	return (prb & ~driven) | (levels & driven);
}

// The port B direction register with the bits the timers drive as outputs
uint8 MOS6526::port_b_ddr() const
{
	return ddrb | ((cra & CR_PB_ON) ? PB_TIMER_A : 0) | ((crb & CR_PB_ON) ? PB_TIMER_B : 0);
}

// Registers 2-15 read alike on both chips (the caller has counted up to the access); each chip
// reads its interrupt control, which releases its own output
uint8 MOS6526::read_common(uint16 adr)
{
	switch (adr) {
	case CIA_DDRA: return ddra;
	case CIA_DDRB: return ddrb;
	case CIA_TA_LO: return ta.counter & 0xff;
	case CIA_TA_HI: return ta.counter >> 8;
	case CIA_TB_LO: return tb.counter & 0xff;
	case CIA_TB_HI: return tb.counter >> 8;
	case CIA_TOD_10THS:
	case CIA_TOD_SEC:
	case CIA_TOD_MIN:
	case CIA_TOD_HR: return tod.Read(adr - CIA_TOD_10THS);
	case CIA_SDR: return serial.Read();
	case CIA_CRA: return cra;
	case CIA_CRB: return crb;
	default: return 0;
	}
}

// A latch's high byte loads a stopped counter, and one that reloads in the same cycle
static void write_latch_high(CIATimer &t, uint8 cr, uint8 byte)
{
	t.latch = (t.latch & 0x00ff) | (byte << 8);
	if (!(cr & CR_START) || t.underflowed)
		t.Load();
}

// Registers 2-15 written in machine cycle `cycle`, counted up to it first; writes to the timers,
// their control registers and the interrupt control change when the output goes low next
void MOS6526::write_common(uint16 adr, uint8 byte, uint32 cycle)
{
	catch_up(cycle);
	switch (adr) {
	case CIA_DDRA: ddra = byte; return;
	case CIA_DDRB: ddrb = byte; return;
	case CIA_TA_LO: ta.latch = (ta.latch & 0xff00) | byte; break;
	case CIA_TA_HI: write_latch_high(ta, cra, byte); break;
	case CIA_TB_LO: tb.latch = (tb.latch & 0xff00) | byte; break;
	case CIA_TB_HI: write_latch_high(tb, crb, byte); break;
	case CIA_TOD_10THS:
	case CIA_TOD_SEC:
	case CIA_TOD_MIN:
	case CIA_TOD_HR:
		if (tod.Write(adr - CIA_TOD_10THS, byte, crb & CRB_ALARM))
			TriggerInterrupt(CIA_INT_ALARM);
		return;
	case CIA_SDR: serial.Write(byte); return;
	case CIA_CRA:
		// A one-shot timer stopping in this cycle stays stopped; starting a timer sets its
		// toggle output high
		if (ta.underflowed && !(cra & CR_START))
			byte &= ~CR_START;
		if ((byte & CR_START) && !(cra & CR_START))
			pb_toggles |= PB_TIMER_A;
		if (((byte ^ cra) & CRA_SP_OUTPUT) && serial.SetOutput(byte & CRA_SP_OUTPUT))
			TriggerInterrupt(CIA_INT_SDR);
		cra = byte & ~CR_LOAD;
		ta.load_written = byte & CR_LOAD;
		break;
	case CIA_CRB:
		if (tb.underflowed && !(crb & CR_START))
			byte &= ~CR_START;
		if ((byte & CR_START) && !(crb & CR_START))
			pb_toggles |= PB_TIMER_B;
		crb = byte & ~CR_LOAD;
		tb.load_written = byte & CR_LOAD;
		break;
	case CIA_ICR:
		write_icr(byte, cycle);
		return;
	}
	predict();
}

// Interrupt control write: a mask that takes in a pending flag drives the output two cycles on
void MOS6526::write_icr(uint8 byte, uint32 cycle)
{
	if (irq_hack)
		icr = 0;
	if (byte & ICR_SET)
		int_mask |= byte & ~ICR_SET;
	else
		int_mask &= ~byte;
	if (!(icr & ICR_IR)) {
		ir_pending = false;
		if (icr & int_mask & CIA_INT_SOURCES) {
			ir_pending = true;
			ir_at = cycle + 2;
		}
	}
	predict();
}

// Interrupt data read: the flags and bit 7, then all clear; the caller releases its output. A
// flag set in this very cycle is read without bit 7 and never drives the output; an output gone
// low in this cycle or before and not yet driven is driven first (an NMI edge stays).
uint8 MOS6526::read_icr(uint32 cycle)
{
	catch_up(cycle);
	uint8 ret = icr;
	if ((icr & ICR_IR) && irq_is_due) {
		irq_is_due = false;
		drive_interrupt();
	}
	icr = 0;
	ir_pending = false;
	predict();
	return ret;
}

// One tick of the time-of-day input (50 Hz)
void MOS6526::CountTOD()
{
	if (tod.Tick(cra & CRA_TOD_50HZ))
		TriggerInterrupt(CIA_INT_ALARM);
}

void MOS6526::GetState(MOS6526State *cs)
{
	catch_up(next_line - 1);
	memset(cs, 0, sizeof(*cs));
	cs->pra = pra;
	cs->ddra = ddra;
	cs->prb = prb;
	cs->ddrb = ddrb;

	cs->ta_lo = ta.counter & 0xff;
	cs->ta_hi = ta.counter >> 8;
	cs->tb_lo = tb.counter & 0xff;
	cs->tb_hi = tb.counter >> 8;

	uint8 time[TOD_REGS], alarm[TOD_REGS];
	tod.Save(time, alarm);
	cs->tod_10ths = time[TOD_10THS];
	cs->tod_sec = time[TOD_SEC];
	cs->tod_min = time[TOD_MIN];
	cs->tod_hr = time[TOD_HR];

	cs->sdr = serial.Read();
	cs->int_data = icr;
	cs->cra = cra;
	cs->crb = crb;

	cs->latcha = ta.latch;
	cs->latchb = tb.latch;

	cs->alm_10ths = alarm[TOD_10THS];
	cs->alm_sec = alarm[TOD_SEC];
	cs->alm_min = alarm[TOD_MIN];
	cs->alm_hr = alarm[TOD_HR];

	cs->int_mask = int_mask;
}

// The loaded values hold from the end of the line the machine is in; the timers count on from
// there as their control registers say, with nothing in the pipeline
void MOS6526::SetState(MOS6526State *cs)
{
	pra = cs->pra;
	ddra = cs->ddra;
	prb = cs->prb;
	ddrb = cs->ddrb;

	icr = cs->int_data;
	cra = cs->cra;
	crb = cs->crb;

	ta.Reset((cs->ta_hi << 8) | cs->ta_lo, cs->latcha);
	tb.Reset((cs->tb_hi << 8) | cs->tb_lo, cs->latchb);
	ta.cr_before = cra;
	tb.cr_before = crb;
	ta.dec_pending = timer_a_counts_cycles(cra);
	tb.dec_pending = timer_b_counts_cycles(crb);

	const uint8 time[TOD_REGS] = { cs->tod_10ths, cs->tod_sec, cs->tod_min, cs->tod_hr };
	const uint8 alarm[TOD_REGS] = { cs->alm_10ths, cs->alm_sec, cs->alm_min, cs->alm_hr };
	tod.Load(time, alarm);
	serial.Load(cs->sdr, cra & CRA_SP_OUTPUT);

	int_mask = cs->int_mask;

	counted = next_line - 1;
	ir_pending = irq_is_due = false;
	predict();
}


// CIA 1: keyboard matrix, joysticks, light pen and IRQ

MOS6526_1::MOS6526_1(MOS6510 *CPU, MOS6569 *VIC) : MOS6526(CPU), the_vic(VIC)
{
	MOS6526_1::Reset();
}

void MOS6526_1::Reset()
{
	MOS6526::Reset();
	memset(KeyMatrix, 0xff, sizeof(KeyMatrix));
	memset(RevMatrix, 0xff, sizeof(RevMatrix));
	Joystick1 = Joystick2 = 0xff;
	prev_lp = PB_LIGHT_PEN;
}

// A line held low on either port selects the matching row or column of the
// matrix, whether a program drives it or a joystick pulls it
uint8 MOS6526_1::ReadRegister(uint16 adr, uint32 cycle)
{
	switch (adr & 0x0f) {
	case CIA_PRA: {
		count_for_port_b(cycle);
		uint8 ret = pra | ~ddra;
		uint8 cols = (port_b_out() | ~port_b_ddr()) & Joystick1;
		for (int k = 0; k < 8; k++)
			if (!(cols & (1 << k)))
				ret &= RevMatrix[k];
		return ret & Joystick2;
	}
	case CIA_PRB: {
		count_for_port_b(cycle);
		uint8 ddr = port_b_ddr();
		uint8 ret = ~ddr;
		uint8 rows = (pra | ~ddra) & Joystick2;
		for (int r = 0; r < 8; r++)
			if (!(rows & (1 << r)))
				ret &= KeyMatrix[r];
		return (ret | (port_b_out() & ddr)) & Joystick1;
	}
	case CIA_ICR: {
		uint8 ret = read_icr(cycle);
		the_cpu->ClearCIAIRQ();
		return ret;
	}
	default:
		catch_up(cycle);
		return read_common(adr & 0x0f);
	}
}

void MOS6526_1::WriteRegister(uint16 adr, uint8 byte, uint32 cycle)
{
	switch (adr & 0x0f) {
	case CIA_PRA: pra = byte; break;
	case CIA_PRB:
		prb = byte;
		check_lp();
		break;
	case CIA_DDRB:
		ddrb = byte;
		check_lp();
		break;
	default:
		write_common(adr & 0x0f, byte, cycle);
		break;
	}
}

void MOS6526_1::drive_interrupt()
{
	the_cpu->TriggerCIAIRQ();
}

// Port B bit 4 is the light pen input; only a program driving it changes it
void MOS6526_1::check_lp()
{
	uint8 level = (prb | ~ddrb) & PB_LIGHT_PEN;
	if (level != prev_lp)
		the_vic->TriggerLightpen();
	prev_lp = level;
}


// CIA 2: VIC bank, serial bus and NMI

MOS6526_2::MOS6526_2(MOS6510 *CPU, MOS6569 *VIC, MOS6502_1541 *CPU1541)
	: MOS6526(CPU), the_vic(VIC), the_cpu_1541(CPU1541)
{
	IECLines = IEC_RELEASED;
}

void MOS6526_2::Reset()
{
	MOS6526::Reset();
	the_vic->ChangedVA(0);
	IECLines = IEC_RELEASED;
}

uint8 MOS6526_2::ReadRegister(uint16 adr, uint32 cycle)
{
	switch (adr & 0x0f) {
	case CIA_PRA:
		the_cpu_1541->CatchUp();
		return ((pra | ~ddra) & 0x3f) | c64_serial_inputs(IECLines, the_cpu_1541->IECLines);
	case CIA_PRB: {
		count_for_port_b(cycle);
		uint8 ddr = port_b_ddr();
		return port_b_out() | ~ddr;
	}
	case CIA_ICR: {
		uint8 ret = read_icr(cycle);
		the_cpu->ClearNMI();
		return ret;
	}
	default:
		catch_up(cycle);
		return read_common(adr & 0x0f);
	}
}

void MOS6526_2::WriteRegister(uint16 adr, uint8 byte, uint32 cycle)
{
	switch (adr & 0x0f) {
	case CIA_PRA:
		the_cpu_1541->CatchUp();
		pra = byte;
		bank_update();
		iec_update();
		break;
	case CIA_PRB: prb = byte; break;
	case CIA_DDRA:
		ddra = byte;
		bank_update();
		break;
	default:
		write_common(adr & 0x0f, byte, cycle);
		break;
	}
}

// The serial bus lines follow the restored port A; the drive's state, restored after this one,
// takes them up
void MOS6526_2::SetState(MOS6526State *cs)
{
	MOS6526::SetState(cs);
	IECLines = c64_serial_lines(pra, ddra);
}

void MOS6526_2::drive_interrupt()
{
	the_cpu->TriggerNMI();
}

// Port A bits 0-1 driven low select the bank; an input bit counts as high
void MOS6526_2::bank_update()
{
	the_vic->ChangedVA(~pra & ddra & 3);
}

void MOS6526_2::iec_update()
{
	uint8 old_lines = IECLines;
	IECLines = c64_serial_lines(pra, ddra);
	if ((IECLines ^ old_lines) & IEC_ATN) {
		the_cpu_1541->NewATNState();
		if (old_lines & IEC_ATN)
			the_cpu_1541->IECInterrupt();
	}
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void cia_record(Coder &c, State &s)
{
	c.u8(s.pra);
	c.u8(s.ddra);
	c.u8(s.prb);
	c.u8(s.ddrb);
	c.u8(s.ta_lo);
	c.u8(s.ta_hi);
	c.u8(s.tb_lo);
	c.u8(s.tb_hi);
	c.u8(s.tod_10ths);
	c.u8(s.tod_sec);
	c.u8(s.tod_min);
	c.u8(s.tod_hr);
	c.u8(s.sdr);
	c.u8(s.int_data);
	c.u8(s.cra);
	c.u8(s.crb);
	c.u16(s.latcha);
	c.u16(s.latchb);
	c.u8(s.alm_10ths);
	c.u8(s.alm_sec);
	c.u8(s.alm_min);
	c.u8(s.alm_hr);
	c.u8(s.int_mask);
}

void MOS6526State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	cia_record(w, *this);
}

void MOS6526State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	cia_record(r, *this);
}
