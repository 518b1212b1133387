// The instruction core on a bare 6510 whose port selects RAM everywhere (and on the drive's 6502
// for the decimal test): budgets, cycle rules, addressing quirks, decimal mode, interrupts, and
// the public 6502 test programs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "1541job.h"
#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"

namespace {

// Drives the two processor cores one call at a time. A test writes code straight into a RAM array,
// loads registers and pending requests through SetState, calls EmulateLine with a cycle budget,
// and compares the returned cycles, the state from GetState and the RAM bytes. Case tables feed
// parameterised tests, short sequences cover stack frames and interrupt order, whole program
// images run until the program counter stops, and a last sweep works out the cycle counts from the
// opcode bits. Memory and state must be in place before the call, and a budget of 0 or 1 ends it
// after one instruction or interrupt entry. Each test builds its own processors, but building a
// BareDriveCPU also resets the global ThePrefs.
const uint8 FLAG_N = 0x80, FLAG_V = 0x40, FLAG_B = 0x10, FLAG_D = 0x08, FLAG_I = 0x04, FLAG_Z = 0x02,
	    FLAG_C = 0x01;

// A 6510 with 64 KB of RAM and an idle CIA 2 (the NMI source it asks about); DDR = $07,
// DR = $00 maps RAM at every address
class BareCPU {
public:
	// The CPU is given the arrays before they hold anything, so the body fills them afterwards and
	// overwrites whatever construction left there.
	BareCPU() : cpu(nullptr, ram, basic, kernal, chr, color), cia2(&cpu, nullptr, nullptr)
	{
		// The link back can only be made here: cia2 needs the address of cpu in its constructor,
		// so cpu is built first, without a CIA 2.
		cpu.TheCIA2 = &cia2;
		memset(ram, 0, sizeof(ram));
		// Each ROM gets its own fill byte, so a read that reached BASIC, KERNAL or character ROM
		// instead of RAM would return $BB, $EE or $CC and not the byte a test placed at that
		// address.
		memset(basic, 0xbb, sizeof(basic));
		memset(kernal, 0xee, sizeof(kernal));
		memset(chr, 0xcc, sizeof(chr));
		memset(color, 0, sizeof(color));
	}

	// Returns a snapshot by value. It does not follow the processor, so take a new one after each
	// EmulateLine call.
	MOS6510State state()
	{
		MOS6510State s;
		cpu.GetState(&s);
		return s;
	}

	// Registers, flags, stack pointer and requests; the port always selects RAM
	void set(uint16 pc, uint8 a = 0, uint8 x = 0, uint8 y = 0, uint8 p = 0x20 | FLAG_I, uint8 sp = 0xff,
		uint32 requests = 0)
	{
		// Starting from the live state keeps the fields that are not assigned below at their
		// present values.
		MOS6510State s = state();
		s.a = a;
		s.x = x;
		s.y = y;
		s.p = p;
		// With the three low port lines as outputs driven to 0, no ROM or I/O is banked in. The
		// value is also visible to programs: address $00 reads back as $07, which the two cases
		// that fetch a byte from $0000 rely on.
		s.ddr = 0x07;
		s.pr = 0x00;
		s.pc = pc;
		// The state holds the stack pointer as a full address in page 1, so sp = $FF becomes
		// $01FF. Checks on state().sp must use the same form.
		s.sp = 0x100 | sp;
		// Unpacks one request per byte, lowest byte first: request(2) is $00010000, which sets
		// intr[2] to 1 and leaves the other three at 0.
		for (int i = 0; i < 4; i++)
			s.intr[i] = (requests >> (8 * i)) & 0xff;
		// Marks the NMI line as released, so that the next TriggerNMI counts as a new edge. If it
		// were left held, that call would raise no request.
		s.nmi_state = false;
		cpu.SetState(&s);
	}

	// Writes to the array without going through the processor, so bytes for $00 and $01 land in
	// RAM and not in the port registers. The 16-bit address wraps from $FFFF to $0000.
	void poke(uint16 adr, std::initializer_list<uint8> bytes)
	{
		for (uint8 b : bytes)
			ram[adr++] = b;
	}

	// Succeeds only if a full 64 KB could be read. A short file returns false but has already
	// overwritten the start of RAM, so the caller must stop on false. Registers are untouched;
	// call set() afterwards.
	bool load_file(const std::string &path)
	{
		FILE *f = fopen(path.c_str(), "rb");
		if (!f)
			return false;
		size_t got = fread(ram, 1, sizeof(ram), f);
		fclose(f);
		return got == sizeof(ram);
	}

	// Steps until the program counter stops moving (a trap loop); returns where it stopped
	uint16 run_until_stuck(uint64 max_cycles)
	{
		// A budget of 1 runs one instruction, so an unchanged program counter after a call means
		// an instruction that jumps or branches to itself. Test programs report both success and
		// failure that way, and the address tells which.
		uint16 last = state().pc;
		for (uint64 cycles = 0; cycles < max_cycles;) {
			cycles += cpu.EmulateLine(1);
			uint16 now = state().pc;
			if (now == last)
				return now;
			last = now;
		}
		// The cycle limit ran out while the program was still moving. The caller gets the latest
		// address and sees the timeout as a mismatch with the address it expects.
		return last;
	}

