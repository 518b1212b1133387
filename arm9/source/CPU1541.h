// The 1541's 6502 with its two VIAs: the serial bus port and the disk controller.
#ifndef CPU1541_H
#define CPU1541_H

#include "CPU_common.h"
#include "sysdeps.h"

class C64;
class C64Display;
class Job1541;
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

// Serial bus line bits of IECLines: 1 = released, 0 = pulled low
const uint8 IEC_DATA = 0x80;
const uint8 IEC_CLK = 0x40;
const uint8 IEC_ATN = 0x10;

// DOS variables the idle trap and the ATN signal use
const uint16 DOS_ATN_PENDING = 0x7c;
const uint16 DOS_IDLE_BUSY = 0x26c;

class MOS6502_1541 {
public:
	MOS6502_1541(C64 *c64, Job1541 *job, C64Display *disp, uint8 *Ram, uint8 *Rom);

	int EmulateLine(int cycles_left) { return run(cycles_left); }
	// Lockstep with the C64 along a raster line, the C64 one instruction at a time: StartLine
	// gives the drive its budget for the line; before each C64 instruction C64Budget is the
	// C64's budget left, and the C64's serial port accesses call CatchUp, which runs the drive's
	// instructions that come first (the drive with at least as much budget left, the drive first
	// on a tie); FinishLine runs the rest of the drive's line. The processors see each other only
	// through the serial port (and the ATN flag set at a C64 port write), so each sees the other's
	// line changes as it would with the two alternating instruction by instruction.
	void StartLine(int cycles);
	void CatchUp();
	void FinishLine();
	void Reset();
	void AsyncReset();
	void CountVIATimers(int cycles);
	void NewATNState();
	void IECInterrupt();
	void TriggerJobIRQ();
	void GetState(MOS6502State *s);
	void SetState(MOS6502State *s);
	uint8 ExtReadByte(uint16 adr);
	void ExtWriteByte(uint16 adr, uint8 byte);

	MOS6526_2 *TheCIA2;
	uint8 IECLines;
	bool Idle;
	// Outside a lockstep line: no C64 instruction is waiting for the drive
	static const int NOT_IN_LOCKSTEP = 1 << 30;
	int C64Budget;

private:
	// Whole instructions while the budget left before one is not negative; the budget is left
	// in cycles_left
	int run(int &cycles_left);
	void run_until(int c64_budget);

	uint8 read_decode(uint16 adr);
	uint8 read_unmapped(uint16 adr) { return read_decode(adr); }
	uint8 read_via1(uint16 reg);
	uint8 read_via2(uint16 reg);
	uint16 read_word(uint16 adr);
	uint8 read_zp(uint16 adr);
	uint16 read_zp_word(uint16 adr);
	void write_decode(uint16 adr, uint8 byte);
	void write_byte_io(uint16 adr, uint8 byte);
	void write_via1(uint16 reg, uint8 byte);
	void write_via2(uint16 reg, uint8 byte);
	void write_disk_port(uint8 byte);
	void write_zp(uint16 adr, uint8 byte);
	void update_iec_lines();

	void interrupt_check(int &last_cycles);
	void trap_opcode();
	void illegal_op(uint8 op, uint16 at);
	// A completed GCR byte sets V while VIA 2 enables byte-ready (CA2 output high)
	bool byte_ready_enabled() const { return (via2_pcr & 0x0e) == 0x0e; }
	bool bvc_taken(bool v) const { return byte_ready_enabled() ? v : !v; }
	bool bvs_taken(bool v) const { return byte_ready_enabled() || v; }

	uint8 *ram, *rom;
	int line_budget;
	// Plain memory as the instruction core sees it: the RAM and its mirror, the ROM
	PageMap pages;
	C64 *the_c64;
	C64Display *the_display;
	Job1541 *the_job;

	union {
		uint8 intr[4];
		uint32 intr_any;
	} interrupt;

	uint8 n_flag, z_flag;
	bool v_flag, d_flag, i_flag, c_flag;
	uint8 a, x, y, sp;
	uint16 pc;

	uint8 via1_pra, via1_ddra, via1_prb, via1_ddrb;
	uint16 via1_t1c, via1_t1l, via1_t2c, via1_t2l;
	uint8 via1_sr, via1_acr, via1_pcr, via1_ifr, via1_ier;

	uint8 via2_pra, via2_ddra, via2_prb, via2_ddrb;
	uint16 via2_t1c, via2_t1l, via2_t2c, via2_t2l;
	uint8 via2_sr, via2_acr, via2_pcr, via2_ifr, via2_ier;
};

#endif
