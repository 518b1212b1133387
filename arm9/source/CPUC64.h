// The C64's 6510: memory map, processor port, interrupt lines and instruction core.
#ifndef CPUC64_H
#define CPUC64_H

#include "CPU_common.h"
#include "sysdeps.h"

#include <algorithm>

class MachineEvents;
class MOS6569;
class MOS6581;
class MOS6526_1;
class MOS6526_2;
class REU;
class IEC;
class Cartridge;

// Processor state for snapshots
struct MOS6510State {
	uint8 a, x, y;
	uint8 p;
	uint8 ddr, pr;
	uint16 pc, sp;
	uint8 intr[4];
	bool nmi_state;
	uint8 dfff_byte;
	bool instruction_complete;

	// The record as it lies in a snapshot file
	static constexpr int RECORD_SIZE = 18;
	void Encode(uint8 *buf) const;
	void Decode(const uint8 *buf);
};

// Interrupt request bytes
enum {
	INT_VICIRQ,
	INT_CIAIRQ,
	INT_NMI,
	INT_RESET
};

// Sources in the request byte INT_CIAIRQ
const uint8 IRQ_FROM_CIA = 0x01;
const uint8 IRQ_FROM_EXPANSION = 0x02;

// A BA window in a raster line, from through to, as cycles from the line's start
struct BACycles {
	uint16 from, to;
};

class MOS6510 {
	// Plain memory as the instruction core sees it in the current banking; first, so the core
	// reaches it at no offset
	PageMap pages;

public:
	MOS6510(MachineEvents *events, uint8 *Ram, uint8 *Basic, uint8 *Kernal, uint8 *Char, uint8 *Color);
	// In the platform's fast data memory where it has room (the console's DTCM): the core reads
	// the page map and the registers at every instruction
	static void *operator new(size_t bytes);
	static void operator delete(void *block);

	// Whole instructions while the budget left is not negative (the cycles BA or the expansion
	// unit hold the processor for count as run); the cycles run
	int EmulateLine(int cycles_left);
	// EmulateLine beside the drive processor: while it runs, BudgetLeft shows the budget left
	// before the current instruction at each access through the address decode
	int EmulateLineInLockstep(int cycles_left);
	const int *BudgetLeft() const { return &budget_left; }
	void Reset();
	void AsyncReset();
	void AsyncNMI();
	void GetState(MOS6510State *s);
	void SetState(MOS6510State *s);
	// The machine cycle the processor has reached, set by the machine at each line's start
	uint32 Clock() const { return clock; }
	void SetClock(uint32 cycle) { clock = cycle; }
	// The cycle of the access in progress through the address decode (its instruction's last)
	uint32 AccessCycle() const { return cycle_end - access_budget - 1; }
	uint8 ExtReadByte(uint16 adr);
	void ExtWriteByte(uint16 adr, uint8 byte);
	uint8 REUReadByte(uint16 adr);
	void REUWriteByte(uint16 adr, uint8 byte);

