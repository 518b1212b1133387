// The 1541's 6502 with its two VIAs: the serial bus port and the disk controller.
#ifndef CPU1541_H
#define CPU1541_H

#include "CPU_common.h"
#include "SerialBus.h"
#include "sysdeps.h"

class Job1541;
class MachineEvents;
class MOS6526_2;

// Drive processor state for snapshots
struct MOS6502State {
	uint8 a, x, y, p;
	uint16 pc, sp;
	uint8 intr[4];
	bool instruction_complete;
	bool idle;

	uint8 via1_pra, via1_ddra, via1_prb, via1_ddrb;
	uint16 via1_t1c, via1_t1l, via1_t2c, via1_t2l;
	uint8 via1_sr, via1_acr, via1_pcr, via1_ifr, via1_ier;

	uint8 via2_pra, via2_ddra, via2_prb, via2_ddrb;
	uint16 via2_t1c, via2_t1l, via2_t2c, via2_t2l;
	uint8 via2_sr, via2_acr, via2_pcr, via2_ifr, via2_ier;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 50;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
};

// Interrupt request bytes of the drive processor
enum {
	INT_JOB1541 = 1,
	INT_RESET1541 = 3
};

// The DOS ROM from $C000
const unsigned DRIVE_ROM_BYTES = 0x4000;

// DOS variables the idle trap and the ATN signal use
const uint16 DOS_ATN_PENDING = 0x7c;
const uint16 DOS_IDLE_BUSY = 0x26c;

// VIA register numbers (address AND $0F)
enum {
	VIA_PRB = 0,         // port B
	VIA_PRA = 1,         // port A
	VIA_DDRB = 2,
	VIA_DDRA = 3,
	VIA_T1C_L = 4,       // timer 1 counter; reading the low byte acknowledges its interrupt
	VIA_T1C_H = 5,       // writing the high byte starts timer 1 from its latch
	VIA_T1L_L = 6,       // timer 1 latch
	VIA_T1L_H = 7,
	VIA_T2C_L = 8,       // timer 2 counter (its latch on writes)
	VIA_T2C_H = 9,       // writing the high byte starts timer 2
	VIA_SR = 10,         // shift register
	VIA_ACR = 11,        // auxiliary control
	VIA_PCR = 12,        // peripheral control
	VIA_IFR = 13,        // interrupt flags
	VIA_IER = 14,        // interrupt enable
	VIA_PRA_NH = 15      // port A without handshake
};

// VIA interrupt flag and control bits
const uint8 VIA_IRQ_T1 = 0x40;
const uint8 VIA_IRQ_T2 = 0x20;
const uint8 VIA_IRQ_CA1 = 0x02;      // VIA 1: the ATN input
const uint8 VIA_IRQ_ANY = 0x80;      // IFR: some enabled flag is set; IER writes: set (1) or clear (0)
const uint8 VIA_ACR_T1_FREE_RUN = 0x40;
const uint8 VIA_ACR_T2_COUNT_PB6 = 0x20;
const uint8 VIA_PCR_CA2 = 0x0e;           // CA2 control bits
const uint8 VIA_PCR_CA2_HIGH = 0x0e;      // CA2 a constant high output

// One 6522: its registers, the two timers and the interrupt flags. What its ports are wired to
// is the drive's (MOS6502_1541): these are the registers as latched. The timers are counted
// through each line at its start; an access `elapsed` cycles into the line (the access's own
// included) reads a counter as it stands then and starts a timer then. The flags come with the
// line.
class MOS6522 {
public:
	uint8 ReadRegister(uint16 reg, int elapsed);
	void WriteRegister(uint16 reg, uint8 byte, int elapsed);
	// Counts both timers down through `past` cycles before a line of `cycles`, then the line;
	// true when timer 1 ran out
	bool CountTimers(int past, int cycles);
	// Ports and control registers cleared; timers, shift register and latches kept
	void Reset();

	uint8 pra = 0, ddra = 0, prb = 0, ddrb = 0;
	uint16 t1c = 0, t1l = 0, t2c = 0, t2l = 0;
	uint8 sr = 0, acr = 0, pcr = 0, ifr = 0, ier = 0;   // ier: bit 7 never stored

private:
	void start_timer(uint16 &counter, uint16 latch, uint8 irq, int elapsed);
	uint16 counter_at(uint16 counter, int before, int elapsed, bool wraps) const;
	uint16 t2_at(int elapsed) const;

	// The line counted: its cycles, and what each counter would have held at its start had it
	// counted from there (a timer started within the line counts from its start cycle)
	int line_cycles = 0;
	int t1_before = 0, t2_before = 0;
};

class MOS6502_1541 {
	// Plain memory as the instruction core sees it: the RAM and its mirror, the ROM; first, so the
	// core reaches it at no offset
	PageMap pages;

public:
	MOS6502_1541(MachineEvents *events, Job1541 *job, uint8 *Ram, uint8 *Rom);
	// In the platform's fast data memory where it has room (the console's DTCM): the core reads
	// the page map and the registers at every instruction
	static void *operator new(size_t bytes);
	static void operator delete(void *block);

