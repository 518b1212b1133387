// The 1541's 6502: drive memory map, VIA 1 (serial bus), VIA 2 (disk controller), timers,
// interrupts, ROM traps and snapshots; instructions come from the shared core.
#include "CPU1541.h"

#include "1541job.h"
#include "C64.h"
#include "CIA.h"
#include "CPU_common.h"
#include "Display.h"
#include "file.h"

// Where the DOS continues after the trap services
const uint16 DOS_IDLE_LOOP = 0xebff;
const uint16 DOS_WRITE_DONE = 0xf5dc;
const uint16 DOS_FORMAT_DONE = 0xfd8b;

// VIA interrupt flag and control bits
const uint8 VIA_IRQ_T1 = 0x40;
const uint8 VIA_IRQ_T2 = 0x20;
const uint8 VIA_ACR_T1_FREE_RUN = 0x40;
const uint8 VIA_ACR_T2_COUNT_PB6 = 0x20;

// VIA 2 port B: stepper phase, motor, LED, write-protect sense, SYNC
const uint8 DISK_STEPPER = 0x03;
const uint8 DISK_LED = 0x08;
const uint8 DISK_WPS = 0x10;
const uint8 DISK_SYNC = 0x80;

MOS6502_1541::MOS6502_1541(C64 *c64, Job1541 *job, C64Display *disp, uint8 *Ram, uint8 *Rom)
	: TheCIA2(nullptr), IECLines(IEC_DATA | IEC_CLK), Idle(false), C64Budget(NOT_IN_LOCKSTEP), ram(Ram), rom(Rom),
	  line_budget(0), the_c64(c64), the_display(disp), the_job(job)
{
	interrupt.intr_any = 0;
	a = x = y = 0;
	sp = 0xff;
	n_flag = z_flag = 0;
	v_flag = d_flag = c_flag = false;
	i_flag = true;
	pc = 0;

	via1_pra = via1_ddra = via1_prb = via1_ddrb = 0;
	via1_t1c = via1_t1l = via1_t2c = via1_t2l = 0;
	via1_sr = via1_acr = via1_pcr = via1_ifr = via1_ier = 0;
	via2_pra = via2_ddra = via2_prb = via2_ddrb = 0;
	via2_t1c = via2_t1l = via2_t2c = via2_t2l = 0;
	via2_sr = via2_acr = via2_pcr = via2_ifr = via2_ier = 0;

	pages.Map(0x00, 0x100, nullptr, nullptr);
	pages.Map(0x00, 0x08, ram, ram);
	pages.Map(0x08, 0x08, ram, ram);
	pages.Map(0xc0, 0x40, rom, nullptr);
}

// Each side releases a line with a 1; DATA also drops while the ATN acknowledge output (PB4,
// 1 while it is an input) equals the ATN level
inline void MOS6502_1541::update_iec_lines()
{
	uint8 u = ~via1_prb & via1_ddrb;
	uint8 w = ~u ^ TheCIA2->IECLines;
	IECLines = ((u << 6) & (w << 3) & IEC_DATA) | ((u << 3) & IEC_CLK);
}

// Bit 7 NOT ATN, bits 5-6 device 8, bits 1, 3, 4 the outputs as latched, bit 2 NOT CLK, bit 0 NOT DATA
inline uint8 MOS6502_1541::read_via1(uint16 reg)
{
	switch (reg) {
	case 0: {
		uint8 lines = TheCIA2->IECLines & IECLines;
		return (((via1_prb & 0x1a) | (lines >> 7) | ((TheCIA2->IECLines << 3) & 0x80) | ((lines >> 4) & 0x04)) & 0x9f)
			^ 0x85;
	}
	case 1:
	case 15:
		return 0xff;
	case 2: return via1_ddrb;
	case 3: return via1_ddra;
	case 4:
		via1_ifr &= ~VIA_IRQ_T1;
		return via1_t1c;
	case 5: return via1_t1c >> 8;
	case 6: return via1_t1l;
	case 7: return via1_t1l >> 8;
	case 8:
		via1_ifr &= ~VIA_IRQ_T2;
		return via1_t2c;
	case 9: return via1_t2c >> 8;
	case 10: return via1_sr;
	case 11: return via1_acr;
	case 12: return via1_pcr;
	case 13: return via1_ifr | ((via1_ifr & via1_ier) ? 0x80 : 0);
	default: return via1_ier | 0x80;
	}
}

