// The C64's 6510: memory map, processor port, I/O dispatch, interrupts, traps and snapshots.
#include "CPUC64.h"

#include "CIA.h"
#include "Cartridge.h"
#include "CPU_common.h"
#include "IEC.h"
#include "MachineEvents.h"
#include "REU.h"
#include "SID.h"
#include "VIC.h"
#include "Version.h"

#include <nds/fast_memory.h>

static_assert(sizeof(MOS6510State) == 18, "snapshot record layout");

// Identification text at $DFA0-$DFFB, zero-padded to 92 bytes
static const char tevro_id[92] = "TEVRO\r"
				 "TEVRO " TEVRO_VERSION_STRING " - C64 AND 1541 EMULATION FOR A TWO-PROCESSOR HANDHELD";

// KERNAL serial bus variables used by the traps
const uint16 KERNAL_STATUS = 0x90;
const uint16 KERNAL_BSOUR = 0x95;
const uint16 KERNAL_EOI = 0xa3;
const uint16 KERNAL_IEC_DONE = 0xedac;
const uint16 KERNAL_SETATN_DONE = 0xedfb;

void *MOS6510::operator new(size_t bytes)
{
	return fastMemoryAlloc(bytes);
}

void MOS6510::operator delete(void *block)
{
	fastMemoryFree(block);
}

MOS6510::MOS6510(MachineEvents *events, uint8 *Ram, uint8 *Basic, uint8 *Kernal, uint8 *Char, uint8 *Color)
	: ExtConfig(0), TheVIC(nullptr), TheSID(nullptr), TheCIA1(nullptr), TheCIA2(nullptr), TheREU(nullptr),
	  TheIEC(nullptr), TheCartridge(nullptr), the_events(events), ram(Ram), basic_rom(Basic), kernal_rom(Kernal), char_rom(Char),
	  color_ram(Color), budget_left(0)
{
	interrupt.intr_any = 0;
	nmi_state = false;
	a = x = y = 0;
	sp = 0xff;
	nz = 0;
	v_flag = d_flag = c_flag = false;
	i_flag = true;
	pc = 0;
	basic_in = kernal_in = io_in = true;
	char_in = false;
	dfff_byte = 0x55;
	port_out = port_floating = 0;
	ultimax = false;
	map_pages();
}

// Processor port lines that no output drives: bits 0-2 and 4 have pull-ups, bit 5 (cassette
// motor sense) is pulled low, bits 3, 6 and 7 float and keep the level they were last driven to
const uint8 PORT_PULLED_UP = 0x17;
const uint8 PORT_FLOATING = 0xc8;

// RAM $0001 becomes what a read of the port returns: the driven bits as written, the others at
// their undriven levels. Bits 0-2 of these levels select what reads see.
void MOS6510::new_config()
{
	uint8 ddr = ram[0];
	port_floating = (port_floating & ~ddr) | (port_out & ddr);
	uint8 undriven = PORT_PULLED_UP | (port_floating & PORT_FLOATING);
	uint8 port = (port_out & ddr) | (undriven & ~ddr);
	ram[1] = port;
	Banks banks;
	banks.basic_in = (port & 3) == 3;
	banks.kernal_in = port & 2;
	if ((port & 3) == 0) {
		banks.char_in = banks.io_in = false;
	} else {
		banks.char_in = !(port & 4);
		banks.io_in = port & 4;
	}
	// The KERNAL rewrites the port at every interrupt, mostly with the same banks
	Banks old = swap_banks(banks);
	if (old.basic_in != basic_in || old.kernal_in != kernal_in || old.char_in != char_in || old.io_in != io_in)
		map_pages();
}

// The decode's plain memory in the current banking. Page 0 holds the processor port and page $FF
// the REU's trigger address, so their writes always take the decode.
void MOS6510::map_pages()
{
	if (TheCartridge) {
		map_expansion();
		return;
	}
	pages.Map(0x00, 0x01, ram, nullptr);
	pages.Map(0x01, 0x9f, ram + 0x100, ram + 0x100);
	pages.Map(0xa0, 0x20, basic_in ? basic_rom : ram + 0xa000, ram + 0xa000);
	pages.Map(0xc0, 0x10, ram + 0xc000, ram + 0xc000);
	if (io_in)
		pages.Map(0xd0, 0x10, nullptr, nullptr);
	else
		pages.Map(0xd0, 0x10, char_in ? char_rom : ram + 0xd000, ram + 0xd000);
	pages.Map(0xe0, 0x1f, kernal_in ? kernal_rom : ram + 0xe000, ram + 0xe000);
	pages.Map(0xff, 0x01, kernal_in ? kernal_rom + 0x1f00 : ram + 0xff00, nullptr);
}

