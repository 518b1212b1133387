// The C64's 6510: memory map, processor port, interrupt lines and instruction core.
#ifndef CPUC64_H
#define CPUC64_H

#include "CPU_common.h"
#include "sysdeps.h"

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

class MOS6510 {
	// Plain memory as the instruction core sees it in the current banking; first, so the core
	// reaches it at no offset
	PageMap pages;

public:
	MOS6510(MachineEvents *events, uint8 *Ram, uint8 *Basic, uint8 *Kernal, uint8 *Char, uint8 *Color);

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
	// The expansion unit's DMA holds the processor for the cycles of its transfer, which the
	// write that started it takes on (from there on across lines)
	void HaltForDMA(int cycles) { dma_stall += cycles; }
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
			stop_budget = interrupt_stop();
		}
	}
	void ClearInterruptDue()
	{
		has_due = false;
		stop_budget = 0;
	}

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
		if (!has_due)
			return 0;
		int stop = static_cast<int32>(cycle_end - due) - 1;
		return stop > 0 ? stop : 0;
	}
	int dma_stall = 0;
	int take_dma_stall()
	{
		int cycles = dma_stall;
		if (cycles)
			dma_stall = 0;
		return cycles;
	}

	// Processor port: RAM $0000 is the direction register, RAM $0001 holds the value read back
	uint8 port_out;
	uint8 port_floating;
	bool basic_in, kernal_in, char_in, io_in;
	uint8 dfff_byte;

	Region region[16];
	bool ultimax;
};

#endif