// Port B: SYNC (bit 7 low) and write-protect sense come from the disk; outside a SYNC mark each
// read lets one GCR byte pass. Port A: the GCR byte under the head.
inline uint8 MOS6502_1541::read_via2(uint16 reg)
{
	switch (reg) {
	case 0: {
		bool sync = the_job->SyncFound();
		uint8 wps = the_job->WPState();
		return sync ? (via2_prb & ~DISK_SYNC) | wps : via2_prb | wps | DISK_SYNC;
	}
	case 1:
	case 15:
		return the_job->ReadGCRByte();
	case 2: return via2_ddrb;
	case 3: return via2_ddra;
	case 4:
		via2_ifr &= ~VIA_IRQ_T1;
		interrupt.intr[INT_JOB1541] = 0;
		return via2_t1c;
	case 5: return via2_t1c >> 8;
	case 6: return via2_t1l;
	case 7: return via2_t1l >> 8;
	case 8:
		via2_ifr &= ~VIA_IRQ_T2;
		return via2_t2c;
	case 9: return via2_t2c >> 8;
	case 10: return via2_sr;
	case 11: return via2_acr;
	case 12: return via2_pcr;
	case 13: return via2_ifr | ((via2_ifr & via2_ier) ? 0x80 : 0);
	default: return via2_ier | 0x80;
	}
}

// RAM twice below $1000, VIA 1 and VIA 2 each repeated through their 1 KB, ROM from $C000;
// the rest reads as the high byte of the address
CORE_DECODE uint8 MOS6502_1541::read_decode(uint16 adr)
{
	if (adr >= 0xc000)
		return rom[adr & 0x3fff];
	if (adr < 0x1000)
		return ram[adr & 0x07ff];
	switch (adr >> 10) {
	case 0x1800 >> 10: return read_via1(adr & 0x0f);
	case 0x1c00 >> 10: return read_via2(adr & 0x0f);
	default: return adr >> 8;
	}
}

inline uint16 MOS6502_1541::read_word(uint16 adr)
{
	uint16 lo = read_decode(adr);
	return lo | (read_decode(adr + 1) << 8);
}

inline uint8 MOS6502_1541::read_zp(uint16 adr)
{
	return ram[adr];
}

inline uint16 MOS6502_1541::read_zp_word(uint16 adr)
{
	return ram[adr & 0xff] | (ram[(adr + 1) & 0xff] << 8);
}

inline void MOS6502_1541::write_via1(uint16 reg, uint8 byte)
{
	switch (reg) {
	case 0:
		via1_prb = byte;
		update_iec_lines();
		break;
	case 1:
	case 15: via1_pra = byte; break;
	case 2:
		via1_ddrb = byte;
		update_iec_lines();
		break;
	case 3: via1_ddra = byte; break;
	case 4:
	case 6: via1_t1l = (via1_t1l & 0xff00) | byte; break;
	case 5:
		via1_t1l = (via1_t1l & 0xff) | (byte << 8);
		via1_t1c = via1_t1l;
		via1_ifr &= ~VIA_IRQ_T1;
		break;
	case 7: via1_t1l = (via1_t1l & 0xff) | (byte << 8); break;
	case 8: via1_t2l = (via1_t2l & 0xff00) | byte; break;
	case 9:
		via1_t2l = (via1_t2l & 0xff) | (byte << 8);
		via1_t2c = via1_t2l;
		via1_ifr &= ~VIA_IRQ_T2;
		break;
	case 10: via1_sr = byte; break;
	case 11: via1_acr = byte; break;
	case 12: via1_pcr = byte; break;
	case 13: via1_ifr &= ~byte; break;
	default:
		if (byte & 0x80)
			via1_ier |= byte & 0x7f;
		else
			via1_ier &= ~byte;
		break;
	}
}