inline uint8 MOS6510::read_emulator_id(uint16 adr)
{
	switch (adr) {
	case 0x7c:
		return TEVRO_VERSION_MINOR << 4;
	case 0x7d:
		return TEVRO_VERSION_MAJOR;
	case 0x7e:
		return 'T';
	case 0x7f:
		return dfff_byte = ~dfff_byte;
	default:
		return tevro_id[adr - 0x20];
	}
}

// Out of line: read_unmapped keeps the VIC's registers, which programs poll, on its shortest path
CORE_DECODE uint8 MOS6510::read_byte_io(uint16 adr)
{
	switch ((adr >> 8) & 0x0f) {
	case 0x0:
	case 0x1:
	case 0x2:
	case 0x3:
		return TheVIC->ReadRegister(adr & 0x3f);
	case 0x4:
	case 0x5:
	case 0x6:
	case 0x7:
		return TheSID->ReadRegister(adr & 0x1f);
	case 0x8:
	case 0x9:
	case 0xa:
	case 0xb:
		return (color_ram[adr & 0x3ff] & 0x0f) | (rand() & 0xf0);
	case 0xc:
		return TheCIA1->ReadRegister(adr & 0x0f, AccessCycle());
	case 0xd:
		return TheCIA2->ReadRegister(adr & 0x0f, AccessCycle());
	default:
		if (TheCartridge)
			return read_expansion_io(adr);
		// The expansion unit's registers repeat every 32 bytes below the identification area
		if (adr >= 0xdfa0)
			return read_emulator_id(adr & 0x7f);
		if (adr >= 0xdf00)
			return TheREU->ReadRegister(adr & 0x1f);
		return rand();
	}
}

// The 0 read pages are the I/O area's while it is visible, entry 256 (an address past $FFFF) and,
// with a cartridge, what it decodes itself. The raster counter at $D012 first, then the VIC's
// registers: programs poll them in tight loops.
CORE_DECODE uint8 MOS6510::read_unmapped(uint32 adr)
{
	uint32 io = adr - 0xd000;
	if (io == VIC_RASTER)
		return TheVIC->RasterLow();
	if (io < 0x400)
		return TheVIC->ReadRegister(adr);
	if (io >= 0x1000)
		return read_decode(adr & 0xffff);
	return read_byte_io(adr);
}

CORE_DECODE uint8 MOS6510::read_decode(uint16 adr)
{
	if (TheCartridge)
		return read_expansion(adr);
	if (adr < 0xa000)
		return ram[adr];
	switch (adr >> 12) {
	case 0xa:
	case 0xb:
		return basic_in ? basic_rom[adr & 0x1fff] : ram[adr];
	case 0xc:
		return ram[adr];
	case 0xd:
		if (io_in)
			return read_byte_io(adr);
		return char_in ? char_rom[adr & 0x0fff] : ram[adr];
	default:
		return kernal_in ? kernal_rom[adr & 0x1fff] : ram[adr];
	}
}

inline uint16 MOS6510::read_word(uint16 adr)
{
	uint16 lo = read_decode(adr);
	return lo | (read_decode(adr + 1) << 8);
}

inline uint8 MOS6510::read_zp(uint16 adr)
{
	return ram[adr];
}

inline uint16 MOS6510::read_zp_word(uint16 adr)
{
	return ram[adr & 0xff] | (ram[(adr + 1) & 0xff] << 8);
}

// Inline in write_decode, which every write to an I/O register takes
inline CORE_INLINE void MOS6510::write_byte_io(uint16 adr, uint8 byte)
{
	if (adr >= 0xe000) {
		if (TheCartridge) {
			write_expansion(adr, byte);
			return;
		}
		ram[adr] = byte;
		if (adr == 0xff00)
			TheREU->FF00Trigger();
		return;
	}
	if (!io_in && !ultimax) {
		ram[adr] = byte;
		return;
	}
	switch ((adr >> 8) & 0x0f) {
	case 0x0:
	case 0x1:
	case 0x2:
	case 0x3:
		TheVIC->WriteRegister(adr & 0x3f, byte);
		break;
	case 0x4:
	case 0x5:
	case 0x6:
	case 0x7:
		TheSID->WriteRegister(adr & 0x1f, byte);
		break;
	case 0x8:
	case 0x9:
	case 0xa:
	case 0xb:
		color_ram[adr & 0x3ff] = byte & 0x0f;
		break;
	case 0xc:
		TheCIA1->WriteRegister(adr & 0x0f, byte, AccessCycle());
		break;
	case 0xd:
		TheCIA2->WriteRegister(adr & 0x0f, byte, AccessCycle());
		break;
	default:
		if (TheCartridge)
			write_expansion_io(adr, byte);
		else if (adr >= 0xdf00 && adr < 0xdfa0)
			TheREU->WriteRegister(adr & 0x1f, byte);
		break;
	}
}

