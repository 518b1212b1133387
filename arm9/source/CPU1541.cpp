// The 1541's 6502 and its two 6522 VIAs (VIA 1 wired to the serial bus, VIA 2 to the disk
// controller): memory map, interrupts, ROM traps, snapshots; instructions from the shared core.
#include "CPU1541.h"

#include "1541job.h"
#include "CIA.h"
#include "CPU_common.h"
#include "MachineEvents.h"

#include <nds/code_slot.h>
#include <nds/fast_memory.h>

// Where the DOS continues after the trap services
const uint16 DOS_IDLE_LOOP = 0xebff;
const uint16 DOS_WRITE_DONE = 0xf5dc;
const uint16 DOS_FORMAT_DONE = 0xfd8b;

// VIA 2 port B: stepper phase, motor, LED, write-protect sense, SYNC
const uint8 DISK_STEPPER = 0x03;
const uint8 DISK_MOTOR = 0x04;
const uint8 DISK_LED = 0x08;
const uint8 DISK_WPS = 0x10;
const uint8 DISK_SYNC = 0x80;

MOS6502_1541::MOS6502_1541(MachineEvents *events, Job1541 *job, uint8 *Ram, uint8 *Rom)
	: TheCIA2(nullptr), IECLines(IEC_DATA | IEC_CLK), Idle(false), ram(Ram), rom(Rom),
	  line_budget(0), c64_budget(nullptr), the_events(events), the_job(job)
{
	interrupt.intr_any = 0;
	a = x = y = 0;
	sp = 0xff;
	nz = 0;
	v_flag = d_flag = c_flag = false;
	i_flag = true;
	pc = 0;

	pages.Map(0x00, 0x100, nullptr, nullptr);
	pages.Map(0x00, 0x08, ram, ram);
	pages.Map(0x08, 0x08, ram, ram);
	pages.Map(0xc0, 0x40, rom, nullptr);

	// A new machine's 6510 runs its own core from the slot (one left over from an earlier machine
	// or drive goes)
	codeSlotLoad(CODE_SLOT_C64);
}

void *MOS6502_1541::operator new(size_t bytes)
{
	return fastMemoryAlloc(bytes);
}

void MOS6502_1541::operator delete(void *block)
{
	fastMemoryFree(block);
}

inline void MOS6502_1541::update_iec_lines()
{
	IECLines = drive_serial_lines(via1.prb, via1.ddrb, TheCIA2->IECLines);
}

// A counter `elapsed` cycles into the line (past its end in the overshoot of the processor's last
// instruction): counted from its value before the line while it has not run out there (timer 2
// never reloads), as counted through the line after that; outside a run (elapsed < 0), as
// counted through the line
inline uint16 MOS6522::counter_at(uint16 counter, int before, int elapsed, bool wraps) const
{
	if (elapsed < 0)
		return counter;
	int value = before - elapsed;
	return value >= 0 || wraps ? static_cast<uint16>(value) : counter;
}

// Timer 2 counting pulses stands still
inline uint16 MOS6522::t2_at(int elapsed) const
{
	return (acr & VIA_ACR_T2_COUNT_PB6) ? t2c : counter_at(t2c, t2_before, elapsed, true);
}

inline uint8 MOS6522::ReadRegister(uint16 reg, int elapsed)
{
	switch (reg) {
	case VIA_PRB: return prb;
	case VIA_PRA:
	case VIA_PRA_NH: return pra;
	case VIA_DDRB: return ddrb;
	case VIA_DDRA: return ddra;
	case VIA_T1C_L:
		ifr &= ~VIA_IRQ_T1;
		return counter_at(t1c, t1_before, elapsed, false);
	case VIA_T1C_H: return counter_at(t1c, t1_before, elapsed, false) >> 8;
	case VIA_T1L_L: return t1l;
	case VIA_T1L_H: return t1l >> 8;
	case VIA_T2C_L:
		ifr &= ~VIA_IRQ_T2;
		return t2_at(elapsed);
	case VIA_T2C_H: return t2_at(elapsed) >> 8;
	case VIA_SR: return sr;
	case VIA_ACR: return acr;
	case VIA_PCR: return pcr;
	case VIA_IFR: return ifr | ((ifr & ier) ? VIA_IRQ_ANY : 0);
	default: return ier | VIA_IRQ_ANY;
	}
}

static inline void set_low(uint16 &word, uint8 byte)
{
	word = (word & 0xff00) | byte;
}