// LED on bit 3, head stepper on bits 0-1; the write-protect bit is an input and never stored
inline void MOS6502_1541::write_disk_port(uint8 byte)
{
	if ((via2_prb ^ byte) & DISK_LED)
		the_display->UpdateLEDs((byte & DISK_LED) ? 1 : 0, 0, 0, 0);
	uint8 old_phase = via2_prb & DISK_STEPPER;
	uint8 new_phase = byte & DISK_STEPPER;
	if (old_phase == ((new_phase + 1) & DISK_STEPPER))
		the_job->MoveHeadOut();
	else if (old_phase == ((new_phase - 1) & DISK_STEPPER))
		the_job->MoveHeadIn();
	via2_prb = byte & ~DISK_WPS;
}

inline void MOS6502_1541::write_via2(uint16 reg, uint8 byte)
{
	switch (reg) {
	case 0: write_disk_port(byte); break;
	case 1:
	case 15: via2_pra = byte; break;
	case 2: via2_ddrb = byte; break;
	case 3: via2_ddra = byte; break;
	case 4:
	case 6: via2_t1l = (via2_t1l & 0xff00) | byte; break;
	case 5:
		via2_t1l = (via2_t1l & 0xff) | (byte << 8);
		via2_t1c = via2_t1l;
		via2_ifr &= ~VIA_IRQ_T1;
		break;
	case 7: via2_t1l = (via2_t1l & 0xff) | (byte << 8); break;
	case 8: via2_t2l = (via2_t2l & 0xff00) | byte; break;
	case 9:
		via2_t2l = (via2_t2l & 0xff) | (byte << 8);
		via2_t2c = via2_t2l;
		via2_ifr &= ~VIA_IRQ_T2;
		break;
	case 10: via2_sr = byte; break;
	case 11: via2_acr = byte; break;
	case 12: via2_pcr = byte; break;
	case 13: via2_ifr &= ~byte; break;
	default:
		if (byte & 0x80)
			via2_ier |= byte & 0x7f;
		else
			via2_ier &= ~byte;
		break;
	}
}

// Only the two VIAs take writes above the RAM
inline void MOS6502_1541::write_byte_io(uint16 adr, uint8 byte)
{
	switch (adr >> 10) {
	case 0x1800 >> 10: write_via1(adr & 0x0f, byte); break;
	case 0x1c00 >> 10: write_via2(adr & 0x0f, byte); break;
	default: break;
	}
}

CORE_DECODE void MOS6502_1541::write_decode(uint16 adr, uint8 byte)
{
	if (adr < 0x1000)
		ram[adr & 0x07ff] = byte;
	else
		write_byte_io(adr, byte);
}

inline void MOS6502_1541::write_zp(uint16 adr, uint8 byte)
{
	ram[adr] = byte;
}

uint8 MOS6502_1541::ExtReadByte(uint16 adr)
{
	return read_decode(adr);
}

void MOS6502_1541::ExtWriteByte(uint16 adr, uint8 byte)
{
	write_decode(adr, byte);
}

// Timers count once per raster line; an underflow of VIA 2 timer 1 with its interrupt enabled
// is the DOS's job interrupt
void MOS6502_1541::CountVIATimers(int cycles)
{
	int t = via1_t1c - cycles;
	via1_t1c = t;
	if (t < 0) {
		if (via1_acr & VIA_ACR_T1_FREE_RUN)
			via1_t1c = via1_t1l;
		via1_ifr |= VIA_IRQ_T1;
	}

	if (!(via1_acr & VIA_ACR_T2_COUNT_PB6)) {
		t = via1_t2c - cycles;
		via1_t2c = t;
		if (t < 0)
			via1_ifr |= VIA_IRQ_T2;
	}

	t = via2_t1c - cycles;
	via2_t1c = t;
	if (t < 0) {
		if (via2_acr & VIA_ACR_T1_FREE_RUN)
			via2_t1c = via2_t1l;
		via2_ifr |= VIA_IRQ_T1;
		if (via2_ier & VIA_IRQ_T1)
			TriggerJobIRQ();
	}

	if (!(via2_acr & VIA_ACR_T2_COUNT_PB6)) {
		t = via2_t2c - cycles;
		via2_t2c = t;
		if (t < 0)
			via2_ifr |= VIA_IRQ_T2;
	}
}

void MOS6502_1541::NewATNState()
{
	update_iec_lines();
}