// $0000 is the direction register, $0001 the data register
inline void MOS6510::write_port(uint16 adr, uint8 byte)
{
	if (adr == 0)
		ram[0] = byte;
	else
		port_out = byte;
	new_config();
}

// Both bytes of a word, each from its page or through the decode
CORE_DECODE uint32 MOS6510::read_word_paged(uint32 adr)
{
	uintptr_t page = pages.page[adr >> 8].read;
	uint32 lo = page ? *reinterpret_cast<const uint8 *>(page + adr) : read_unmapped(adr);
	uintptr_t next = pages.page[(adr + 1) >> 8].read;
	return lo | ((next ? *reinterpret_cast<const uint8 *>(next + adr + 1) : read_unmapped(adr + 1)) << 8);
}

// A read-modify-write through the decode: the byte read goes back in the cycle before the result
CORE_DECODE void MOS6510::modify_decode(uint16 adr, uint8 old, uint8 result)
{
	access_budget++;
	write_decode(adr, old);
	access_budget--;
	write_decode(adr, result);
}

CORE_DECODE void MOS6510::write_decode(uint16 adr, uint8 byte)
{
	if (adr < 0xd000) {
		if (adr < 2)
			write_port(adr, byte);
		else if (TheCartridge)
			write_expansion(adr, byte);
		else
			ram[adr] = byte;
	} else {
		write_byte_io(adr, byte);
	}
}

inline void MOS6510::write_zp(uint16 adr, unsigned byte)
{
	if (adr < 2)
		write_port(adr, byte);
	else
		ram[adr] = byte;
}

uint8 MOS6510::REUReadByte(uint16 adr)
{
	return read_decode(adr);
}

void MOS6510::REUWriteByte(uint16 adr, uint8 byte)
{
	write_decode(adr, byte);
}

// Puts the given banks in place and returns the ones they replace
MOS6510::Banks MOS6510::swap_banks(const Banks &banks)
{
	Banks old = { basic_in, kernal_in, char_in, io_in };
	basic_in = banks.basic_in;
	kernal_in = banks.kernal_in;
	char_in = banks.char_in;
	io_in = banks.io_in;
	return old;
}

// The banks of the monitor's configuration ExtConfig
MOS6510::Banks MOS6510::ext_banks() const
{
	Banks banks;
	banks.basic_in = (ExtConfig & 3) == 3;
	banks.kernal_in = ExtConfig & 2;
	banks.char_in = (ExtConfig & 3) != 0;
	banks.io_in = (ExtConfig & 3) != 0 && (ExtConfig & 4);
	return banks;
}

// The monitor's accesses see the configuration ExtConfig; the processor's own is kept
uint8 MOS6510::ExtReadByte(uint16 adr)
{
	Banks own = swap_banks(ext_banks());
	if (TheCartridge)
		map_expansion();
	uint8 byte = read_decode(adr);
	swap_banks(own);
	if (TheCartridge)
		map_expansion();
	return byte;
}

void MOS6510::ExtWriteByte(uint16 adr, uint8 byte)
{
	Banks own = swap_banks(ext_banks());
	write_decode(adr, byte);
	swap_banks(own);
	// A write to the port maps the monitor's banking; the processor keeps its own
	map_pages();
}

void MOS6510::GetState(MOS6510State *s)
{
	memset(s, 0, sizeof(*s));
	s->a = a;
	s->x = x;
	s->y = y;
	s->p = pack_status(nz, v_flag, d_flag, i_flag, c_flag);
	s->ddr = ram[0];
	s->pr = port_out & 0x3f;
	s->pc = pc;
	s->sp = 0x100 | sp;
	memcpy(s->intr, interrupt.intr, sizeof(s->intr));
	s->nmi_state = nmi_state;
	s->dfff_byte = dfff_byte;
	s->instruction_complete = true;
}

void MOS6510::SetState(MOS6510State *s)
{
	a = s->a;
	x = s->x;
	y = s->y;
	unpack_status(s->p, nz, v_flag, d_flag, i_flag, c_flag);
	ram[0] = s->ddr;
	port_out = s->pr;
	new_config();
	pc = s->pc;
	sp = s->sp & 0xff;
	memcpy(interrupt.intr, s->intr, sizeof(interrupt.intr));
	nmi_state = s->nmi_state;
	interrupt_hold = 0;
	dfff_byte = s->dfff_byte;
}

