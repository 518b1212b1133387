// The CIA pair: timers, time of day, interrupt control, keyboard and joysticks, VIC bank and serial bus.
#include "CIA.h"

#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SerialBus.h"
#include "VIC.h"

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
	ta = tb = 0xffff;
	latcha = latchb = 1;
	tod_10ths = tod_sec = tod_min = tod_hr = 0;
	alm_10ths = alm_sec = alm_min = alm_hr = 0;
	sdr = icr = cra = crb = int_mask = 0;
	tod_divider = 0;
	tod_halt = ta_cnt_phi2 = tb_cnt_phi2 = tb_cnt_ta = false;
	pb_toggles = pb_pulses = 0;
	irq_due = NO_IRQ_DUE;
	memset(tod_latch, 0, sizeof(tod_latch));
}

// Port B bits 6 and 7 the timers drive (CRA/CRB bit 1), as a mask
static uint8 timer_output_bits(uint8 cra, uint8 crb)
{
	return ((cra & CR_PB_ON) ? PB_TIMER_A : 0) | ((crb & CR_PB_ON) ? PB_TIMER_B : 0);
}

// The port B output register with the timer outputs in place of the bits they drive
uint8 MOS6526::port_b_out() const
{
	uint8 levels = ((cra & CR_TOGGLE) ? pb_toggles : pb_pulses) & PB_TIMER_A;
	levels |= ((crb & CR_TOGGLE) ? pb_toggles : pb_pulses) & PB_TIMER_B;
	uint8 driven = timer_output_bits(cra, crb);
	return (prb & ~driven) | (levels & driven);
}

// The port B direction register with the bits the timers drive as outputs
uint8 MOS6526::port_b_ddr() const
{
	return ddrb | timer_output_bits(cra, crb);
}

// A read of port B sees each pulse once
uint8 MOS6526::take_pulses()
{
	uint8 out = port_b_out();
	pb_pulses = 0;
	return out;
}

// Registers 2-15 behave alike on both chips; interrupt control is handled by each chip
uint8 MOS6526::read_common(uint16 adr)
{
	switch (adr) {
	case CIA_DDRA: return ddra;
	case CIA_DDRB: return ddrb;
	case CIA_TA_LO: return ta & 0xff;
	case CIA_TA_HI: return ta >> 8;
	case CIA_TB_LO: return tb & 0xff;
	case CIA_TB_HI: return tb >> 8;
	case CIA_TOD_10THS: {
		uint8 ret = tod_halt ? tod_latch[0] : tod_10ths;
		tod_halt = false;
		return ret;
	}
	case CIA_TOD_SEC: return tod_halt ? tod_latch[1] : tod_sec;
	case CIA_TOD_MIN: return tod_halt ? tod_latch[2] : tod_min;
	case CIA_TOD_HR:
		// Reading the hours holds what the clock reads until the tenths are read
		if (!tod_halt) {
			tod_latch[0] = tod_10ths;
			tod_latch[1] = tod_sec;
			tod_latch[2] = tod_min;
			tod_latch[3] = tod_hr;
			tod_halt = true;
		}
		return tod_latch[3];
	case CIA_SDR: return sdr;
	case CIA_CRA: return cra;
	case CIA_CRB: return crb;
	default: return 0;
	}
}

