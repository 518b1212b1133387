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
	tod.Reset();
	serial.Reset();
	icr = cra = crb = int_mask = 0;
	ta_cnt_phi2 = tb_cnt_phi2 = tb_cnt_ta = false;
	pb_toggles = pb_pulses = 0;
	irq_is_due = false;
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

void MOS6526::write_common(uint16 adr, uint8 byte)
{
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
	case CIA_TOD_10THS:
	case CIA_TOD_SEC:
	case CIA_TOD_MIN:
	case CIA_TOD_HR:
		if (tod.Write(adr - CIA_TOD_10THS, byte, crb & CRB_ALARM))
			TriggerInterrupt(CIA_INT_ALARM);
		break;
	case CIA_SDR: serial.Write(byte); break;
	case CIA_CRA:
		// Starting a timer sets its toggle output high
		if ((byte & CR_START) && !(cra & CR_START))
			pb_toggles |= PB_TIMER_A;
		if (((byte ^ cra) & CRA_SP_OUTPUT) && serial.SetOutput(byte & CRA_SP_OUTPUT))
			TriggerInterrupt(CIA_INT_SDR);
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
	irq_is_due = false;
	return ret;
}

// One timer A underflow for the shift register while it sends
void MOS6526::shift_serial(int underflows)
{
	for (int i = 0; i < underflows && serial.Shifting(); i++)
		if (serial.TimerAUnderflow())
			TriggerInterrupt(CIA_INT_SDR);
}

// One tick of the time-of-day input, once per video frame (50 Hz)
void MOS6526::CountTOD()
{
	if (tod.Tick(cra & CRA_TOD_50HZ))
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

	cs->latcha = latcha;
	cs->latchb = latchb;

	cs->alm_10ths = alarm[TOD_10THS];
	cs->alm_sec = alarm[TOD_SEC];
	cs->alm_min = alarm[TOD_MIN];
	cs->alm_hr = alarm[TOD_HR];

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

	icr = cs->int_data;
	cra = cs->cra;
	crb = cs->crb;

	latcha = cs->latcha;
	latchb = cs->latchb;

	const uint8 time[TOD_REGS] = { cs->tod_10ths, cs->tod_sec, cs->tod_min, cs->tod_hr };
	const uint8 alarm[TOD_REGS] = { cs->alm_10ths, cs->alm_sec, cs->alm_min, cs->alm_hr };
	tod.Load(time, alarm);
	serial.Load(cs->sdr, cra & CRA_SP_OUTPUT);

	int_mask = cs->int_mask;

	irq_is_due = false;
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