void MOS6510::Reset()
{
	// A cartridge signature left in RAM would make the KERNAL start that program again
	static const uint8 cbm80[5] = { 0xc3, 0xc2, 0xcd, 0x38, 0x30 };
	if (memcmp(ram + 0x8004, cbm80, sizeof(cbm80)) == 0)
		ram[0x8004] = 0;

	ram[0] = port_out = port_floating = 0;
	new_config();
	// The cartridge is on the same reset line, and its vectors may be the ones read below
	if (TheCartridge) {
		TheCartridge->Reset();
		check_expansion();
	}

	interrupt.intr_any = 0;
	nmi_state = false;
	interrupt_hold = 0;

	pc = read_word(0xfffc);
}

void MOS6510::AsyncReset()
{
	interrupt.intr[INT_RESET] = 1;
}

void MOS6510::AsyncNMI()
{
	if (!nmi_state)
		interrupt.intr[INT_NMI] = 1;
}

inline void MOS6510::interrupt_sequence(uint16 vector)
{
	ram[0x100 + sp--] = pc >> 8;
	ram[0x100 + sp--] = pc;
	ram[0x100 + sp--] = pack_status(nz, v_flag, d_flag, i_flag, c_flag);
	i_flag = true;
	pc = read_word(vector);
}

// An NMI whose line goes low by the fourth cycle of an IRQ or BRK sequence that began in cycle
// start takes the sequence over (its vector; its edge is spent)
CORE_DECODE bool MOS6510::nmi_takes_over(uint32 start)
{
	if (TheCIA2->HasIRQDue() && static_cast<int32>(TheCIA2->IRQDue() - (start + 3)) <= 0)
		TheCIA2->DriveDueIRQ();
	if (!interrupt.intr[INT_NMI])
		return false;
	interrupt.intr[INT_NMI] = 0;
	return true;
}

// Reset first, then NMI, then IRQ (while I is clear, or as interrupt_hold says); the IRQ request
// bytes belong to their chips
CORE_DECODE int MOS6510::interrupt_check()
{
	const uint8 hold = interrupt_hold;
	interrupt_hold = 0;
	if (interrupt.intr[INT_RESET]) {
		Reset();
		return 0;
	}
	if (hold & HOLD_ALL)
		return 0;
	if (interrupt.intr[INT_NMI]) {
		interrupt.intr[INT_NMI] = 0;
		interrupt_sequence(0xfffa);
		dma_late = dma_ahead;
		return 7;
	}
	bool irq_enabled = (hold & TAKE_IRQ) || (!i_flag && !(hold & HOLD_IRQ));
	if ((interrupt.intr[INT_VICIRQ] || interrupt.intr[INT_CIAIRQ]) && irq_enabled) {
		interrupt_sequence(nmi_takes_over(clock) ? 0xfffa : 0xfffe);
		dma_late = dma_ahead;
		return 7;
	}
	return 0;
}

// $F2 n in the KERNAL runs serial bus service n and continues behind the routine it replaces.
// While the partner is the processor-level drive on the bus lines, the KERNAL's routine runs
// instead. The result is the cycles beyond the two the opcode takes.
CORE_DECODE int MOS6510::trap_opcode()
{
	if (pc < 0xe000) {
		illegal_op(0xf2, pc - 1);
		return 0;
	}
	uint8 service = read_decode(pc++);
	if (service <= 7 && (service == 1 ? TheIEC->LinesCarryATN(ram[KERNAL_BSOUR]) : TheIEC->LinesCarry()))
		return kernal_routine(service);
	switch (service) {
	case 0:
		ram[KERNAL_STATUS] |= TheIEC->Out(ram[KERNAL_BSOUR], ram[KERNAL_EOI] & 0x80);
		c_flag = false;
		pc = KERNAL_IEC_DONE;
		break;
	case 1:
		ram[KERNAL_STATUS] |= TheIEC->OutATN(ram[KERNAL_BSOUR]);
		c_flag = false;
		pc = KERNAL_IEC_DONE;
		break;
	case 2:
		ram[KERNAL_STATUS] |= TheIEC->OutSec(ram[KERNAL_BSOUR]);
		c_flag = false;
		pc = KERNAL_IEC_DONE;
		break;
	case 3:
		ram[KERNAL_STATUS] |= TheIEC->In(a);
		nz = a;
		c_flag = false;
		pc = KERNAL_IEC_DONE;
		break;
	case 4:
		TheIEC->SetATN();
		pc = KERNAL_SETATN_DONE;
		break;
	case 5:
		TheIEC->RelATN();
		pc = KERNAL_IEC_DONE;
		break;
	case 6:
		TheIEC->Turnaround();
		pc = KERNAL_IEC_DONE;
		break;
	case 7:
		TheIEC->Release();
		pc = KERNAL_IEC_DONE;
		break;
	default:
		illegal_op(0xf2, pc - 2);
		break;
	}
	return 0;
}