	void TriggerVICIRQ() { interrupt.intr[INT_VICIRQ] = 1; }
	void ClearVICIRQ() { interrupt.intr[INT_VICIRQ] = 0; }
	// CIA 1 and the expansion port share the IRQ line, one bit of its request byte each
	void TriggerCIAIRQ() { interrupt.intr[INT_CIAIRQ] |= IRQ_FROM_CIA; }
	void ClearCIAIRQ() { interrupt.intr[INT_CIAIRQ] &= ~IRQ_FROM_CIA; }
	void TriggerExpansionIRQ() { interrupt.intr[INT_CIAIRQ] |= IRQ_FROM_EXPANSION; }
	void ClearExpansionIRQ() { interrupt.intr[INT_CIAIRQ] &= ~IRQ_FROM_EXPANSION; }
	// The VIC holds BA low in a line from cycle start on in count windows, given as cycles from
	// start in the order of the cycles, none meeting another (a bad line's or sprites' fetches):
	// the processor stops at its first read cycle in there and goes on with the cycle after it.
	// A window that meets the last one given before joins it.
	void BALowLine(uint32 start, const BACycles *windows, int count)
	{
		int i = 0;
		if (ba_first == ba_end) {
			ba_first = ba_end = 0;
		} else {
			if (static_cast<int32>(start + windows[0].from - ba[ba_end - 1].to) <= 1) {
				ba[ba_end - 1].to = start + windows[0].to;
				i = 1;
			}
			if (ba_end + count - i > BA_WINDOWS)
				compact_ba_windows();
		}
		for (; i < count && ba_end < BA_WINDOWS; i++) {
			ba[ba_end].from = start + windows[i].from;
			ba[ba_end].to = start + windows[i].to;
			ba_end++;
		}
		dma_ahead = true;
	}
	// The first BA window not passed yet, taken off (for a look from outside); false: none
	bool TakeBAWindow(uint32 *from, uint32 *to);
	// The expansion unit's transfer, started by the write in progress (or from outside, before
	// the processor's next cycle), takes the bus for the given cycles from the next one on,
	// pausing while BA is low; the processor is held until it ends (across lines), and the unit
	// hears of the cycle it ended in (REU::TransferEnded)
	void HoldForDMA(int cycles)
	{
		reu_from = AccessCycle() + 1;
		if (static_cast<int32>(clock - reu_from) > 0)
			reu_from = clock;
		reu_left = cycles;
		dma_ahead = true;
		stop_budget = interrupt_stop();
	}
	void TriggerNMI()
	{
		if (!nmi_state) {
			nmi_state = true;
			interrupt.intr[INT_NMI] = 1;
		}
	}
	void ClearNMI() { nmi_state = false; }
	// A source whose interrupt line goes low in a later cycle (one not reached yet) says so: the
	// processor stops after the instruction that must see it (its next-to-last cycle or later),
	// and the machine drives the line then (ClearInterruptDue, then every source again)
	void InterruptDueAt(uint32 cycle)
	{
		if (!has_due || static_cast<int32>(cycle - due) < 0) {
			due = cycle;
			has_due = true;
			int stop = interrupt_stop();
			if (stop > stop_budget)
				stop_budget = stop;
		}
	}
	void ClearInterruptDue() { has_due = false; }
	// Whether the last call ended with a taken branch within its page (the budget it left, the
	// branch's): a line low since the branch's second cycle waits for the next instruction too
	// (HoldInterrupts)
	bool EndedWithBranch() const { return branch_end == last_left; }
	void HoldInterrupts() { interrupt_hold = HOLD_ALL; }

	int ExtConfig;

	MOS6569 *TheVIC;
	MOS6581 *TheSID;
	MOS6526_1 *TheCIA1;
	MOS6526_2 *TheCIA2;
	REU *TheREU;
	IEC *TheIEC;
	// The cartridge in the expansion port, or none
	Cartridge *TheCartridge;

	// The cartridge was plugged in or out, or changed its lines or banks: the memory map and the
	// VIC's view follow
	void ExpansionChanged();

private:
	uint8 read_decode(uint16 adr);
	uint8 read_unmapped(uint32 adr);
	uint8 read_byte_io(uint16 adr);
	// Reads with an effect lie in the CIAs' pages and the expansion port's I/O areas
	static bool dummy_read_matters(uint32 adr) { return (adr & 0xfc00) == 0xdc00; }
	uint8 read_emulator_id(uint16 adr);
	uint16 read_word(uint16 adr);
	uint8 read_zp(uint16 adr);
	uint16 read_zp_word(uint16 adr);
	void write_decode(uint16 adr, uint8 byte);
	void modify_decode(uint16 adr, uint8 old, uint8 result);
	uint32 read_word_paged(uint32 adr);
	void write_byte_io(uint16 adr, uint8 byte);
	// byte unsigned: the core passes its register values, which hold bytes, unmasked
	void write_zp(uint16 adr, unsigned byte);
	void write_port(uint16 adr, uint8 byte);
	void new_config();
	void map_pages();

	// With a cartridge, the PLA's decode of the port bits and the EXROM and GAME lines: what reads
	// see in each 4 KB
	enum Region : uint8 { REGION_RAM, REGION_BASIC, REGION_KERNAL, REGION_CHAR, REGION_IO, REGION_ROML,
		REGION_ROMH, REGION_OPEN };
	void map_expansion();
	uint8 read_expansion(uint16 adr);
	void write_expansion(uint16 adr, uint8 byte);
	uint8 read_expansion_io(uint16 adr);
	void write_expansion_io(uint16 adr, uint8 byte);
	void check_expansion();

	// Which ROMs and the I/O area are banked in
	struct Banks {
		bool basic_in, kernal_in, char_in, io_in;
	};
	Banks swap_banks(const Banks &banks);
	Banks ext_banks() const;