	// Members are built in the order declared, whatever the initialiser list says: the arrays come
	// before cpu, which takes pointers to them, and cpu before cia2, which takes its address. They
	// are public so that tests can plant and inspect bytes directly.
	uint8 ram[0x10000], basic[0x2000], kernal[0x2000], chr[0x1000], color[0x400];
	MOS6510 cpu;
	MOS6526_2 cia2;
};

// Builds the packed word that set() takes, one byte per interrupt source. The index must be 0 to
// 3, and several sources combine with |, as in request(INT_NMI) | request(INT_VICIRQ).
uint32 request(int index)
{
	return 1u << (8 * index);
}

// One instruction (or interrupt entry) from a given state: memory, registers, requests and
// budget in; cycles charged, pc, A and some flags out
struct CoreCase {
	const char *name;
	// Blocks of start address and bytes, copied into RAM in order, so a later block wins where two
	// overlap. The copy does not wrap, so a block must end at or before $FFFF.
	std::vector<std::pair<uint16, std::vector<uint8>>> memory;
	struct {
		uint16 pc;
		uint8 a, x, y, p, sp;
		uint32 requests;
		// Passed to EmulateLine as it is. Zero and negative values are cases of their own: 0 still
		// runs one instruction, -1 runs none.
		int budget;
	} in;
	struct {
		int cycles; // result of EmulateLine: the cycles run
		uint16 pc;
		int a; // -1: not checked
		// Only the flags in p_mask are compared, and p must lie within that mask or the case
		// cannot pass. A mask of 0 with p = 0 checks no flag.
		uint8 p_mask, p;
	} out;
};

// The handlers lie on different pages, so the program counter after an interrupt entry shows which
// vector was used.
const uint16 IRQ_HANDLER = 0x3000, NMI_HANDLER = 0x4000;
const uint8 P_IRQ_OFF = 0x20 | FLAG_I, P_IRQ_ON = 0x20;
const uint8 NZC = FLAG_N | FLAG_Z | FLAG_C;

// Worked examples. Budget 63: 31 NOPs make 62 cycles, still short of the budget, so a 32nd runs
// and the result is 64 with pc = $1000 + 32 = $1020. Decimal $99 + $01: the binary sum $9A is not
// zero, so Z stays clear; the low digit carries, the high digit becomes $A, whose top bit sets N,
// and its correction then gives $00 with C set. CLI with budget 20 returns 2, because the call
// stops early to let the waiting request be decided on at the next entry.
const CoreCase core_cases[] = {
	// Budgets
	{ .name = "63 cycles of NOPs run 32 instructions", .memory = { { 0x1000, std::vector<uint8>(40, 0xea) } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 63 },
		.out = { .cycles = 64, .pc = 0x1020, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "budget 1 runs one instruction", .memory = { { 0x1000, { 0xad, 0x00, 0x20, 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 4, .pc = 0x1003, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "budget 0 still runs one instruction", .memory = { { 0x1000, { 0xea, 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 0 },
		.out = { .cycles = 2, .pc = 0x1001, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "budget below zero runs nothing", .memory = { { 0x1000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = -1 },
		.out = { .cycles = 0, .pc = 0x1000, .a = -1, .p_mask = 0, .p = 0 } },

	// Branch pages are compared with the offset byte's address
	{ .name = "branch from offset byte $10FF to $1105 crosses a page", .memory = { { 0x10fe, { 0xd0, 0x05 } } },
		.in = { .pc = 0x10fe, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 4, .pc = 0x1105, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "branch from offset byte $10FF back to $10F0 stays in the page", .memory = { { 0x10fe, { 0xd0, 0xf0 } } },
		.in = { .pc = 0x10fe, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 3, .pc = 0x10f0, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "branch from offset byte $2010 to $2030", .memory = { { 0x200f, { 0xd0, 0x1f } } },
		.in = { .pc = 0x200f, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 3, .pc = 0x2030, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "branch not taken", .memory = { { 0x10fe, { 0xd0, 0x05 } } },
		.in = { .pc = 0x10fe, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_Z, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1100, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "branch target wraps past $FFFF", .memory = { { 0xfffe, { 0x10, 0x10 } } },
		.in = { .pc = 0xfffe, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 4, .pc = 0x0010, .a = -1, .p_mask = 0, .p = 0 } },

	// Addressing quirks
	{ .name = "JMP ($10FF) takes its high byte from $1000",
		.memory = { { 0x2000, { 0x6c, 0xff, 0x10 } }, { 0x10ff, { 0x34, 0x56 } }, { 0x1000, { 0x12 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 5, .pc = 0x1234, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "LDA $10F0,X crossing a page costs 5", .memory = { { 0x2000, { 0xbd, 0xf0, 0x10 } }, { 0x1110, { 0x42 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0x20, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 5, .pc = 0x2003, .a = 0x42, .p_mask = 0, .p = 0 } },
	{ .name = "LDA ($80),Y crossing a page costs 6",
		.memory = { { 0x2000, { 0xb1, 0x80 } }, { 0x0080, { 0xf0, 0x10 } }, { 0x1110, { 0x43 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0, .y = 0x20, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 6, .pc = 0x2002, .a = 0x43, .p_mask = 0, .p = 0 } },
	{ .name = "LDA $FFF0,X wraps past $FFFF with the crossing cycle", .memory = { { 0x2000, { 0xbd, 0xf0, 0xff } }, { 0x0010, { 0x46 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0x20, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 5, .pc = 0x2003, .a = 0x46, .p_mask = 0, .p = 0 } },
	{ .name = "LDA ($FF,X) takes its pointer's high byte from $00 (the DDR, $07)",
		.memory = { { 0x2000, { 0xa1, 0xff } }, { 0x00ff, { 0x00 } }, { 0x0700, { 0x44 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 6, .pc = 0x2002, .a = 0x44, .p_mask = 0, .p = 0 } },
	{ .name = "LDA # at $FFFF takes its operand from $0000 (the DDR, $07)", .memory = { { 0xffff, { 0xa9 } } },
		.in = { .pc = 0xffff, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x0001, .a = 0x07, .p_mask = 0, .p = 0 } },
	{ .name = "LDA $80,X wraps within the zero page", .memory = { { 0x2000, { 0xb5, 0x80 } }, { 0x0010, { 0x45 } } },
		.in = { .pc = 0x2000, .a = 0, .x = 0x90, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 4, .pc = 0x2002, .a = 0x45, .p_mask = 0, .p = 0 } },

	// Decimal mode: Z from the binary sum, N and V from the adjusted high digit
	{ .name = "decimal ADC $99 + $01 gives $00 with C and N set, Z clear", .memory = { { 0x1000, { 0x69, 0x01 } } },
		.in = { .pc = 0x1000, .a = 0x99, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_D, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0x00, .p_mask = NZC, .p = FLAG_N | FLAG_C } },
	{ .name = "decimal ADC $58 + $46 + C gives $05 and C", .memory = { { 0x1000, { 0x69, 0x46 } } },
		.in = { .pc = 0x1000, .a = 0x58, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_D | FLAG_C, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0x05, .p_mask = FLAG_C, .p = FLAG_C } },
	{ .name = "decimal ADC $79 + $00 + C gives $80 with V and N", .memory = { { 0x1000, { 0x69, 0x00 } } },
		.in = { .pc = 0x1000, .a = 0x79, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_D | FLAG_C, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0x80, .p_mask = FLAG_N | FLAG_V | FLAG_C, .p = FLAG_N | FLAG_V } },
	{ .name = "decimal SBC $00 - $01 gives $99 and a borrow", .memory = { { 0x1000, { 0xe9, 0x01 } } },
		.in = { .pc = 0x1000, .a = 0x00, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_D | FLAG_C, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0x99, .p_mask = NZC, .p = FLAG_N } },
	{ .name = "decimal SBC $46 - $12 gives $34", .memory = { { 0x1000, { 0xe9, 0x12 } } },
		.in = { .pc = 0x1000, .a = 0x46, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_D | FLAG_C, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0x34, .p_mask = NZC, .p = FLAG_C } },
	{ .name = "binary SBC $50 - $B0 overflows", .memory = { { 0x1000, { 0xe9, 0xb0 } } },
		.in = { .pc = 0x1000, .a = 0x50, .x = 0, .y = 0, .p = P_IRQ_OFF | FLAG_C, .sp = 0xff, .requests = 0, .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1002, .a = 0xa0, .p_mask = FLAG_N | FLAG_V | FLAG_C, .p = FLAG_N | FLAG_V } },

	// Interrupts: decided at entry; a call ends where the decision after an instruction may take one
	{ .name = "VIC request with I clear: budget 1 runs only the IRQ sequence", .memory = { { 0x1000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_ON, .sp = 0xff, .requests = request(INT_VICIRQ), .budget = 1 },
		.out = { .cycles = 7, .pc = IRQ_HANDLER, .a = -1, .p_mask = FLAG_I, .p = FLAG_I } },
	{ .name = "VIC request with I set is not taken", .memory = { { 0x1000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = request(INT_VICIRQ), .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1001, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "CLI with a CIA request pending ends the call after it", .memory = { { 0x1000, { 0x58, 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = request(INT_CIAIRQ), .budget = 20 },
		.out = { .cycles = 2, .pc = 0x1001, .a = -1, .p_mask = FLAG_I, .p = 0 } },
	{ .name = "SEI with a CIA request pending takes nothing", .memory = { { 0x1000, { 0x78, 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = request(INT_CIAIRQ), .budget = 1 },
		.out = { .cycles = 2, .pc = 0x1001, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "PLP pulling I clear with a VIC request pending ends the call after it",
		.memory = { { 0x1000, { 0x28, 0xea } }, { 0x01ff, { 0x20 } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xfe, .requests = request(INT_VICIRQ), .budget = 20 },
		.out = { .cycles = 4, .pc = 0x1001, .a = -1, .p_mask = FLAG_I, .p = 0 } },
	{ .name = "PLP pulling I set with a VIC request pending takes nothing",
		.memory = { { 0x1000, { 0x28, 0xea } }, { 0x01ff, { 0x24 } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xfe, .requests = request(INT_VICIRQ), .budget = 1 },
		.out = { .cycles = 4, .pc = 0x1001, .a = -1, .p_mask = 0, .p = 0 } },
	{ .name = "RTI to a frame with I clear and a request pending ends the call after it",
		.memory = { { 0x1000, { 0x40 } }, { 0x01fd, { 0x20, 0x00, 0x20 } }, { 0x2000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xfc, .requests = request(INT_VICIRQ), .budget = 20 },
		.out = { .cycles = 6, .pc = 0x2000, .a = -1, .p_mask = FLAG_I, .p = 0 } },
	{ .name = "NMI wins over a pending IRQ", .memory = { { 0x1000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_ON, .sp = 0xff, .requests = request(INT_NMI) | request(INT_VICIRQ), .budget = 1 },
		.out = { .cycles = 7, .pc = NMI_HANDLER, .a = -1, .p_mask = FLAG_I, .p = FLAG_I } },
	{ .name = "NMI is taken while I is set", .memory = { { 0x1000, { 0xea } } },
		.in = { .pc = 0x1000, .a = 0, .x = 0, .y = 0, .p = P_IRQ_OFF, .sp = 0xff, .requests = request(INT_NMI), .budget = 1 },
		.out = { .cycles = 7, .pc = NMI_HANDLER, .a = -1, .p_mask = 0, .p = 0 } },
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages; without it the struct would show up as raw bytes. It has to stay in the same
// namespace as CoreCase.
void PrintTo(const CoreCase &c, std::ostream *os)
{
	*os << c.name;
}

class CoreCaseTest : public ::testing::TestWithParam<CoreCase> {};

// Runs one table row on a fresh processor: vectors, then the row's memory, then state, then a
// single EmulateLine call whose result and after-state are compared.
TEST_P(CoreCaseTest, CyclesAndResult)
{
	const CoreCase &c = GetParam();
	BareCPU m;
	// Fills $FFFA to $FFFF: NMI vector, reset vector (0, since set() supplies the start address)
	// and IRQ vector, low byte first. This must come before the row's own blocks, because two rows
	// put their code at $FFFE and $FFFF and have to overwrite the IRQ vector.
	m.poke(0xfffa, { NMI_HANDLER & 0xff, NMI_HANDLER >> 8, 0, 0, IRQ_HANDLER & 0xff, IRQ_HANDLER >> 8 });
	for (const auto &block : c.memory)
		memcpy(m.ram + block.first, block.second.data(), block.second.size());
	m.set(c.in.pc, c.in.a, c.in.x, c.in.y, c.in.p, c.in.sp, c.in.requests);

	// The result is the cycles actually run, which can exceed the budget, since an instruction is
	// always finished, or fall short of it, when the call ends early for an interrupt.
	EXPECT_EQ(m.cpu.EmulateLine(c.in.budget), c.out.cycles);
	MOS6510State s = m.state();
	EXPECT_EQ(s.pc, c.out.pc);
	// A is stored as an int in the row so that -1 can mean "not checked" while $00 to $FF all stay
	// valid expectations.
	if (c.out.a >= 0) {
		EXPECT_EQ(s.a, c.out.a);
	}
	EXPECT_EQ(s.p & c.out.p_mask, c.out.p);
}

// No name generator is given, so the tests are numbered by their place in the table. Inserting a
// row renumbers the ones after it; the readable name comes from PrintTo.
INSTANTIATE_TEST_SUITE_P(Core, CoreCaseTest, ::testing::ValuesIn(core_cases));

// Undocumented opcodes: registers and the memory byte they change
struct UndocumentedCase {
	const char *name;
	std::vector<std::pair<uint16, std::vector<uint8>>> memory; // the instruction is at $1000
	struct {
		// There is no budget and no request here: each row runs exactly one instruction with no
		// interrupt pending.
		uint8 a, x, y, p, sp;
	} in;
	struct {
		uint16 pc;
		// The stack pointer is given as its low byte only, and p counts only where p_mask has a
		// bit, as in CoreCase.
		uint8 a, x, sp, p_mask, p;
		// One byte of RAM to compare afterwards. For opcodes that store, it is the target; for the
		// others it names an operand or source byte, which must be unchanged.
		uint16 mem_adr;
		uint8 mem;
	} out;
};

// Worked examples. SHA $12F0,Y with Y = $20 reaches $1310 and crosses a page; the value is A AND X
// AND ($12 + 1) = $F1 AND $13 = $11, and that also replaces the high byte, so $11 lands at $1110.
// Decimal ARR with A = $FF, operand $FF and carry clear: the AND gives $FF, the rotation $7F, the
// low nibble is corrected to 5 without a carry, the high nibble goes from 7 to $D and sets C,
// giving $D5.
const UndocumentedCase undocumented_cases[] = {
	{ .name = "SLO zp", .memory = { { 0x1000, { 0x07, 0x10 } }, { 0x0010, { 0x81 } } },
		.in = { .a = 0x01, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x03, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x0010, .mem = 0x02 } },
	{ .name = "RLA abs", .memory = { { 0x1000, { 0x2f, 0x00, 0x20 } }, { 0x2000, { 0x81 } } },
		.in = { .a = 0xff, .x = 0, .y = 0, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x03, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x2000, .mem = 0x03 } },
	{ .name = "SRE zp,X", .memory = { { 0x1000, { 0x57, 0x10 } }, { 0x0011, { 0x03 } } },
		.in = { .a = 0x01, .x = 0x01, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x00, .x = 0x01, .sp = 0xff, .p_mask = NZC, .p = FLAG_Z | FLAG_C, .mem_adr = 0x0011, .mem = 0x01 } },
	{ .name = "RRA abs,Y binary: the rotated-out bit is the carry of the addition",
		.memory = { { 0x1000, { 0x7b, 0x00, 0x20 } }, { 0x2001, { 0x02 } } },
		.in = { .a = 0x10, .x = 0, .y = 0x01, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x91, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_N, .mem_adr = 0x2001, .mem = 0x81 } },
	{ .name = "RRA zp decimal", .memory = { { 0x1000, { 0x67, 0x10 } }, { 0x0010, { 0x03 } } },
		.in = { .a = 0x09, .x = 0, .y = 0, .p = 0x2c, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x11, .x = 0, .sp = 0xff, .p_mask = FLAG_C, .p = 0, .mem_adr = 0x0010, .mem = 0x01 } },
	{ .name = "DCP (zp),Y", .memory = { { 0x1000, { 0xd3, 0x20 } }, { 0x0020, { 0x00, 0x20 } }, { 0x2005, { 0x40 } } },
		.in = { .a = 0x3f, .x = 0, .y = 0x05, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x3f, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_Z | FLAG_C, .mem_adr = 0x2005, .mem = 0x3f } },
	{ .name = "ISB (zp,X)", .memory = { { 0x1000, { 0xe3, 0x20 } }, { 0x0022, { 0x00, 0x21 } }, { 0x2100, { 0xff } } },
		.in = { .a = 0x05, .x = 0x02, .y = 0, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x05, .x = 0x02, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x2100, .mem = 0x00 } },
	{ .name = "SAX zp,Y changes no flag", .memory = { { 0x1000, { 0x97, 0x10 } } },
		.in = { .a = 0xf0, .x = 0x3c, .y = 0x02, .p = 0xa4, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xf0, .x = 0x3c, .sp = 0xff, .p_mask = 0xff, .p = 0xa4, .mem_adr = 0x0012, .mem = 0x30 } },
	{ .name = "LAX (zp),Y", .memory = { { 0x1000, { 0xb3, 0x20 } }, { 0x0020, { 0x00, 0x20 } }, { 0x2001, { 0x80 } } },
		.in = { .a = 0x00, .x = 0x00, .y = 0x01, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x80, .x = 0x80, .sp = 0xff, .p_mask = FLAG_N | FLAG_Z, .p = FLAG_N, .mem_adr = 0x2001, .mem = 0x80 } },
	{ .name = "ANC #", .memory = { { 0x1000, { 0x0b, 0x81 } } },
		.in = { .a = 0xff, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x81, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_N | FLAG_C, .mem_adr = 0x1001, .mem = 0x81 } },
	{ .name = "ASR #", .memory = { { 0x1000, { 0x4b, 0x03 } } },
		.in = { .a = 0xff, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x01, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x1001, .mem = 0x03 } },
	{ .name = "ARR # binary", .memory = { { 0x1000, { 0x6b, 0xff } } },
		.in = { .a = 0xc0, .x = 0, .y = 0, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xe0, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_N | FLAG_C, .mem_adr = 0x1001, .mem = 0xff } },
	{ .name = "ARR # decimal: N is the old carry", .memory = { { 0x1000, { 0x6b, 0xff } } },
		.in = { .a = 0xff, .x = 0, .y = 0, .p = 0x2c, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xd5, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_C, .mem_adr = 0x1001, .mem = 0xff } },
	{ .name = "ARR # binary: V from bits 6 and 5, C from bit 6", .memory = { { 0x1000, { 0x6b, 0x80 } } },
		.in = { .a = 0x80, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x40, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_V | FLAG_C, .mem_adr = 0x1001, .mem = 0x80 } },
	{ .name = "ARR # decimal: no fix-up", .memory = { { 0x1000, { 0x6b, 0xff } } },
		.in = { .a = 0x22, .x = 0, .y = 0, .p = 0x2d, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x91, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_N, .mem_adr = 0x1001, .mem = 0xff } },
	{ .name = "ARR # decimal: low nibble fixed, no carry from it", .memory = { { 0x1000, { 0x6b, 0x0f } } },
		.in = { .a = 0x05, .x = 0, .y = 0, .p = 0x2c, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x08, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = 0, .mem_adr = 0x1001, .mem = 0x0f } },
	{ .name = "ARR # decimal: high nibble fixed sets C", .memory = { { 0x1000, { 0x6b, 0xf0 } } },
		.in = { .a = 0xa0, .x = 0, .y = 0, .p = 0x2c, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xb0, .x = 0, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_V | FLAG_C, .mem_adr = 0x1001, .mem = 0xf0 } },
	{ .name = "ANE #: the constant $EF where A is 0", .memory = { { 0x1000, { 0x8b, 0xff } } },
		.in = { .a = 0x00, .x = 0x1f, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x0f, .x = 0x1f, .sp = 0xff, .p_mask = FLAG_N | FLAG_Z, .p = 0, .mem_adr = 0x1001, .mem = 0xff } },
	{ .name = "ANE #: A = $FF gives X AND imm", .memory = { { 0x1000, { 0x8b, 0xf0 } } },
		.in = { .a = 0xff, .x = 0x5a, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x50, .x = 0x5a, .sp = 0xff, .p_mask = FLAG_N | FLAG_Z, .p = 0, .mem_adr = 0x1001, .mem = 0xf0 } },
	{ .name = "LXA #", .memory = { { 0x1000, { 0xab, 0xf1 } } },
		.in = { .a = 0x00, .x = 0x00, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xe0, .x = 0xe0, .sp = 0xff, .p_mask = FLAG_N | FLAG_Z, .p = FLAG_N, .mem_adr = 0x1001, .mem = 0xf1 } },
	{ .name = "SBX # without borrow", .memory = { { 0x1000, { 0xcb, 0x10 } } },
		.in = { .a = 0xf0, .x = 0x3f, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xf0, .x = 0x20, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x1001, .mem = 0x10 } },
	{ .name = "SBX # with borrow", .memory = { { 0x1000, { 0xcb, 0x40 } } },
		.in = { .a = 0xf0, .x = 0x3f, .y = 0, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xf0, .x = 0xf0, .sp = 0xff, .p_mask = NZC, .p = FLAG_N, .mem_adr = 0x1001, .mem = 0x40 } },
	{ .name = "SBX # ignores D and the carry and keeps V", .memory = { { 0x1000, { 0xcb, 0x30 } } },
		.in = { .a = 0xf0, .x = 0x3f, .y = 0, .p = 0x6c, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xf0, .x = 0x00, .sp = 0xff, .p_mask = NZC | FLAG_V, .p = FLAG_Z | FLAG_C | FLAG_V, .mem_adr = 0x1001, .mem = 0x30 } },
	{ .name = "LAS abs,Y", .memory = { { 0x1000, { 0xbb, 0x00, 0x20 } }, { 0x2000, { 0xf3 } } },
		.in = { .a = 0, .x = 0, .y = 0, .p = 0x24, .sp = 0x3f },
		.out = { .pc = 0x1003, .a = 0x33, .x = 0x33, .sp = 0x33, .p_mask = FLAG_N | FLAG_Z, .p = 0, .mem_adr = 0x2000, .mem = 0xf3 } },
	{ .name = "SHA abs,Y stores at base + Y, ANDed with base high byte + 1",
		.memory = { { 0x1000, { 0x9f, 0xf0, 0x20 } } },
		.in = { .a = 0xff, .x = 0xf3, .y = 0x20, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0xff, .x = 0xf3, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x2110, .mem = 0x21 } },
	{ .name = "SHA (zp),Y uses the pointer's high byte", .memory = { { 0x1000, { 0x93, 0x30 } }, { 0x0030, { 0x34, 0x12 } } },
		.in = { .a = 0xff, .x = 0xff, .y = 0x01, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0xff, .x = 0xff, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x1235, .mem = 0x13 } },
	{ .name = "SHS abs,Y also loads the stack pointer", .memory = { { 0x1000, { 0x9b, 0x00, 0x30 } } },
		.in = { .a = 0xf0, .x = 0x3c, .y = 0x00, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0xf0, .x = 0x3c, .sp = 0x30, .p_mask = 0, .p = 0, .mem_adr = 0x3000, .mem = 0x30 } },
	{ .name = "SHX abs,Y", .memory = { { 0x1000, { 0x9e, 0x00, 0x40 } } },
		.in = { .a = 0x00, .x = 0xff, .y = 0x02, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x00, .x = 0xff, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x4002, .mem = 0x41 } },
	{ .name = "SHY abs,X", .memory = { { 0x1000, { 0x9c, 0xff, 0x40 } } },
		.in = { .a = 0x00, .x = 0x01, .y = 0xff, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x00, .x = 0x01, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x4100, .mem = 0x41 } },
	// A page crossed: the stored value is also the target's high byte
	{ .name = "SHA abs,Y across a page", .memory = { { 0x1000, { 0x9f, 0xf0, 0x12 } } },
		.in = { .a = 0xff, .x = 0xf1, .y = 0x20, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0xff, .x = 0xf1, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x1110, .mem = 0x11 } },
	{ .name = "SHA (zp),Y across a page", .memory = { { 0x1000, { 0x93, 0x30 } }, { 0x0030, { 0xf8, 0x24 } } },
		.in = { .a = 0x33, .x = 0x0f, .y = 0x10, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x33, .x = 0x0f, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x0108, .mem = 0x01 } },
	{ .name = "SHX abs,Y across a page", .memory = { { 0x1000, { 0x9e, 0xff, 0x30 } } },
		.in = { .a = 0x00, .x = 0xf0, .y = 0x02, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x00, .x = 0xf0, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x3001, .mem = 0x30 } },
	{ .name = "SHY abs,X across a page", .memory = { { 0x1000, { 0x9c, 0x80, 0x44 } } },
		.in = { .a = 0x00, .x = 0x90, .y = 0x0f, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x00, .x = 0x90, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x0510, .mem = 0x05 } },
	{ .name = "SHS abs,Y across a page", .memory = { { 0x1000, { 0x9b, 0xf0, 0x22 } } },
		.in = { .a = 0x1f, .x = 0xff, .y = 0x20, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x1f, .x = 0xff, .sp = 0x1f, .p_mask = 0, .p = 0, .mem_adr = 0x0310, .mem = 0x03 } },
	{ .name = "SHA abs,Y from page $FF across to page 0: the AND with 0", .memory = { { 0x1000, { 0x9f, 0xf0, 0xff } },
		{ 0x0010, { 0x77 } } },
		.in = { .a = 0xff, .x = 0xff, .y = 0x20, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0xff, .x = 0xff, .sp = 0xff, .p_mask = 0, .p = 0, .mem_adr = 0x0010, .mem = 0x00 } },
	{ .name = "SBC # $EB", .memory = { { 0x1000, { 0xeb, 0x01 } } },
		.in = { .a = 0x03, .x = 0, .y = 0, .p = 0x25, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x02, .x = 0, .sp = 0xff, .p_mask = NZC, .p = FLAG_C, .mem_adr = 0x1001, .mem = 0x01 } },
	{ .name = "NOP # skips its operand", .memory = { { 0x1000, { 0x89, 0xff } } },
		.in = { .a = 0x12, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1002, .a = 0x12, .x = 0, .sp = 0xff, .p_mask = 0xff, .p = 0x24, .mem_adr = 0x1001, .mem = 0xff } },
	{ .name = "NOP abs,X skips its operand", .memory = { { 0x1000, { 0xfc, 0xff, 0xff } } },
		.in = { .a = 0x12, .x = 0, .y = 0, .p = 0x24, .sp = 0xff },
		.out = { .pc = 0x1003, .a = 0x12, .x = 0, .sp = 0xff, .p_mask = 0xff, .p = 0x24, .mem_adr = 0x1001, .mem = 0xff } },
};

void PrintTo(const UndocumentedCase &c, std::ostream *os)
{
	*os << c.name;
}

class UndocumentedTest : public ::testing::TestWithParam<UndocumentedCase> {};

// Checks what the opcode does, not what it costs: the cycles returned are dropped here and
// compared in CoreCycles. Y is not compared either.
TEST_P(UndocumentedTest, RegistersFlagsAndMemory)
{
	const UndocumentedCase &c = GetParam();
	BareCPU m;
	for (const auto &block : c.memory)
		memcpy(m.ram + block.first, block.second.data(), block.second.size());
	// The requests argument is left at its default of 0, so the single step below runs the opcode
	// and not an interrupt entry.
	m.set(0x1000, c.in.a, c.in.x, c.in.y, c.in.p, c.in.sp);

	m.cpu.EmulateLine(1);
	MOS6510State s = m.state();
	EXPECT_EQ(s.pc, c.out.pc);
	EXPECT_EQ(s.a, c.out.a);
	EXPECT_EQ(s.x, c.out.x);
	// The row holds the low byte and the state a full page 1 address. For SHS with A = $F0 and X =
	// $3C the AND gives $30, so the state must read $0130.
	EXPECT_EQ(s.sp, 0x100 | c.out.sp);
	EXPECT_EQ(s.p & c.out.p_mask, c.out.p);
	EXPECT_EQ(m.ram[c.out.mem_adr], c.out.mem);
}

INSTANTIATE_TEST_SUITE_P(Core, UndocumentedTest, ::testing::ValuesIn(undocumented_cases));

// Runs BRK and then an IRQ from the same registers, so that their two stack frames can be compared
// byte by byte.
TEST(CoreSequence, BrkPushesBAndIrqDoesNotBothSetIAndKeepD)
{
	BareCPU m;
	// BRK and IRQ share this vector. Only the B bit in the pushed status lets a handler tell them
	// apart.
	m.poke(0xfffe, { IRQ_HANDLER & 0xff, IRQ_HANDLER >> 8 });
	// The $FF after the BRK is a padding byte that is never run: the pushed return address skips
	// it.
	m.poke(0x1000, { 0x00, 0xff });
	m.set(0x1000, 0, 0, 0, 0x20 | FLAG_D | FLAG_C);

	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	MOS6510State s = m.state();
	EXPECT_EQ(s.pc, IRQ_HANDLER);
	// Three bytes are pushed downwards from $01FF: the high and low bytes of the return address
	// and the status, leaving the pointer at $01FC.
	EXPECT_EQ(s.sp, 0x1fc);
	EXPECT_EQ(m.ram[0x1ff], 0x10); // return address: the BRK's address + 2
	EXPECT_EQ(m.ram[0x1fe], 0x02);
	EXPECT_EQ(m.ram[0x1fd], 0x20 | FLAG_B | FLAG_D | FLAG_C);
	EXPECT_EQ(s.p & (FLAG_I | FLAG_D), FLAG_I | FLAG_D);

	m.set(0x1000, 0, 0, 0, 0x20 | FLAG_D | FLAG_C, 0xff, request(INT_CIAIRQ));
	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	s = m.state();
	EXPECT_EQ(s.pc, IRQ_HANDLER);
	EXPECT_EQ(m.ram[0x1ff], 0x10); // the interrupted instruction's address
	EXPECT_EQ(m.ram[0x1fe], 0x00);
	// The same status as for BRK but without B: $29.
	EXPECT_EQ(m.ram[0x1fd], 0x20 | FLAG_D | FLAG_C);
	EXPECT_EQ(s.p & (FLAG_I | FLAG_D), FLAG_I | FLAG_D);
	EXPECT_EQ(s.intr[INT_CIAIRQ], 1); // the chip clears its own request
}

TEST(CoreSequence, IrqFollowsTheNmiHandlersRti)
{
	BareCPU m;
	m.poke(0xfffa, { NMI_HANDLER & 0xff, NMI_HANDLER >> 8, 0, 0, IRQ_HANDLER & 0xff, IRQ_HANDLER >> 8 });
	// The whole NMI handler is one RTI, so a single step returns from it.
	m.poke(NMI_HANDLER, { 0x40 });
	m.poke(0x1000, { 0xea });
	m.set(0x1000, 0, 0, 0, 0x20, 0xff, request(INT_NMI) | request(INT_VICIRQ));

	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	EXPECT_EQ(m.state().pc, NMI_HANDLER);
	// Entry consumes the NMI request. Otherwise the next call would enter the handler again
	// instead of running its RTI.
	EXPECT_EQ(m.state().intr[INT_NMI], 0);

	// The handler's RTI runs first; the decision right after it takes the IRQ
	EXPECT_EQ(m.cpu.EmulateLine(1), 6);
	// Back at the interrupted NOP, which has not run yet: the next call goes straight to the IRQ,
	// so $1000 is pushed a second time.
	EXPECT_EQ(m.state().pc, 0x1000);
	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	MOS6510State s = m.state();
	EXPECT_EQ(s.pc, IRQ_HANDLER);
	EXPECT_EQ(m.ram[0x1ff], 0x10); // the IRQ returns to where the NMI interrupted
	EXPECT_EQ(m.ram[0x1fe], 0x00);
}

// The request arrives between two calls, and the second call must act on it before running another
// instruction.
TEST(CoreSequence, RequestRaisedDuringACallWaitsForTheNextCall)
{
	BareCPU m;
	m.poke(0xfffe, { IRQ_HANDLER & 0xff, IRQ_HANDLER >> 8 });
	// STA $0002 ... NOPs; the request is raised between the two calls only
	m.poke(0x1000, { 0xea, 0xea, 0xea, 0xea, 0xea, 0xea });
	m.set(0x1000, 0, 0, 0, 0x20);
	// One NOP makes 2 cycles, below the budget of 3, so a second one runs: 4 cycles, and pc =
	// $1002.
	EXPECT_EQ(m.cpu.EmulateLine(3), 4);
	EXPECT_EQ(m.state().pc, 0x1002);
	m.cpu.TriggerVICIRQ();
	// The 7 cycles are the interrupt entry alone; the NOP at $1002 is left for the handler's
	// return.
	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	EXPECT_EQ(m.state().pc, IRQ_HANDLER);
}

// JSR at $1000 pushes $1002, the address of its own third byte, and RTS adds 1 to what it pulls,
// giving $1003.
TEST(CoreSequence, JsrPushesItsLastByteAndRtsReturnsAfterIt)
{
	BareCPU m;
	m.poke(0x1000, { 0x20, 0x00, 0x20, 0xea });
	m.poke(0x2000, { 0x60 });
	m.set(0x1000);

	EXPECT_EQ(m.cpu.EmulateLine(1), 6);
	EXPECT_EQ(m.state().pc, 0x2000);
	EXPECT_EQ(m.ram[0x1ff], 0x10);
	EXPECT_EQ(m.ram[0x1fe], 0x02);
	EXPECT_EQ(m.cpu.EmulateLine(1), 6);
	EXPECT_EQ(m.state().pc, 0x1003);
	// The return takes off both pushed bytes, so the stack pointer is back where it started.
	EXPECT_EQ(m.state().sp, 0x1ff);
}

TEST(CoreSequence, NmiIsEdgeTriggered)
{
	BareCPU m;
	m.poke(0xfffa, { NMI_HANDLER & 0xff, NMI_HANDLER >> 8 });
	m.poke(0x1000, { 0xea });
	m.set(0x1000);

	m.cpu.TriggerNMI();
	// The second trigger finds the line already held, so the two together cause one entry and
	// leave no request behind.
	m.cpu.TriggerNMI();
	EXPECT_EQ(m.cpu.EmulateLine(1), 7);
	EXPECT_EQ(m.state().intr[INT_NMI], 0);

	// The line is still held: neither CIA 2 nor the machine raises another request
	m.cpu.TriggerNMI();
	m.cpu.AsyncNMI();
	EXPECT_EQ(m.state().intr[INT_NMI], 0);

	// Releasing the line makes a new edge possible, and the next AsyncNMI raises a request again.
	m.cpu.ClearNMI();
	m.cpu.AsyncNMI();
	EXPECT_EQ(m.state().intr[INT_NMI], 1);
	// AsyncNMI raises its request without marking the line as held, so it needs no ClearNMI of its
	// own afterwards.
	EXPECT_FALSE(m.state().nmi_state);
}

// Klaus Dormann's functional test: success is the endless jump at $3469
TEST(CorePrograms, FunctionalTestReachesItsSuccessLoop)
{
	BareCPU m;
	std::string path = std::string(TEVRO_SHARED_DIR) + "/tests/6502/6502_functional_test.bin";
	// ASSERT ends the test here; going on with a missing or short image would run whatever is in
	// RAM.
	ASSERT_TRUE(m.load_file(path)) << "test program missing: " << path;
	// The program starts at $0400. The port registers are set here too, so the image's own bytes
	// at $00 and $01 do not change the memory map.
	m.set(0x0400, 0, 0, 0, 0x20 | FLAG_I, 0xff);
	// A failed check inside the program traps in its own endless loop, so the address reported on
	// a mismatch points to the check that failed.
	EXPECT_EQ(m.run_until_stuck(200000000), 0x3469);
}

// The drive's 6502 runs the same instruction core with plain RAM at $00/$01, where Bruce Clark's
// decimal test keeps its operands (on the 6510 these two bytes are the processor port)
class BareDriveCPU {
public:
	// The initialisers run in declaration order: job, cia2, drive. no_disk is evaluated before the
	// constructor of job starts, which is what puts the preferences in place in time. cia2 is
	// handed the address of drive before drive is built, so its constructor may keep that address
	// but must not use the object.
	BareDriveCPU() : job(no_disk(ram)), cia2(nullptr, nullptr, &drive), drive(nullptr, &job, ram, rom)
	{
		// The ROM holds only NOPs and no useful reset vector, so a test has to set the program
		// counter itself.
		memset(rom, 0xea, sizeof(rom));
		drive.TheCIA2 = &cia2;
	}

	// The program's first 2 KB (all it occupies) as the drive's RAM
	bool load_file(const std::string &path)
	{
		// The whole 64 KB is read so that a short file can be detected, but only the part that
		// fits the drive's RAM is kept. That part is copied even when the result is false.
		std::vector<uint8> image(0x10000);
		FILE *f = fopen(path.c_str(), "rb");
		if (!f)
			return false;
		size_t got = fread(image.data(), 1, image.size(), f);
		fclose(f);
		memcpy(ram, image.data(), sizeof(ram));
		return got == image.size();
	}

	uint16 run_until_stuck(uint16 pc, uint64 max_cycles)
	{
		MOS6502State s;
		drive.GetState(&s);
		s.pc = pc;
		s.p = 0x20 | FLAG_I;
		drive.SetState(&s);
		uint16 last = pc;
		for (uint64 cycles = 0; cycles < max_cycles;) {
			cycles += drive.EmulateLine(1);
			drive.GetState(&s);
			if (s.pc == last)
				return last;
			last = s.pc;
		}
		return last;
	}

	MOS6502_1541 &cpu() { return drive; }

	uint8 ram[DRIVE_RAM_SIZE], rom[DRIVE_ROM_SIZE];

private:
	// The GCR layer opens no image while processor-level emulation is off in ThePrefs
	static uint8 *no_disk(uint8 *ram)
	{
		// Passes its argument through so that the reset can sit in the initialiser of job, ahead
		// of the Job1541 constructor. The preferences are global and stay at their defaults after
		// this object is gone.
		ThePrefs = Prefs();
		return ram;
	}

	Job1541 job;
	MOS6526_2 cia2;
	MOS6502_1541 drive;
};

// The decimal test, once checking A and C and once all flags: it stops at $024B with ERROR
// ($000B) = 0 on success
class DecimalProgramTest : public ::testing::TestWithParam<const char *> {};

// The parameter is the file name of one build of the program. Both builds share the start address,
// the stop address and the place of ERROR.
TEST_P(DecimalProgramTest, PassesWithoutError)
{
	BareDriveCPU m;
	std::string path = std::string(TEVRO_SHARED_DIR) + "/tests/6502/" + GetParam();
	ASSERT_TRUE(m.load_file(path)) << "test program missing: " << path;
	EXPECT_EQ(m.run_until_stuck(0x0200, 200000000), 0x024b);
	// Reaching $024B is not enough on its own, so the error byte is checked too. On failure the
	// message shows the two operands the program was working on, from $00 and $01.
	EXPECT_EQ(m.ram[0x0b], 0) << "failed with N1=" << int(m.ram[0]) << " N2=" << int(m.ram[1]);
}

// Between $2000 and $BFFF the drive reads the high byte of the address: at $A9xx that is LDA #$A9,
// opcode and operand both through the decode
TEST(CoreDecode, CodeWhereTheDecodeAnswersRuns)
{
	// Nothing is written to memory: the bytes that run are the high byte of the address, $A9, for
	// opcode and operand alike.
	BareDriveCPU m;
	MOS6502State s;
	m.cpu().GetState(&s);
	s.pc = 0xa900;
	// Starts from 0 so that the $A9 found in A afterwards must come from the loads.
	s.a = 0;
	s.p = 0x20 | FLAG_I;
	m.cpu().SetState(&s);
	// One LDA # takes 2 cycles and 2 bytes; the budget of 3 lets a second one run, giving 4 cycles
	// and pc = $A904.
	EXPECT_EQ(m.cpu().EmulateLine(3), 4);
	m.cpu().GetState(&s);
	EXPECT_EQ(s.pc, 0xa904);
	EXPECT_EQ(s.a, 0xa9);
	EXPECT_EQ(s.p & FLAG_N, FLAG_N);
}

// The drive's 6502 has the same unstable stores and constants: SHX $01FF,Y crosses into page 2,
// so the stored X AND 2 = 0 becomes the target's high byte; ANE #$FF with A = 0
TEST(CoreDecode, DriveProcessorHasTheSameUnstableOpcodes)
{
	BareDriveCPU m;
	// SHX $01FF,Y followed by ANE #$FF, run one step at a time below.
	const uint8 program[] = { 0x9e, 0xff, 0x01, 0x8b, 0xff };
	memcpy(m.ram + 0x0300, program, sizeof(program));
	// Both possible targets start as $FF. The stored value is 0, so the one that changes shows
	// where the write went: $0201 is the plain sum of base and Y, $0001 the address with its high
	// byte replaced.
	m.ram[0x0001] = 0xff;
	m.ram[0x0201] = 0xff;
	MOS6502State s;
	m.cpu().GetState(&s);
	s.pc = 0x0300;
	s.a = 0x00;
	s.x = 0xf0;
	s.y = 0x02;
	s.p = 0x20 | FLAG_I;
	m.cpu().SetState(&s);
	m.cpu().EmulateLine(1);
	EXPECT_EQ(m.ram[0x0001], 0x00);
	EXPECT_EQ(m.ram[0x0201], 0xff);
	m.cpu().EmulateLine(1);
	m.cpu().GetState(&s);
	EXPECT_EQ(s.pc, 0x0305);
	// ANE computes (A OR $EF) AND X AND operand: with A = 0 that is $EF AND $F0 AND $FF = $E0.
	EXPECT_EQ(s.a, 0xe0);
}

INSTANTIATE_TEST_SUITE_P(CorePrograms, DecimalProgramTest,
	::testing::Values("6502_decimal_test_64k.bin", "6502_decimal_test_nvz_64k.bin"));

// Every opcode's cycle count on both processors, worked out from the 6510's bus activity per
// addressing mode (reads, writes and read-modify-writes per mode; the page-crossing cycle
// only for reads through abs,X, abs,Y and (zp),Y), not copied from the core's table. Each opcode
// runs once with X = Y = 0 and once with X = Y = $20, where the base $04F0 of every indexed mode
// crosses into the next page.
enum class Mode { Implied, Immediate, Zp, ZpIndexed, Abs, AbsIndexed, IndexedIndirect, IndirectIndexed, Branch };
// How the instruction uses its operand address. Modify reads the byte, writes the old value back
// and then writes the new one, two bus cycles more than a plain read.
enum Kind { Read, Write, Modify };

struct Access {
	Mode mode;
	Kind kind;
};

// The regular grid of the opcode matrix: bits 0-1 the group, bits 2-4 the mode, bits 5-7 the
// operation (operation 4 stores, 5 loads; in groups 2 and 3 the rest modify memory)
Access access_of(uint8 op)
{
	// For example $9D splits into operation 4, column 7 and group 1, which is a store through an
	// indexed absolute address, STA abs,X.
	unsigned operation = op >> 5, column = (op >> 2) & 7, group = op & 3;
	// Groups 1 and 3 share one set of addressing modes; group 3 holds the undocumented opcodes
	// that combine two operations.
	if (group & 1) {
		// Columns 6 and 7 are abs,Y and abs,X. They cost the same, so one Mode value covers both.
		static const Mode modes[8] = { Mode::IndexedIndirect, Mode::Zp, Mode::Immediate, Mode::Abs,
			Mode::IndirectIndexed, Mode::ZpIndexed, Mode::AbsIndexed, Mode::AbsIndexed };
		Mode m = modes[column];
		// Immediate opcodes touch no data address, so $89 and $8B count as reads although they sit
		// in the store row.
		if (m == Mode::Immediate)
			return { m, Read };
		// In group 1 everything except the store reads. In group 3 only operation 5 does, and the
		// other non-store operations modify memory.
		return { m, operation == 4 ? Write : (operation == 5 || group == 1) ? Read : Modify };
	}
	// First row for group 0, second for group 2. Column 4 holds the branches in group 0 but
	// halting opcodes in group 2; expected_cycles returns before it looks those up, so their
	// Implied entry is never used for timing.
	static const Mode modes[2][8] = {
		{ Mode::Immediate, Mode::Zp, Mode::Implied, Mode::Abs, Mode::Branch, Mode::ZpIndexed, Mode::Implied,
			Mode::AbsIndexed },
		{ Mode::Immediate, Mode::Zp, Mode::Implied, Mode::Abs, Mode::Implied, Mode::ZpIndexed, Mode::Implied,
			Mode::AbsIndexed },
	};
	Mode m = modes[group >> 1][column];
	if (m == Mode::Immediate || m == Mode::Implied || m == Mode::Branch)
		return { m, Read };
	if (operation == 4)
		return { m, Write };
	// Group 0 has no read-modify-write opcodes. In group 2 everything but stores and loads is a
	// shift, rotate, increment or decrement in memory.
	return { m, (group == 0 || operation == 5) ? Read : Modify };
}

// -1 for the opcodes the table leaves out: the halting ones, the emulator's trap $F2 and the
// branches (the core cases above time those)
int expected_cycles(uint8 op, bool crossing)
{
	// These opcodes do not follow the grid, so they must be answered before access_of is asked:
	// $20, for example, sits in an Immediate column but is JSR.
	switch (op) {
	case 0x00: return 7;
	case 0x20: case 0x40: case 0x60: return 6;
	case 0x4c: return 3;
	case 0x6c: return 5;
	case 0x08: case 0x48: return 3;
	// The pulls cost one cycle more than the pushes above, because the stack pointer has to be
	// incremented before the read.
	case 0x28: case 0x68: return 4;
	case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52: case 0x62: case 0x72: case 0x92:
	case 0xb2: case 0xd2: case 0xf2: return -1;
	}
	Access a = access_of(op);
	struct Counts {
		int read, write, modify;
	};
	Counts c{};
	switch (a.mode) {
	case Mode::Branch: return -1;
	case Mode::Implied:
	case Mode::Immediate: return 2;
	case Mode::Zp: c = { 3, 3, 5 }; break;
	case Mode::ZpIndexed: c = { 4, 4, 6 }; break;
	case Mode::Abs: c = { 4, 4, 6 }; break;
	// A store cannot risk writing to an uncorrected address, so it always spends the fix-up cycle,
	// which is why it costs 5 here. A read spends it only on a crossing, added at the end.
	case Mode::AbsIndexed: c = { 4, 5, 7 }; break;
	case Mode::IndexedIndirect: c = { 6, 6, 8 }; break;
	case Mode::IndirectIndexed: c = { 5, 6, 8 }; break;
	}
	if (a.kind == Write)
		return c.write;
	if (a.kind == Modify)
		return c.modify;
	// LDA $04F0,X with X = $20 reads $0510 and costs 4 + 1 = 5. The zp,X and (zp,X) modes wrap
	// within the zero page and never pay.
	bool pays = a.mode == Mode::AbsIndexed || a.mode == Mode::IndirectIndexed;
	return c.read + (pays && crossing ? 1 : 0);
}

// The opcode at $0200 with operand $04F0 (a zero-page operand $80); the pointers at $80 and
// $A0 (= $80 + X) hold $04F0
void place_instruction(uint8 *ram, uint8 op)
{
	// The code bytes suit a zero-page operand first. A two-byte instruction leaves the $04 unused,
	// because only one instruction is run.
	const uint8 code[] = { op, 0x80, 0x04 };
	memcpy(ram + 0x200, code, sizeof(code));
	// Turns the operand into $04F0 for three-byte instructions. JSR has to be named, since the
	// grid takes $20 for an immediate opcode.
	if (access_of(op).mode == Mode::Abs || access_of(op).mode == Mode::AbsIndexed || op == 0x20 || op == 0x4c
		|| op == 0x6c)
		ram[0x201] = 0xf0;
	// $80 serves (zp),Y and the unindexed (zp,X); $A0 is where (zp,X) looks when X = $20.
	for (uint8 ptr : { 0x80, 0xa0 }) {
		ram[ptr] = 0xf0;
		ram[ptr + 1] = 0x04;
	}
}

TEST(CoreCycles, EveryOpcodeChargesItsBusCycles)
{
	// The counter is an int because a uint8 would wrap from 255 to 0 and the loop would never end.
	for (int op = 0; op < 256; op++) {
		for (bool crossing : { false, true }) {
			int expected = expected_cycles(op, crossing);
			if (expected < 0)
				continue;
			uint8 index = crossing ? 0x20 : 0;

			// A new processor for each run, so that stores, pushes and changed registers from one
			// opcode cannot reach the next.
			BareCPU c64;
			place_instruction(c64.ram, op);
			// X and Y get the same index, so an opcode crosses the page whichever of them it uses.
			// The stack pointer $F0 leaves room in page 1 for both pushes and pulls.
			c64.set(0x200, 0, index, index, P_IRQ_OFF, 0xf0);
			// A budget of 0 runs exactly one instruction, and no request is pending, so the result
			// is the cost of this opcode alone.
			EXPECT_EQ(c64.cpu.EmulateLine(0), expected) << "6510 opcode $" << std::hex << op << " index $" << int(index);

			BareDriveCPU drive;
			place_instruction(drive.ram, op);
			MOS6502State s;
			drive.cpu().GetState(&s);
			s.pc = 0x200;
			s.x = s.y = index;
			// The drive's state is filled by hand, and its stack pointer is a full page 1 address
			// as well, matching the $F0 passed to set() above.
			s.sp = 0x1f0;
			s.p = P_IRQ_OFF;
			drive.cpu().SetState(&s);
			EXPECT_EQ(drive.cpu().EmulateLine(0), expected) << "1541 opcode $" << std::hex << op << " index $" << int(index);
		}
	}
}

} // namespace