// The instructions a serial bus trap stands in place of, carried out as the KERNAL's routine
// would (pc is behind the service byte, at the rest of them), with the cycles they take beyond
// the trap's two
int MOS6510::kernal_routine(uint8 service)
{
	auto push = [this](uint8 byte) { ram[0x100 + sp--] = byte; };
	switch (service) {
	case 3:	// SEI; LDA #imm
		i_flag = true;
		a = read_decode(pc++);
		nz = a;
		return 2;
	case 5:	// LDA $xx00 (the CIA 2 port)
		a = read_decode(read_decode(pc++) << 8);
		nz = a;
		return 2;
	case 7:	// JSR $xxBE
		push(pc >> 8);
		push(pc);
		pc = 0xbe | read_decode(pc) << 8;
		return 4;
	default: {	// SEI; JSR abs
		i_flag = true;
		uint16 target = read_decode(pc) | read_decode(pc + 1) << 8;
		uint16 last_byte = pc + 1;
		push(last_byte >> 8);
		push(last_byte);
		pc = target;
		return 6;
	}
	}
}

// The machine decides what follows a halt (it resets the processor, which carries on from there)
void MOS6510::illegal_op(uint8 op, uint16 at)
{
	the_events->ProcessorHalted(Processor::C64, op, at);
}

namespace {

// The cycles of an instruction (bit i: its cycle i + 1) in which it writes: a store in its last,
// a read-modify-write in its last two, JSR pushes in its fourth and fifth, BRK in its third to
// fifth; every other cycle reads
constexpr uint8 write_cycles(int op)
{
	switch (op) {
	case 0x00:
		return 0x1c;
	case 0x20:
		return 0x18;
	case 0x08: case 0x48:
	case 0x81: case 0x85: case 0x8d: case 0x91: case 0x95: case 0x99: case 0x9d:
	case 0x84: case 0x8c: case 0x94: case 0x86: case 0x8e: case 0x96:
	case 0x83: case 0x87: case 0x8f: case 0x97:
	case 0x93: case 0x9b: case 0x9c: case 0x9e: case 0x9f:
		return 1 << (OPCODE_CYCLES[op] - 1);
	default:
		break;
	}
	bool loads_or_stores = (op >> 5) == 4 || (op >> 5) == 5;
	bool modify = (op & 0x07) == 0x06 || ((op & 0x03) == 0x03 && (op & 0x1f) != 0x0b);
	return modify && !loads_or_stores ? 3 << (OPCODE_CYCLES[op] - 2) : 0;
}

// Reads through abs,X, abs,Y and (zp),Y, which take a cycle more across a page
constexpr bool may_cross(int op)
{
	switch (op & 0x1f) {
	case 0x11: case 0x19: case 0x1d:
		return (op >> 5) != 4;
	case 0x13: case 0x1b: case 0x1f:
		return op == 0xb3 || op == 0xbb || op == 0xbf;
	case 0x1c:
		return op != 0x9c;
	case 0x1e:
		return op == 0xbe;
	default:
		return false;
	}
}

// The cycles an instruction takes at most: a crossed page, a branch taken into another page;
// CLI, PLP, RTI and the trap, which may take more, count as reaching any window
constexpr uint8 longest_cycles(int op)
{
	switch (op) {
	case 0x58: case 0x28: case 0x40: case 0xf2:
		return 0xff;
	default:
		break;
	}
	if ((op & 0x1f) == 0x10)
		return OPCODE_CYCLES[op] + 2;
	return OPCODE_CYCLES[op] + (may_cross(op) ? 1 : 0);
}

// What decides a hold for each opcode, in one word: the cycles it takes at most, its count and
// its write cycles
struct alignas(4) OpTiming {
	uint8 longest, cycles, writes;
};
struct OpTimings {
	OpTiming of[256];
	constexpr OpTimings() : of()
	{
		for (int op = 0; op < 256; op++)
			of[op] = { longest_cycles(op), OPCODE_CYCLES[op], write_cycles(op) };
	}
};
constexpr OpTimings OP_TIMING;

} // namespace