static inline void set_high(uint16 &word, uint8 byte)
{
	word = (word & 0xff) | (byte << 8);
}

// Writing a timer's high byte loads its counter from the latch and acknowledges its interrupt;
// the counter counts the rest of the line from there
inline void MOS6522::start_timer(uint16 &counter, uint16 latch, uint8 irq, int elapsed)
{
	ifr &= ~irq;
	if (elapsed < 0)
		elapsed = line_cycles;
	bool counts = &counter == &t1c || !(acr & VIA_ACR_T2_COUNT_PB6);
	int rest = counts ? line_cycles - elapsed : 0;
	(&counter == &t1c ? t1_before : t2_before) = latch + elapsed;
	int value = latch - rest;
	counter = value >= 0 ? value : (&counter == &t1c && (acr & VIA_ACR_T1_FREE_RUN) ? latch : value);
	if (value < 0)
		ifr |= irq;
}

inline void MOS6522::WriteRegister(uint16 reg, uint8 byte, int elapsed)
{
	switch (reg) {
	case VIA_PRB: prb = byte; break;
	case VIA_PRA:
	case VIA_PRA_NH: pra = byte; break;
	case VIA_DDRB: ddrb = byte; break;
	case VIA_DDRA: ddra = byte; break;
	case VIA_T1C_L:
	case VIA_T1L_L: set_low(t1l, byte); break;
	case VIA_T1C_H:
		set_high(t1l, byte);
		start_timer(t1c, t1l, VIA_IRQ_T1, elapsed);
		break;
	case VIA_T1L_H: set_high(t1l, byte); break;
	case VIA_T2C_L: set_low(t2l, byte); break;
	case VIA_T2C_H:
		set_high(t2l, byte);
		start_timer(t2c, t2l, VIA_IRQ_T2, elapsed);
		break;
	case VIA_SR: sr = byte; break;
	case VIA_ACR: acr = byte; break;
	case VIA_PCR: pcr = byte; break;
	case VIA_IFR: ifr &= ~byte; break;
	default:
		if (byte & VIA_IRQ_ANY)
			ier |= byte & 0x7f;
		else
			ier &= ~byte;
		break;
	}
}

// Timer 1 reloads from its latch when free-running (one-shot: it counts on from the wrapped
// value); timer 2 counts cycles unless it counts PB6 pulses, which nothing here makes
inline bool MOS6522::CountTimers(int past, int cycles)
{
	line_cycles = cycles;
	t1_before = t1c - past;
	t2_before = t2c - past;
	cycles += past;
	bool t1_out = false;
	int t = t1c - cycles;
	t1c = t;
	if (t < 0) {
		if (acr & VIA_ACR_T1_FREE_RUN)
			t1c = t1l;
		ifr |= VIA_IRQ_T1;
		t1_out = true;
	}
	if (!(acr & VIA_ACR_T2_COUNT_PB6)) {
		t = t2c - cycles;
		t2c = t;
		if (t < 0)
			ifr |= VIA_IRQ_T2;
	}
	return t1_out;
}

void MOS6522::Reset()
{
	pra = ddra = prb = ddrb = 0;
	acr = pcr = ifr = ier = 0;
}

// Port B: the serial bus. Port A is not connected.
inline uint8 MOS6502_1541::read_via1(uint16 reg)
{
	switch (reg) {
	case VIA_PRB: return drive_serial_inputs(via1.prb, TheCIA2->IECLines, IECLines);
	case VIA_PRA:
	case VIA_PRA_NH:
		return 0xff;
	default: return via1.ReadRegister(reg, timer_elapsed(reg));
	}
}