void MOS6526::write_common(uint16 adr, uint8 byte)
{
	bool alarm = crb & CRB_ALARM;
	switch (adr) {
	case CIA_DDRA: ddra = byte; break;
	case CIA_DDRB: ddrb = byte; break;
	case CIA_TA_LO: latcha = (latcha & 0xff00) | byte; break;
	case CIA_TA_HI:
		latcha = (latcha & 0x00ff) | (byte << 8);
		if (!(cra & CR_START))
			ta = latcha;
		break;
	case CIA_TB_LO: latchb = (latchb & 0xff00) | byte; break;
	case CIA_TB_HI:
		latchb = (latchb & 0x00ff) | (byte << 8);
		if (!(crb & CR_START))
			tb = latchb;
		break;
	case CIA_TOD_10THS: (alarm ? alm_10ths : tod_10ths) = byte & 0x0f; break;
	case CIA_TOD_SEC: (alarm ? alm_sec : tod_sec) = byte & 0x7f; break;
	case CIA_TOD_MIN: (alarm ? alm_min : tod_min) = byte & 0x7f; break;
	case CIA_TOD_HR: (alarm ? alm_hr : tod_hr) = byte & (TOD_PM | TOD_HOURS); break;
	case CIA_SDR:
		// The shift completes at once
		sdr = byte;
		TriggerInterrupt(CIA_INT_SDR);
		break;
	case CIA_CRA:
		// Starting a timer sets its toggle output high
		if ((byte & CR_START) && !(cra & CR_START))
			pb_toggles |= PB_TIMER_A;
		cra = byte & ~CR_LOAD;
		if (byte & CR_LOAD)
			ta = latcha;
		ta_cnt_phi2 = timer_a_counts_cycles(byte);
		break;
	case CIA_CRB:
		if ((byte & CR_START) && !(crb & CR_START))
			pb_toggles |= PB_TIMER_B;
		crb = byte & ~CR_LOAD;
		if (byte & CR_LOAD)
			tb = latchb;
		tb_cnt_ta = timer_b_counts_underflows(byte);
		tb_cnt_phi2 = timer_b_counts_cycles(byte);
		break;
	}
}

// Latches an interrupt source; true if the interrupt output is to be driven
bool MOS6526::latch_interrupt(int bit)
{
	icr |= bit;
	if (int_mask & bit) {
		icr |= ICR_IR;
		return true;
	}
	return false;
}

// Interrupt control write; true if the interrupt output is to be driven
bool MOS6526::write_icr(uint8 byte)
{
	if (irq_hack)
		icr = 0;
	if (byte & ICR_SET) {
		int_mask |= byte & ~ICR_SET;
		if (icr & int_mask & CIA_INT_SOURCES) {
			icr |= ICR_IR;
			return true;
		}
	} else {
		int_mask &= ~byte;
	}
	return false;
}

// Interrupt data read; the caller releases its interrupt output
uint8 MOS6526::read_icr()
{
	uint8 ret = icr;
	icr = 0;
	irq_due = NO_IRQ_DUE;
	return ret;
}

static uint8 bcd_increment(uint8 value)
{
	uint8 lo = (value & 0x0f) + 1;
	uint8 hi = value >> 4;
	if (lo > 9) {
		lo = 0;
		hi++;
	}
	return (hi << 4) | lo;
}

// One step of the time-of-day clock; called once per video frame, so the
// divider yields tenths of a second with the 50 Hz input selected
void MOS6526::CountTOD()
{
	if (tod_divider) {
		tod_divider--;
		return;
	}
	tod_divider = (cra & CRA_TOD_50HZ) ? 4 : 5;

	if (++tod_10ths > 9) {
		tod_10ths = 0;
		tod_sec = bcd_increment(tod_sec);
		if (tod_sec > 0x59) {
			tod_sec = 0;
			tod_min = bcd_increment(tod_min);
			if (tod_min > 0x59) {
				tod_min = 0;
				uint8 pm = tod_hr & TOD_PM;
				uint8 hours = bcd_increment(tod_hr & TOD_HOURS);
				// After 11 comes hour 0 of the other half-day
				tod_hr = hours > 0x11 ? pm ^ TOD_PM : pm | hours;
			}
		}
	}

	if (tod_10ths == alm_10ths && tod_sec == alm_sec && tod_min == alm_min && tod_hr == alm_hr)
		TriggerInterrupt(CIA_INT_ALARM);
}

void MOS6526::GetState(MOS6526State *cs)
{
	memset(cs, 0, sizeof(*cs));
	cs->pra = pra;
	cs->ddra = ddra;
	cs->prb = prb;
	cs->ddrb = ddrb;

	cs->ta_lo = ta & 0xff;
	cs->ta_hi = ta >> 8;
	cs->tb_lo = tb & 0xff;
	cs->tb_hi = tb >> 8;

	cs->tod_10ths = tod_10ths;
	cs->tod_sec = tod_sec;
	cs->tod_min = tod_min;
	cs->tod_hr = tod_hr;

	cs->sdr = sdr;
	cs->int_data = icr;
	cs->cra = cra;
	cs->crb = crb;

	cs->latcha = latcha;
	cs->latchb = latchb;

	cs->alm_10ths = alm_10ths;
	cs->alm_sec = alm_sec;
	cs->alm_min = alm_min;
	cs->alm_hr = alm_hr;

	cs->int_mask = int_mask;
}