// Below stop near a BA window, the instruction at pc runs as it is when it ends before the window
// whatever it does, or when it ends there in its count (the next instruction, if this one takes
// longer, was held from the window's start); one that only reads is held at once, and so is any
// that starts in the window after one expected to end before it. The others, and every other
// case, dma_hold decides.
CORE_DECODE int MOS6510::hold_before(int budget, uint32 pc)
{
	if (__builtin_expect(!(has_due | reu_left) && ba_first < ba_end, 1)) {
		uint32 start = cycle_end - budget;
		const BAWindow &w = ba[ba_first];
		int first = static_cast<int32>(w.from - start);
		bool held_at_once = first <= 0 && dma_late;
		if (!held_at_once) {
			uintptr_t page = pages.page[pc >> 8].read;
			if (!page)
				return dma_hold(budget, pc);
			const OpTiming &timing = OP_TIMING.of[*reinterpret_cast<const uint8 *>(page + pc)];
			if (first >= timing.longest)
				return 0;
			if (first >= timing.cycles) {
				if (first < LONGEST_INSTRUCTION)
					dma_late = true;
				return 0;
			}
			// One that only reads, in the window from its start or reaching into it with its
			// count, is held there at once (see dma_hold)
			held_at_once = !timing.writes;
		}
		if (held_at_once && static_cast<int32>(start - w.to) <= 0) {
			uint32 held_from = first > 0 || dma_late ? w.from : start;
			int hold = static_cast<int32>(w.to - held_from) + 1;
			ba_first++;
			dma_late = true;
			if (ba_first < ba_end) {
				int stop = static_cast<int32>(cycle_end - (ba[ba_first].from - BA_LOOKAHEAD));
				stop_budget = stop > 0 ? stop : 0;
			} else {
				dma_ahead = false;
				stop_budget = 0;
			}
			return hold;
		}
	}
	return dma_hold(budget, pc);
}

int MOS6510::EmulateLine(int cycles_left)
{
#define CORE_PUBLISH_BUDGET(left)
#define CORE_STOP_BEFORE(left) false
#define CORE_HOLD(left, pc) hold_before(left, pc)
#include "CPU_emulline.h"
#undef CORE_HOLD
#undef CORE_STOP_BEFORE
#undef CORE_PUBLISH_BUDGET
}

int MOS6510::EmulateLineInLockstep(int cycles_left)
{
#define CORE_PUBLISH_BUDGET(left) budget_left = left
#define CORE_STOP_BEFORE(left) false
#define CORE_HOLD(left, pc) hold_before(left, pc)
#include "CPU_emulline.h"
#undef CORE_HOLD
#undef CORE_STOP_BEFORE
#undef CORE_PUBLISH_BUDGET
}

// The expansion unit's transfer from start on, while the budget's line lasts: it takes the bus in
// the cycles BA is high. The cycles it holds the processor for: to the line's end, or with the
// transfer at its end to the processor's next read with BA high.
int MOS6510::reu_hold(uint32 start, int budget)
{
	uint32 t = start;
	uint32 horizon = start + budget;
	int w = ba_first;
	while (reu_left && static_cast<int32>(t - horizon) <= 0) {
		while (w < ba_end && static_cast<int32>(ba[w].to - t) < 0)
			w++;
		if (w < ba_end && static_cast<int32>(ba[w].from - t) <= 0) {
			t = ba[w].to + 1;
			continue;
		}
		int free = static_cast<int32>(horizon - t) + 1;
		if (w < ba_end)
			free = std::min(free, static_cast<int>(static_cast<int32>(ba[w].from - t)));
		int take = std::min(free, reu_left);
		t += take;
		reu_left -= take;
	}
	if (reu_left) {
		reu_from = t;
		return static_cast<int32>(t - start);
	}
	TheREU->TransferEnded(t - 1);
	for (; w < ba_end; w++) {
		if (static_cast<int32>(ba[w].from - t) <= 0 && static_cast<int32>(ba[w].to - t) >= 0)
			t = ba[w].to + 1;
	}
	return static_cast<int32>(t - start);
}

bool MOS6510::TakeBAWindow(uint32 *from, uint32 *to)
{
	if (ba_first == ba_end)
		return false;
	*from = ba[ba_first].from;
	*to = ba[ba_first].to;
	ba_first++;
	return true;
}

// The windows not passed moved to the front, to make room for more
void MOS6510::compact_ba_windows()
{
	int n = ba_end - ba_first;
	for (int i = 0; i < n; i++)
		ba[i] = ba[ba_first + i];
	ba_first = 0;
	ba_end = n;
}

// The opcode at adr, or 0x02 where the decode answers (what it reads there would have its effect)
inline uint8 MOS6510::peek_opcode(uint32 adr) const
{
	uintptr_t page = pages.page[(adr & 0xffff) >> 8].read;
	return page ? *reinterpret_cast<const uint8 *>(page + (adr & 0xffff)) : 0x02;
}