	int EmulateLine(int cycles_left) { return run(cycles_left, 0); }
	// Lockstep with the C64 along a raster line, both running whole stretches: StartLine gives
	// the drive its budget for the line and where to see the C64's budget left before its current
	// instruction; the C64's serial port accesses call CatchUp, which runs the drive's
	// instructions that come first (the drive with at least as much budget left, the drive first
	// on a tie); FinishLine runs the rest of the drive's line. The processors see each other only
	// through the serial port (and the ATN flag set at a C64 port write), so each sees the other's
	// line changes as it would with the two alternating instruction by instruction.
	// Having caught up, the drive runs on ahead of the C64 to its next instruction that may touch
	// the bus (VIA 1's port B or its direction, the ATN flag) or call out (traps, halting
	// opcodes): what it runs ahead neither sees nor changes anything of the C64's, and until the
	// C64 reaches that instruction CatchUp has nothing to run.
	void StartLine(int cycles, const int *c64_budget);
	void CatchUp()
	{
		// A run ends early where an interrupt may come after an instruction
		while (c64_budget && line_budget >= *c64_budget)
			run(line_budget, *c64_budget);
	}
	void FinishLine();
	void Reset();
	void AsyncReset();
	// At each line's start with the drive processor on; a drive at rest gives the code slot back
	// (see StartLine)
	void CountVIATimers(int cycles);
	// Gives the code slot back to the C64's core (the drive rests or is switched off)
	void ReleaseCodeSlot();
	void NewATNState();
	void IECInterrupt();
	void TriggerJobIRQ();
	void GetState(MOS6502State *s);
	void SetState(MOS6502State *s);
	// The drive cycles run so far, and the cycle of the access in progress through the decode
	// (its instruction's last; one before the clock when the processor is not running)
	uint32 Clock() const { return clock; }
	uint32 AccessCycle() const { return cycle_end - access_budget - 1; }
	uint8 ExtReadByte(uint16 adr);
	void ExtWriteByte(uint16 adr, uint8 byte);

	MOS6526_2 *TheCIA2;
	uint8 IECLines;
	bool Idle;

private:
	// Whole instructions while the budget left before one is not negative, those with less left
	// than c64_left only while they leave the bus alone; the budget is left in cycles_left
	int run(int &cycles_left, int c64_left);
	// The instruction core twice: from main RAM, and the copy the console's code slot holds while
	// the drive runs for long stretches
	int run_in_ram(int &cycles_left, int c64_left);
	int run_in_slot(int &cycles_left, int c64_left);
	// x and y unsigned: the core passes its register values, which hold bytes, unmasked
	bool touches_bus(uint32 pc, unsigned x, unsigned y);
	void classify_rom();

	uint8 read_decode(uint16 adr);
	uint8 read_unmapped(uint32 adr);
	// The VIAs' registers are the only decode reads, and their reads have effects
	static bool dummy_read_matters(uint32) { return true; }
	uint8 read_via1(uint16 reg);
	uint8 read_via2(uint16 reg);
	uint16 read_word(uint16 adr);
	uint8 read_zp(uint16 adr);
	uint16 read_zp_word(uint16 adr);
	void write_decode(uint16 adr, uint8 byte);
	void modify_decode(uint16 adr, uint8 old, uint8 result);
	uint32 read_word_paged(uint32 adr);
	void write_byte_io(uint16 adr, uint8 byte);
	void write_via1(uint16 reg, uint8 byte);
	void write_via2(uint16 reg, uint8 byte);
	void write_disk_port(uint8 byte);
	// byte unsigned: the core passes its register values, which hold bytes, unmasked
	void write_zp(uint16 adr, unsigned byte);
	void update_iec_lines();

	int interrupt_check();
	static uint32 brk_vector(uint32) { return 0xfffe; }
	static void branch_within_page(int) {}
	static void call_ended(int) {}
	int trap_opcode();
	void illegal_op(uint8 op, uint16 at);
	// A completed GCR byte sets V while VIA 2 enables byte-ready (CA2 output high)
	bool byte_ready_enabled() const { return (via2.pcr & VIA_PCR_CA2) == VIA_PCR_CA2_HIGH; }
	bool bvc_taken(bool v) const { return byte_ready_enabled() ? v : !v; }
	bool bvs_taken(bool v) const { return byte_ready_enabled() || v; }

	uint8 *ram, *rom;
	// The budget left before the drive's next instruction in the current line
	int line_budget;
	// The C64's budget left during a lockstep line, null outside one
	const int *c64_budget;
	MachineEvents *the_events;
	Job1541 *the_job;

	union {
		uint8 intr[4];
		uint32 intr_any;
	} interrupt;
	uint8 interrupt_hold = 0;
	bool call_ends = false;

	uint32 nz;
	bool v_flag, d_flag, i_flag, c_flag;
	uint8 a, x, y, sp;
	uint16 pc;
	// The drive processor's clock in drive cycles (see the instruction core)
	uint32 clock = 0;
	uint32 cycle_end = 0;
	int access_budget = 0;
	// The clock at the start of the line the VIAs were counted through and that line's cycles,
	// and the cycles of it gone by at the access in progress to a timer register (-1 outside a
	// run, where the monitor's accesses see the line counted through, and for the others)
	uint32 line_clock = 0;
	int via_line = 0;
	int timer_elapsed(uint16 reg) const
	{
		if (reg < VIA_T1C_L || reg > VIA_T2C_H)
			return -1;
		int32 in_run = static_cast<int32>(AccessCycle() - clock);
		return in_run >= 0 ? static_cast<int>(AccessCycle() - line_clock + 1) : -1;
	}
	// No interrupt of the drive comes at a cycle within a run: every instruction may start, but
	// for the one after a boundary whose decision held a request back (see the instruction core)
	int stop_budget = 0;
	static int interrupt_stop() { return 0; }

	MOS6522 via1;   // serial bus
	MOS6522 via2;   // disk controller

	// Whether the code slot holds the drive's core, and the drive lines run in a row without it
	bool in_slot = false;
	int busy_lines = 0;

	// The tables of the run-ahead check (see touches_bus), built at the first run after a reset:
	// how each opcode addresses memory, and one bit per ROM address, whether the instruction
	// there may touch the bus (bits, so that the table is small)
	bool rom_classified = false;
	uint8 bus_access[256];
	uint32 rom_bus[DRIVE_ROM_BYTES / 32];
};

#endif