	int interrupt_check();
	void interrupt_sequence(uint16 vector);
	int hold_before(int budget, uint32 pc);
	int dma_hold(int budget, uint32 pc);
	int reu_hold(uint32 start, int budget);
	void pass_ba_windows(uint32 cycle)
	{
		while (ba_first < ba_end && static_cast<int32>(cycle - ba[ba_first].to) > 0)
			ba_first++;
	}
	void compact_ba_windows();
	uint8 peek_opcode(uint32 adr) const;
	// The budget below which the core asks hold_before: at instructions that start after
	// BA_LOOKAHEAD cycles before the first window ahead, or less than 8 cycles before a transfer
	int dma_stop() const
	{
		bool ba_ahead = ba_first < ba_end;
		uint32 run_to = ba_ahead ? ba[ba_first].from - BA_LOOKAHEAD : 0;
		if (reu_left && (!ba_ahead || static_cast<int32>(reu_from - LONGEST_INSTRUCTION - run_to) < 0))
			run_to = reu_from - LONGEST_INSTRUCTION;
		else if (!ba_ahead)
			return 0;
		return static_cast<int32>(cycle_end - run_to);
	}
	bool nmi_takes_over(uint32 start);
	uint32 brk_vector(uint32 start) { return nmi_takes_over(start) ? 0xfffa : 0xfffe; }
	void branch_within_page(int left) { branch_end = left; }
	void call_ended(int left) { last_left = left; }
	// The budget after the last taken branch within its page in the last call (see the
	// instruction core), and the budget the call left
	int branch_end = 0;
	int last_left = 0;
	int trap_opcode();
	int kernal_routine(uint8 service);
	void illegal_op(uint8 op, uint16 at);
	static bool bvc_taken(bool v) { return !v; }
	static bool bvs_taken(bool v) { return v; }

	MachineEvents *the_events;
	uint8 *ram, *basic_rom, *kernal_rom, *char_rom, *color_ram;

	union {
		uint8 intr[4];
		uint32 intr_any;
	} interrupt;
	bool nmi_state;
	uint8 interrupt_hold = 0;
	// The decision after the current instruction is due: the call ends there (see the core)
	bool call_ends = false;

	uint32 nz;
	bool v_flag, d_flag, i_flag, c_flag;
	uint8 a, x, y, sp;
	uint16 pc;
	int budget_left;
	// The processor's clock (see the instruction core)
	uint32 clock = 0;
	uint32 cycle_end = 0;
	int access_budget = 0;
	// The earliest interrupt due (has_due), and the budget below which no instruction starts
	uint32 due = 0;
	bool has_due = false;
	int stop_budget = 0;
	int interrupt_stop() const
	{
		if (__builtin_expect(!(has_due | dma_ahead), 1))
			return 0;
		int stop = has_due ? static_cast<int32>(cycle_end - due) - 1 : 0;
		if (dma_ahead)
			stop = std::max(stop, dma_stop());
		return stop > 0 ? stop : 0;
	}
	// The BA windows given, ba[ba_first] to ba[ba_end - 1] not passed yet (a line gives at most
	// four: the sprites' of the line before reaching into it, its bad line's, three of sprites
	// apart; passing one moves ba_first, and the next window given starts again at ba[0] when
	// all are passed), the expansion unit's transfer (reu_left cycles still to take from reu_from
	// on), either of them ahead (dma_ahead); the last instruction was expected to end before the
	// window ahead (dma_late: if it did not, it was held in there); instructions that start up to
	// BA_LOOKAHEAD cycles before the first window ahead run without a look. A longer one that
	// starts there (a read-modify-write through abs,X or abs,Y or an undocumented one through a
	// pointer, 7 or 8 cycles) reaches into the window unforeseen and is held from the window's
	// first cycle as if it read there; looking further ahead costs more than the speed goal
	// allows.
	static constexpr int BA_WINDOWS = 6;
	static constexpr int LONGEST_INSTRUCTION = 8;
	static constexpr int BA_LOOKAHEAD = 6;
	struct BAWindow {
		uint32 from, to;
	} ba[BA_WINDOWS] = {};
	int ba_first = 0;
	int ba_end = 0;
	uint32 reu_from = 0;
	int reu_left = 0;
	bool dma_ahead = false;
	bool dma_late = false;

	// Processor port: RAM $0000 is the direction register, RAM $0001 holds the value read back
	uint8 port_out;
	uint8 port_floating;
	bool basic_in, kernal_in, char_in, io_in;
	uint8 dfff_byte;

	Region region[16];
	bool ultimax;
};

#endif