// ATN pulled by the C64: the DOS's ATN-pending flag, and the drive wakes
void MOS6502_1541::IECInterrupt()
{
	ram[DOS_ATN_PENDING] = 1;
	Idle = false;
}

void MOS6502_1541::TriggerJobIRQ()
{
	interrupt.intr[INT_JOB1541] = 1;
	Idle = false;
}

// Ports and control registers cleared, lines released; registers, flags and timers kept
void MOS6502_1541::Reset()
{
	IECLines = IEC_DATA | IEC_CLK;

	via1_pra = via1_ddra = via1_prb = via1_ddrb = 0;
	via1_acr = via1_pcr = via1_ifr = via1_ier = 0;
	via2_pra = via2_ddra = via2_prb = via2_ddrb = 0;
	via2_acr = via2_pcr = via2_ifr = via2_ier = 0;

	interrupt.intr_any = 0;
	pc = read_word(0xfffc);
	Idle = false;
}

void MOS6502_1541::AsyncReset()
{
	interrupt.intr[INT_RESET1541] = 1;
	Idle = false;
}

// Reset request first; the job interrupt while I is clear. There is no NMI.
inline void MOS6502_1541::interrupt_check(int &last_cycles)
{
	if (interrupt.intr[INT_RESET1541]) {
		Reset();
	} else if ((interrupt.intr[0] || interrupt.intr[1] || interrupt.intr[2]) && !i_flag) {
		ram[0x100 + sp--] = pc >> 8;
		ram[0x100 + sp--] = pc;
		ram[0x100 + sp--] = pack_status(n_flag, z_flag, v_flag, d_flag, i_flag, c_flag);
		i_flag = true;
		pc = read_word(0xfffe);
		last_cycles = 7;
	}
}

// $F2 n in the DOS ROM: 0 idle loop, 1 write sector, 2 format track
inline void MOS6502_1541::trap_opcode()
{
	if (pc < 0xc000) {
		illegal_op(0xf2, pc - 1);
		return;
	}
	uint8 service = read_decode(pc++);
	switch (service) {
	case 0:
		Idle = ram[DOS_ATN_PENDING] == 0 && ram[DOS_IDLE_BUSY] == 0;
		pc = DOS_IDLE_LOOP;
		break;
	case 1:
		the_job->WriteSector();
		pc = DOS_WRITE_DONE;
		break;
	case 2:
		the_job->FormatTrack();
		pc = DOS_FORMAT_DONE;
		break;
	default:
		illegal_op(0xf2, pc - 2);
		break;
	}
}

// Reports the opcode; the second button also resets the C64. The drive carries on from its reset.
void MOS6502_1541::illegal_op(uint8 op, uint16 at)
{
	char msg[40];
	sprintf(msg, "1541: Illegal opcode %02x at %04x.", op, at);
	if (ShowRequester(msg, "Reset 1541", "Reset C64"))
		the_c64->Reset();
	Reset();
}

int MOS6502_1541::run(int &cycles_left)
{
#include "CPU_emulline.h"
}

void MOS6502_1541::StartLine(int cycles)
{
	line_budget = cycles;
}

void MOS6502_1541::run_until(int c64_budget)
{
	int left = line_budget - c64_budget;
	if (left < 0)
		return;
	run(left);
	line_budget = c64_budget + left;
}

void MOS6502_1541::CatchUp()
{
	run_until(C64Budget);
}

void MOS6502_1541::FinishLine()
{
	C64Budget = NOT_IN_LOCKSTEP;
	run_until(0);
}