void MOS6526::SetState(MOS6526State *cs)
{
	pra = cs->pra;
	ddra = cs->ddra;
	prb = cs->prb;
	ddrb = cs->ddrb;

	ta = (cs->ta_hi << 8) | cs->ta_lo;
	tb = (cs->tb_hi << 8) | cs->tb_lo;

	tod_10ths = cs->tod_10ths;
	tod_sec = cs->tod_sec;
	tod_min = cs->tod_min;
	tod_hr = cs->tod_hr;

	sdr = cs->sdr;
	icr = cs->int_data;
	cra = cs->cra;
	crb = cs->crb;

	latcha = cs->latcha;
	latchb = cs->latchb;

	alm_10ths = cs->alm_10ths;
	alm_sec = cs->alm_sec;
	alm_min = cs->alm_min;
	alm_hr = cs->alm_hr;

	int_mask = cs->int_mask;

	tod_halt = false;
	irq_due = NO_IRQ_DUE;
	ta_cnt_phi2 = timer_a_counts_cycles(cra);
	tb_cnt_ta = timer_b_counts_underflows(crb);
	tb_cnt_phi2 = timer_b_counts_cycles(crb);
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
uint8 MOS6526_1::ReadRegister(uint16 adr)
{
	switch (adr & 0x0f) {
	case CIA_PRA: {
		uint8 ret = pra | ~ddra;
		uint8 cols = (port_b_out() | ~port_b_ddr()) & Joystick1;
		for (int k = 0; k < 8; k++)
			if (!(cols & (1 << k)))
				ret &= RevMatrix[k];
		return ret & Joystick2;
	}
	case CIA_PRB: {
		uint8 ddr = port_b_ddr();
		uint8 ret = ~ddr;
		uint8 rows = (pra | ~ddra) & Joystick2;
		for (int r = 0; r < 8; r++)
			if (!(rows & (1 << r)))
				ret &= KeyMatrix[r];
		return (ret | (take_pulses() & ddr)) & Joystick1;
	}
	case CIA_ICR: {
		uint8 ret = read_icr();
		the_cpu->ClearCIAIRQ();
		return ret;
	}
	default:
		return read_common(adr & 0x0f);
	}
}

void MOS6526_1::WriteRegister(uint16 adr, uint8 byte)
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
	case CIA_ICR:
		if (write_icr(byte))
			the_cpu->TriggerCIAIRQ();
		break;
	default: write_common(adr & 0x0f, byte); break;
	}
}

void MOS6526_1::TriggerInterrupt(int bit)
{
	if (latch_interrupt(bit))
		the_cpu->TriggerCIAIRQ();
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

uint8 MOS6526_2::ReadRegister(uint16 adr)
{
	switch (adr & 0x0f) {
	case CIA_PRA:
		the_cpu_1541->CatchUp();
		return ((pra | ~ddra) & 0x3f) | c64_serial_inputs(IECLines, the_cpu_1541->IECLines);
	case CIA_PRB: {
		uint8 ddr = port_b_ddr();
		return take_pulses() | ~ddr;
	}
	case CIA_ICR: {
		uint8 ret = read_icr();
		the_cpu->ClearNMI();
		return ret;
	}
	default: return read_common(adr & 0x0f);
	}
}

void MOS6526_2::WriteRegister(uint16 adr, uint8 byte)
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
	case CIA_ICR:
		if (write_icr(byte))
			the_cpu->TriggerNMI();
		break;
	default: write_common(adr & 0x0f, byte); break;
	}
}

// The serial bus lines follow the restored port A; the drive's state, restored after this one,
// takes them up
void MOS6526_2::SetState(MOS6526State *cs)
{
	MOS6526::SetState(cs);
	IECLines = c64_serial_lines(pra, ddra);
}

void MOS6526_2::TriggerInterrupt(int bit)
{
	if (latch_interrupt(bit))
		the_cpu->TriggerNMI();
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