// Before the instruction at pc, with budget left (the core asks below stop): an interrupt due
// first stops the processor; near a BA window it is held at its first read cycle in there until
// the window ends (from its start when the window began inside it: its opcode fetch); during the
// expansion unit's transfer it is held until the transfer ends, or to the line's end, where it
// stops. The cycles held, or -1 - the cycles held when it stops.
CORE_DECODE int MOS6510::dma_hold(int budget, uint32 pc)
{
	uint32 start = cycle_end - budget;
	if (has_due && static_cast<int32>(start - due) > 1)
		return -1;
	pass_ba_windows(start);
	int hold = 0;
	if (reu_left && static_cast<int32>(start - reu_from) >= 0) {
		hold = reu_hold(start, budget);
		if (reu_left) {
			stop_budget = interrupt_stop();
			return -1 - hold;
		}
		dma_late = true;
		pass_ba_windows(start + hold);
	} else if (ba_first < ba_end && static_cast<int32>(ba[ba_first].from - start) < LONGEST_INSTRUCTION) {
		uint32 from = ba[ba_first].from, to = ba[ba_first].to;
		int first = static_cast<int32>(from - start);
		if (first <= 0) {
			// The last instruction reached the window unforeseen (with cycles beyond its count:
			// a page crossed, a branch taken, an interrupt after it; or with the rest of a held
			// one), with a read: it was held there
			hold = static_cast<int32>(to - (dma_late ? from : start)) + 1;
		} else {
			// Held at its first read in the window (one whose opcode lies where the decode
			// answers counts as a short read)
			uint8 op = peek_opcode(pc);
			if (op == 0x02)
				op = 0xea;
			int cycles = OPCODE_CYCLES[op];
			uint8 writes = OP_TIMING.of[op].writes;
			int read = first;
			while (read < cycles && (writes >> read) & 1)
				read++;
			if (read < cycles)
				hold = static_cast<int32>(to - (start + read)) + 1;
			// Not when its writes went on into the window: the next read, its next opcode's, is held
			dma_late = hold || first >= cycles;
		}
		if (hold)
			pass_ba_windows(to + 1);
	}
	dma_ahead = ba_first < ba_end || reu_left;
	stop_budget = interrupt_stop();
	return hold;
}

// The snapshot record, field by field in the order of the file
template <typename Coder, typename State> static void cpu_record(Coder &c, State &s)
{
	c.u8(s.a);
	c.u8(s.x);
	c.u8(s.y);
	c.u8(s.p);
	c.u8(s.ddr);
	c.u8(s.pr);
	c.u16(s.pc);
	c.u16(s.sp);
	c.bytes(s.intr, 4);
	c.flag(s.nmi_state);
	c.u8(s.dfff_byte);
	c.flag(s.instruction_complete);
}

void MOS6510State::Encode(uint8 *buf) const
{
	RecordWriter w(buf, RECORD_SIZE);
	cpu_record(w, *this);
}

void MOS6510State::Decode(const uint8 *buf)
{
	RecordReader r(buf);
	cpu_record(r, *this);
}