void MOS6502_1541::GetState(MOS6502State *s)
{
	memset(s, 0, sizeof(*s));
	s->a = a;
	s->x = x;
	s->y = y;
	s->p = pack_status(n_flag, z_flag, v_flag, d_flag, i_flag, c_flag);
	s->pc = pc;
	s->sp = 0x100 | sp;
	memcpy(s->intr, interrupt.intr, sizeof(s->intr));
	s->instruction_complete = true;
	s->idle = Idle;

	s->via1_pra = via1_pra;
	s->via1_ddra = via1_ddra;
	s->via1_prb = via1_prb;
	s->via1_ddrb = via1_ddrb;
	s->via1_t1c = via1_t1c;
	s->via1_t1l = via1_t1l;
	s->via1_t2c = via1_t2c;
	s->via1_t2l = via1_t2l;
	s->via1_sr = via1_sr;
	s->via1_acr = via1_acr;
	s->via1_pcr = via1_pcr;
	s->via1_ifr = via1_ifr;
	s->via1_ier = via1_ier;

	s->via2_pra = via2_pra;
	s->via2_ddra = via2_ddra;
	s->via2_prb = via2_prb;
	s->via2_ddrb = via2_ddrb;
	s->via2_t1c = via2_t1c;
	s->via2_t1l = via2_t1l;
	s->via2_t2c = via2_t2c;
	s->via2_t2l = via2_t2l;
	s->via2_sr = via2_sr;
	s->via2_acr = via2_acr;
	s->via2_pcr = via2_pcr;
	s->via2_ifr = via2_ifr;
	s->via2_ier = via2_ier;
}

// The serial bus lines are recomputed at the next VIA 1 port write or ATN change
void MOS6502_1541::SetState(MOS6502State *s)
{
	a = s->a;
	x = s->x;
	y = s->y;
	unpack_status(s->p, n_flag, z_flag, v_flag, d_flag, i_flag, c_flag);
	pc = s->pc;
	sp = s->sp & 0xff;
	memcpy(interrupt.intr, s->intr, sizeof(interrupt.intr));
	Idle = s->idle;

	via1_pra = s->via1_pra;
	via1_ddra = s->via1_ddra;
	via1_prb = s->via1_prb;
	via1_ddrb = s->via1_ddrb;
	via1_t1c = s->via1_t1c;
	via1_t1l = s->via1_t1l;
	via1_t2c = s->via1_t2c;
	via1_t2l = s->via1_t2l;
	via1_sr = s->via1_sr;
	via1_acr = s->via1_acr;
	via1_pcr = s->via1_pcr;
	via1_ifr = s->via1_ifr;
	via1_ier = s->via1_ier;

	via2_pra = s->via2_pra;
	via2_ddra = s->via2_ddra;
	via2_prb = s->via2_prb;
	via2_ddrb = s->via2_ddrb;
	via2_t1c = s->via2_t1c;
	via2_t1l = s->via2_t1l;
	via2_t2c = s->via2_t2c;
	via2_t2l = s->via2_t2l;
	via2_sr = s->via2_sr;
	via2_acr = s->via2_acr;
	via2_pcr = s->via2_pcr;
	via2_ifr = s->via2_ifr;
	via2_ier = s->via2_ier;

	// The drive's side of the serial bus follows the restored port B (and CIA 2's restored ATN)
	update_iec_lines();
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void cpu1541_record(Coder &c, State &s)
{
	c.u8(s.a);
	c.u8(s.x);
	c.u8(s.y);
	c.u8(s.p);
	c.u16(s.pc);
	c.u16(s.sp);
	c.bytes(s.intr, 4);
	c.flag(s.instruction_complete);
	c.flag(s.idle);
	c.u8(s.via1_pra);
	c.u8(s.via1_ddra);
	c.u8(s.via1_prb);
	c.u8(s.via1_ddrb);
	c.u16(s.via1_t1c);
	c.u16(s.via1_t1l);
	c.u16(s.via1_t2c);
	c.u16(s.via1_t2l);
	c.u8(s.via1_sr);
	c.u8(s.via1_acr);
	c.u8(s.via1_pcr);
	c.u8(s.via1_ifr);
	c.u8(s.via1_ier);
	c.u8(s.via2_pra);
	c.u8(s.via2_ddra);
	c.u8(s.via2_prb);
	c.u8(s.via2_ddrb);
	c.skip(1);
	c.u16(s.via2_t1c);
	c.u16(s.via2_t1l);
	c.u16(s.via2_t2c);
	c.u16(s.via2_t2l);
	c.u8(s.via2_sr);
	c.u8(s.via2_acr);
	c.u8(s.via2_pcr);
	c.u8(s.via2_ifr);
	c.u8(s.via2_ier);
}

void MOS6502State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	cpu1541_record(w, *this);
}

void MOS6502State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	cpu1541_record(r, *this);
}