// Port B: SYNC (bit 7 low) and write-protect sense come from the disk; outside a SYNC mark each
// read lets one GCR byte pass. Port A: the GCR byte under the head. Acknowledging timer 1 also
// withdraws the job interrupt.
inline uint8 MOS6502_1541::read_via2(uint16 reg)
{
	switch (reg) {
	case VIA_PRB: {
		bool sync = the_job->SyncFound();
		uint8 wps = the_job->WPState();
		return sync ? (via2.prb & ~DISK_SYNC) | wps : via2.prb | wps | DISK_SYNC;
	}
	case VIA_PRA:
	case VIA_PRA_NH:
		return the_job->ReadGCRByte();
	case VIA_T1C_L:
		interrupt.intr[INT_JOB1541] = 0;
		[[fallthrough]];
	default: return via2.ReadRegister(reg, timer_elapsed(reg));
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

// What the core reads through the decode: the two VIAs first (an address past $FFFF wraps into
// the RAM through the full decode)
CORE_DECODE uint8 MOS6502_1541::read_unmapped(uint32 adr)
{
	switch (adr >> 10) {
	case 0x1800 >> 10: return read_via1(adr & 0x0f);
	case 0x1c00 >> 10: return read_via2(adr & 0x0f);
	default: return read_decode(adr);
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

// Port B and its direction drive the serial bus lines. The DOS enables its ATN interrupt at the
// end of its start-up; an ATN the C64 pulled before and still holds is then pending.
inline void MOS6502_1541::write_via1(uint16 reg, uint8 byte)
{
	via1.WriteRegister(reg, byte, timer_elapsed(reg));
	if (reg == VIA_PRB || reg == VIA_DDRB)
		update_iec_lines();
	else if (reg == VIA_IER && (via1.ier & VIA_IRQ_CA1) && !(TheCIA2->IECLines & IEC_ATN))
		ram[DOS_ATN_PENDING] = 1;
}

// LED on bit 3, head stepper on bits 0-1; the write-protect bit is an input and never stored
inline void MOS6502_1541::write_disk_port(uint8 byte)
{
	if ((via2.prb ^ byte) & DISK_LED)
		the_events->DriveLEDsChanged((byte & DISK_LED) ? 1 : 0, 0, 0, 0);
	uint8 old_phase = via2.prb & DISK_STEPPER;
	uint8 new_phase = byte & DISK_STEPPER;
	if (old_phase == ((new_phase + 1) & DISK_STEPPER))
		the_job->MoveHeadOut();
	else if (old_phase == ((new_phase - 1) & DISK_STEPPER))
		the_job->MoveHeadIn();
	via2.prb = byte & ~DISK_WPS;
}

inline void MOS6502_1541::write_via2(uint16 reg, uint8 byte)
{
	if (reg == VIA_PRB)
		write_disk_port(byte);
	else
		via2.WriteRegister(reg, byte, timer_elapsed(reg));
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

// Both bytes of a word, each from its page or through the decode
CORE_DECODE uint32 MOS6502_1541::read_word_paged(uint32 adr)
{
	uintptr_t page = pages.page[adr >> 8].read;
	uint32 lo = page ? *reinterpret_cast<const uint8 *>(page + adr) : read_unmapped(adr);
	uintptr_t next = pages.page[(adr + 1) >> 8].read;
	return lo | ((next ? *reinterpret_cast<const uint8 *>(next + adr + 1) : read_unmapped(adr + 1)) << 8);
}

// A read-modify-write through the decode: the byte read goes back before the result
CORE_DECODE void MOS6502_1541::modify_decode(uint16 adr, uint8 old, uint8 result)
{
	write_decode(adr, old);
	write_decode(adr, result);
}

CORE_DECODE void MOS6502_1541::write_decode(uint16 adr, uint8 byte)
{
	if (adr < 0x1000)
		ram[adr & 0x07ff] = byte;
	else
		write_byte_io(adr, byte);
}

inline void MOS6502_1541::write_zp(uint16 adr, unsigned byte)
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

// Timers count through each raster line at its start (reads within it see the counters at their
// cycle), and first through the cycles the processor ran past the line before (its last
// instruction's overshoot), so that they keep its pace; an underflow of VIA 2 timer 1 with its
// interrupt enabled is the DOS's job interrupt. A drive still at rest runs no line: the C64's
// core takes the code slot.
void MOS6502_1541::CountVIATimers(int cycles)
{
	int past = static_cast<int32>(clock - line_clock) - via_line;
	if (past < 0)
		past = 0;
	line_clock = clock;
	via_line = cycles;
	via1.CountTimers(past, cycles);
	if (via2.CountTimers(past, cycles) && (via2.ier & VIA_IRQ_T1))
		TriggerJobIRQ();
	if (Idle)
		ReleaseCodeSlot();
}

void MOS6502_1541::NewATNState()
{
	update_iec_lines();
}

// ATN pulled by the C64: the DOS's ATN-pending flag once the DOS has enabled the interrupt (not
// in its start-up, whose zero page test the flag would fail), and the drive wakes
void MOS6502_1541::IECInterrupt()
{
	if (via1.ier & VIA_IRQ_CA1)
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

	via1.Reset();
	via2.Reset();

	interrupt.intr_any = 0;
	interrupt_hold = 0;
	pc = read_word(0xfffc);
	Idle = false;
	rom_classified = false;
}

void MOS6502_1541::AsyncReset()
{
	interrupt.intr[INT_RESET1541] = 1;
	Idle = false;
}

// Reset request first; the job interrupt while I is clear (or as interrupt_hold says). There is
// no NMI.
CORE_DECODE int MOS6502_1541::interrupt_check()
{
	const uint8 hold = interrupt_hold;
	interrupt_hold = 0;
	if (interrupt.intr[INT_RESET1541]) {
		Reset();
		return 0;
	}
	bool irq_enabled = !(hold & HOLD_ALL) && ((hold & TAKE_IRQ) || (!i_flag && !(hold & HOLD_IRQ)));
	if ((interrupt.intr[0] || interrupt.intr[1] || interrupt.intr[2]) && irq_enabled) {
		ram[0x100 + sp--] = pc >> 8;
		ram[0x100 + sp--] = pc;
		ram[0x100 + sp--] = pack_status(nz, v_flag, d_flag, i_flag, c_flag);
		i_flag = true;
		pc = read_word(0xfffe);
		return 7;
	}
	return 0;
}

// $F2 n in the DOS ROM: 0 idle loop, 1 write sector, 2 format track; no cycles beyond the opcode's
CORE_DECODE int MOS6502_1541::trap_opcode()
{
	if (pc < 0xc000) {
		illegal_op(0xf2, pc - 1);
		return 0;
	}
	uint8 service = read_decode(pc++);
	switch (service) {
	case 0:
		Idle = ram[DOS_ATN_PENDING] == 0 && ram[DOS_IDLE_BUSY] == 0;
		if (Idle && !(via2.prb & DISK_MOTOR))
			the_job->DriveResting();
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
	return 0;
}

// The machine decides what follows a halt (it resets the drive, which carries on from there)
void MOS6502_1541::illegal_op(uint8 op, uint16 at)
{
	the_events->ProcessorHalted(Processor::Drive, op, at);
}

// How an instruction addresses memory, as far as running ahead of the C64 needs to know
enum BusAccess : uint8 {
	ACCESS_NONE, ACCESS_ZP, ACCESS_ZPX, ACCESS_ZPY, ACCESS_ABS, ACCESS_ABSX, ACCESS_ABSY, ACCESS_INDX,
	ACCESS_INDY, ACCESS_IND, ACCESS_CALL_OUT
};

// From the opcode's bit fields aaabbbcc. A NOP's skipped operand counts as an access (which only
// stops the drive early); the traps and halting opcodes call out of the drive.
static constexpr BusAccess bus_access(unsigned op)
{
	unsigned aaa = op >> 5, bbb = (op >> 2) & 7, cc = op & 3;
	bool by_y = (cc & 2) && (aaa == 4 || aaa == 5);   // STX, LDX, SAX, LAX, SHX, SHA
	if (cc == 2 && (bbb == 4 || (bbb == 0 && aaa < 4)))
		return ACCESS_CALL_OUT;
	if (op == 0x4c)
		return ACCESS_NONE;
	if (op == 0x6c)
		return ACCESS_IND;
	switch (bbb) {
	case 0: return (cc & 1) ? ACCESS_INDX : ACCESS_NONE;
	case 1: return ACCESS_ZP;
	case 2: return ACCESS_NONE;
	case 3: return ACCESS_ABS;
	case 4: return (cc & 1) ? ACCESS_INDY : ACCESS_NONE;
	case 5: return by_y ? ACCESS_ZPY : ACCESS_ZPX;
	case 6: return (cc & 1) ? ACCESS_ABSY : ACCESS_NONE;
	default: return by_y ? ACCESS_ABSY : ACCESS_ABSX;
	}
}

struct BusAccessTable {
	BusAccess op[256];
	constexpr BusAccessTable() : op()
	{
		for (unsigned i = 0; i < 256; i++)
			op[i] = bus_access(i);
	}
};
static constexpr BusAccessTable BUS_ACCESS;

// What the C64 sees or changes: VIA 1's port B and its direction (the serial lines) and the ATN
// flag (in both images of the RAM)
static inline bool bus_address(uint16 adr)
{
	return (adr & 0xf7ff) == DOS_ATN_PENDING || (adr & 0xfc0d) == 0x1800;
}

// A pointer in the zero page that overlaps the ATN flag
static inline bool bus_pointer(uint8 zp)
{
	return zp == DOS_ATN_PENDING || static_cast<uint8>(zp + 1) == DOS_ATN_PENDING;
}

// Whether the instruction at a ROM offset may touch the bus, from its bytes alone: false where
// it cannot whatever the registers hold (no memory operand, a fixed one away from the bus, or
// an indexed one whose whole reach of 256 bytes is away from it); true where the registers
// decide, where it calls out, and for the last two bytes of the ROM (whose operands wrap)
static bool may_touch_bus(const uint8 *rom, unsigned at)
{
	BusAccess access = BUS_ACCESS.op[rom[at]];
	if (access == ACCESS_NONE)
		return false;
	if (at >= DRIVE_ROM_BYTES - 2)
		return true;
	uint8 lo = rom[at + 1];
	unsigned word = lo | (rom[at + 2] << 8);
	switch (access) {
	case ACCESS_ZP: return lo == DOS_ATN_PENDING;
	case ACCESS_ABS: return bus_address(word);
	case ACCESS_IND: return bus_address(word) || bus_address((word & 0xff00) | ((word + 1) & 0xff));
	case ACCESS_ABSX:
	case ACCESS_ABSY: {
		unsigned last = word + 0xff;
		return last > 0xffff || (word <= 0x1bff && last >= 0x1800) || (word <= DOS_ATN_PENDING + 0x800 && last >= DOS_ATN_PENDING);
	}
	default: return true;
	}
}

// The ROM changes only before a reset (loaded, then patched): the table is built at the first
// run after one. The opcodes' table is copied beside it, into the fast memory.
void MOS6502_1541::classify_rom()
{
	memcpy(bus_access, BUS_ACCESS.op, sizeof(bus_access));
	memset(rom_bus, 0, sizeof(rom_bus));
	for (unsigned at = 0; at < DRIVE_ROM_BYTES; at++)
		rom_bus[at / 32] |= may_touch_bus(rom, at) << (at % 32);
	rom_classified = true;
}

// Whether the instruction at pc may touch what the C64 sees or changes; also true where its
// bytes are not all in one page of plain memory (which only stops the drive early). In the ROM
// the table answers for all but the instructions whose registers decide.
CORE_INLINE inline bool MOS6502_1541::touches_bus(uint32 pc, unsigned x, unsigned y)
{
	unsigned in_rom = pc - 0xc000;
	if (in_rom < DRIVE_ROM_BYTES && !((rom_bus[in_rom / 32] >> (in_rom % 32)) & 1))
		return false;
	uintptr_t map = pages.page[pc >> 8].read;
	if (!map)
		return true;
	const uint8 *page = reinterpret_cast<const uint8 *>(map + (pc & 0xff00));
	uint8 at = pc;
	BusAccess access = static_cast<BusAccess>(bus_access[page[at]]);
	if (access == ACCESS_NONE)
		return false;
	if (at >= 0xfe)
		return true;
	uint8 lo = page[at + 1];
	uint16 word = lo | (page[at + 2] << 8);
	switch (access) {
	case ACCESS_ZP: return lo == DOS_ATN_PENDING;
	case ACCESS_ZPX: return static_cast<uint8>(lo + x) == DOS_ATN_PENDING;
	case ACCESS_ZPY: return static_cast<uint8>(lo + y) == DOS_ATN_PENDING;
	case ACCESS_ABS: return bus_address(word);
	case ACCESS_ABSX: return bus_address(word + x);
	case ACCESS_ABSY: return bus_address(word + y);
	case ACCESS_INDX: {
		uint8 p = lo + x;
		return bus_pointer(p) || bus_address(read_zp_word(p));
	}
	case ACCESS_INDY: return bus_pointer(lo) || bus_address(read_zp_word(lo) + y);
	case ACCESS_IND: return bus_address(word) || bus_address((word & 0xff00) | ((word + 1) & 0xff));
	default: return true;
	}
}

int MOS6502_1541::run(int &cycles_left, int c64_left)
{
	return in_slot ? run_in_slot(cycles_left, c64_left) : run_in_ram(cycles_left, c64_left);
}

#define CORE_PUBLISH_BUDGET(left)
#define CORE_STOP_BEFORE(left) ((left) < c64_left && touches_bus(pc, x, y))
#define CORE_HOLD(left, pc) -1
int MOS6502_1541::run_in_ram(int &cycles_left, int c64_left)
{
	if (!rom_classified)
		classify_rom();
#include "CPU_emulline.h"
}

int MOS6502_1541::run_in_slot(int &cycles_left, int c64_left)
{
	if (!rom_classified)
		classify_rom();
#include "CPU_emulline.h"
}
#undef CORE_HOLD
#undef CORE_STOP_BEFORE
#undef CORE_PUBLISH_BUDGET

// Lines in a row the drive must run before its core takes the code slot from the C64's (a copy
// of some 26 KB): the short wakes of the DOS's timer interrupt at rest run from main RAM, a load
// from the slot
const int SLOT_BUSY_LINES = 312;

void MOS6502_1541::StartLine(int cycles, const int *c64_budget)
{
	line_budget = cycles;
	this->c64_budget = c64_budget;
	if (!in_slot && ++busy_lines >= SLOT_BUSY_LINES) {
		codeSlotLoad(CODE_SLOT_DRIVE);
		in_slot = true;
	}
}

// The C64 runs its own core in every line the drive rests
void MOS6502_1541::ReleaseCodeSlot()
{
	busy_lines = 0;
	if (in_slot) {
		codeSlotLoad(CODE_SLOT_C64);
		in_slot = false;
	}
}

void MOS6502_1541::FinishLine()
{
	c64_budget = nullptr;
	while (line_budget >= 0)
		run(line_budget, 0);
}

void MOS6502_1541::GetState(MOS6502State *s)
{
	memset(s, 0, sizeof(*s));
	s->a = a;
	s->x = x;
	s->y = y;
	s->p = pack_status(nz, v_flag, d_flag, i_flag, c_flag);
	s->pc = pc;
	s->sp = 0x100 | sp;
	memcpy(s->intr, interrupt.intr, sizeof(s->intr));
	s->instruction_complete = true;
	s->idle = Idle;

	s->via1_pra = via1.pra;
	s->via1_ddra = via1.ddra;
	s->via1_prb = via1.prb;
	s->via1_ddrb = via1.ddrb;
	s->via1_t1c = via1.t1c;
	s->via1_t1l = via1.t1l;
	s->via1_t2c = via1.t2c;
	s->via1_t2l = via1.t2l;
	s->via1_sr = via1.sr;
	s->via1_acr = via1.acr;
	s->via1_pcr = via1.pcr;
	s->via1_ifr = via1.ifr;
	s->via1_ier = via1.ier;

	s->via2_pra = via2.pra;
	s->via2_ddra = via2.ddra;
	s->via2_prb = via2.prb;
	s->via2_ddrb = via2.ddrb;
	s->via2_t1c = via2.t1c;
	s->via2_t1l = via2.t1l;
	s->via2_t2c = via2.t2c;
	s->via2_t2l = via2.t2l;
	s->via2_sr = via2.sr;
	s->via2_acr = via2.acr;
	s->via2_pcr = via2.pcr;
	s->via2_ifr = via2.ifr;
	s->via2_ier = via2.ier;
}

// The serial bus lines are recomputed at the next VIA 1 port write or ATN change
void MOS6502_1541::SetState(MOS6502State *s)
{
	a = s->a;
	x = s->x;
	y = s->y;
	unpack_status(s->p, nz, v_flag, d_flag, i_flag, c_flag);
	pc = s->pc;
	sp = s->sp & 0xff;
	memcpy(interrupt.intr, s->intr, sizeof(interrupt.intr));
	Idle = s->idle;

	via1.pra = s->via1_pra;
	via1.ddra = s->via1_ddra;
	via1.prb = s->via1_prb;
	via1.ddrb = s->via1_ddrb;
	via1.t1c = s->via1_t1c;
	via1.t1l = s->via1_t1l;
	via1.t2c = s->via1_t2c;
	via1.t2l = s->via1_t2l;
	via1.sr = s->via1_sr;
	via1.acr = s->via1_acr;
	via1.pcr = s->via1_pcr;
	via1.ifr = s->via1_ifr;
	via1.ier = s->via1_ier;

	via2.pra = s->via2_pra;
	via2.ddra = s->via2_ddra;
	via2.prb = s->via2_prb;
	via2.ddrb = s->via2_ddrb;
	via2.t1c = s->via2_t1c;
	via2.t1l = s->via2_t1l;
	via2.t2c = s->via2_t2c;
	via2.t2l = s->via2_t2l;
	via2.sr = s->via2_sr;
	via2.acr = s->via2_acr;
	via2.pcr = s->via2_pcr;
	via2.ifr = s->via2_ifr;
	via2.ier = s->via2_ier;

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