// The expansion port. With a cartridge the PLA also looks at EXROM and GAME:
//   Ultimax (GAME low, EXROM high): ROML at $8000, ROMH at $E000, I/O at $D000 and RAM only at
//     $0000-$0FFF, whatever the port; the rest is open, and writes to ROML and ROMH reach the
//     cartridge;
//   8 KB (EXROM low, GAME high): ROML at $8000 where BASIC would be seen (LORAM and HIRAM);
//   16 KB (both low): ROML as with 8 KB, ROMH at $A000 with HIRAM, and the character ROM needs HIRAM;
//   neither: the port alone.
// I/O1 and I/O2 belong to the cartridge, which hides the expansion unit and the identification
// area there.
void MOS6510::map_expansion()
{
	bool exrom = TheCartridge->Exrom(), game = TheCartridge->Game();
	ultimax = !game && exrom;
	bool sixteen = !game && !exrom;
	for (int i = 0; i < 16; i++)
		region[i] = REGION_RAM;
	if (ultimax) {
		for (int i = 1; i < 16; i++)
			region[i] = REGION_OPEN;
		region[0x8] = region[0x9] = REGION_ROML;
		region[0xd] = REGION_IO;
		region[0xe] = region[0xf] = REGION_ROMH;
	} else {
		if (!exrom && basic_in)
			region[0x8] = region[0x9] = REGION_ROML;
		if (sixteen)
			region[0xa] = region[0xb] = kernal_in ? REGION_ROMH : REGION_RAM;
		else if (basic_in)
			region[0xa] = region[0xb] = REGION_BASIC;
		if (io_in)
			region[0xd] = REGION_IO;
		else if (char_in && (!sixteen || kernal_in))
			region[0xd] = REGION_CHAR;
		if (kernal_in)
			region[0xe] = region[0xf] = REGION_KERNAL;
	}

	const uint8 *roml = TheCartridge->ROML(), *romh = TheCartridge->ROMH();
	for (int i = 0; i < 16; i++) {
		uint16 base = i << 12;
		const uint8 *rd = nullptr;
		switch (region[i]) {
		case REGION_RAM: rd = ram + base; break;
		case REGION_BASIC: rd = basic_rom + (base & 0x1fff); break;
		case REGION_KERNAL: rd = kernal_rom + (base & 0x1fff); break;
		case REGION_CHAR: rd = char_rom; break;
		case REGION_ROML: rd = roml ? roml + (base & 0x1fff) : nullptr; break;
		case REGION_ROMH: rd = romh ? romh + (base & 0x1fff) : nullptr; break;
		default: break;
		}
		bool to_cartridge = ultimax && (region[i] == REGION_ROML || region[i] == REGION_ROMH || region[i] == REGION_OPEN);
		uint8 *wr = region[i] == REGION_IO || to_cartridge ? nullptr : ram + base;
		pages.Map(i << 4, 0x10, rd, wr);
	}
	// The processor port and the expansion unit's trigger address take the decode
	pages.Map(0x00, 0x01, ram, nullptr);
	const uint8 *last = pages.page[0xff].read ? reinterpret_cast<const uint8 *>(pages.page[0xff].read + 0xff00) : nullptr;
	pages.Map(0xff, 0x01, last, nullptr);
}

// The cartridge's decode stays out of line, so that the paths without one keep their size
CORE_DECODE uint8 MOS6510::read_expansion(uint16 adr)
{
	uint8 byte;
	switch (region[adr >> 12]) {
	case REGION_RAM:
		return ram[adr];
	case REGION_BASIC:
		return basic_rom[adr & 0x1fff];
	case REGION_KERNAL:
		return kernal_rom[adr & 0x1fff];
	case REGION_CHAR:
		return char_rom[adr & 0x0fff];
	case REGION_IO:
		return read_byte_io(adr);
	case REGION_ROML:
		byte = TheCartridge->ReadROML(adr & 0x1fff);
		// A ROM that found itself off at this read is not there any more
		if (TheCartridge->TakeChanged()) {
			ExpansionChanged();
			return read_expansion(adr);
		}
		return byte;
	case REGION_ROMH:
		byte = TheCartridge->ReadROMH(adr & 0x1fff);
		check_expansion();
		return byte;
	default:
		return rand();
	}
}

// Writes below $D000 and from $E000 up; RAM takes them except in Ultimax mode, where ROML and
// ROMH go to the cartridge and the open areas nowhere. $FF00 also pokes the expansion unit.
CORE_DECODE void MOS6510::write_expansion(uint16 adr, uint8 byte)
{
	switch (ultimax ? region[adr >> 12] : REGION_RAM) {
	case REGION_ROML:
		TheCartridge->WriteROML(adr & 0x1fff, byte);
		check_expansion();
		break;
	case REGION_ROMH:
		TheCartridge->WriteROMH(adr & 0x1fff, byte);
		check_expansion();
		break;
	case REGION_OPEN:
		break;
	default:
		ram[adr] = byte;
		break;
	}
	if (adr == 0xff00)
		TheREU->FF00Trigger();
}

CORE_DECODE uint8 MOS6510::read_expansion_io(uint16 adr)
{
	uint8 byte = adr < 0xdf00 ? TheCartridge->ReadIO1(adr, rand()) : TheCartridge->ReadIO2(adr, rand());
	check_expansion();
	return byte;
}

CORE_DECODE void MOS6510::write_expansion_io(uint16 adr, uint8 byte)
{
	if (adr < 0xdf00)
		TheCartridge->WriteIO1(adr, byte);
	else
		TheCartridge->WriteIO2(adr, byte);
	check_expansion();
}

void MOS6510::check_expansion()
{
	if (TheCartridge->TakeChanged())
		ExpansionChanged();
}

void MOS6510::ExpansionChanged()
{
	if (TheCartridge)
		TheCartridge->TakeChanged();
	else
		ultimax = false;
	map_pages();
	TheVIC->ChangedExpansion(ultimax ? TheCartridge->ROMHBank() + 0x1000 : nullptr);
}
