// The 6510 inside the machine: memory configurations, I/O dispatch, colour RAM, the
// identification area, side doors, reset, snapshot state, traps and illegal opcodes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "C64.h"
#include "CIA.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "memory_marks.h"

namespace {

// Drives the processor of a complete C64 object through small programs and checks which memory or
// chip answers each address. Every test starts from a fresh machine whose memories hold marker
// bytes, so the value read back names its source. The helpers feed instructions into RAM at the
// current pc and run them one at a time, while state() and set_port() go through the snapshot
// record. Tables of cases cover banking, port levels, resets, traps and halting opcodes. Some
// checks read through the monitor or the RAM expansion's access functions instead, which run no
// instruction and so leave pc and A alone.
const uint16 RESET_VECTOR = 0xfce2;

// The machine's processor, stepped one instruction at a time by a program that the test writes
// into RAM as it goes (so that the memory configuration is only changed where a test says so)
class MemoryMapTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The preferences are global, so they go back to their defaults before the machine is
		// built; otherwise settings made by an earlier test would carry over.
		ThePrefs = Prefs();
		c64 = new C64;
		cpu = c64->TheCPU;
		mark_memory(*c64, 0xa000);
		// The KERNAL array covers $E000-$FFFF, so the vector at $FFFC/$FFFD lies at offset $1FFC.
		// The patches come after the marking so that they survive it.
		c64->Kernal[0x1ffc] = RESET_VECTOR & 0xff;
		c64->Kernal[0x1ffd] = RESET_VECTOR >> 8;
		// Sixteen NOPs at offset $1CE2 give the processor something harmless to run after a reset.
		// At 2 cycles each they outlast the 8-cycle budgets used below.
		memset(c64->Kernal + (RESET_VECTOR & 0x1fff), 0xea, 16);
		set_port(0x2f, 0x37);
	}
	void TearDown() override { delete c64; }

	MOS6510State state()
	{
		MOS6510State s;
		cpu->GetState(&s);
		return s;
	}

	// Port registers and pc = $0F00, I set, no requests
	void set_port(uint8 ddr, uint8 dr)
	{
		// Starting from the current record keeps A, X, Y, the NMI state and the $DFFF byte; only
		// the fields set below change. Moving pc back to $0F00 also lets each case reuse the same
		// stretch of RAM.
		MOS6510State s = state();
		s.ddr = ddr;
		s.pr = dr;
		s.pc = 0x0f00;
		s.p = 0x24;
		s.sp = 0x1ff;
		memset(s.intr, 0, sizeof(s.intr));
		cpu->SetState(&s);
	}

	// Stores the bytes straight into RAM at pc and lets the processor fetch them, so pc has to lie
	// where it sees RAM. Under a visible ROM the bytes would be stored but the ROM's would run.
	void step(std::initializer_list<uint8> instruction)
	{
		uint16 pc = state().pc;
		for (uint8 b : instruction)
			c64->RAM[pc++] = b;
		// A budget of one cycle runs exactly one instruction. If the list holds two, the second
		// stays in RAM at the new pc and needs another EmulateLine(1).
		cpu->EmulateLine(1);
	}

	// Executes LDA absolute, so A and the N and Z flags change and pc moves on by 3; anything a
	// test wants from A must be fetched before the next call.
	uint8 cpu_read(uint16 adr)
	{
		step({ 0xad, static_cast<uint8>(adr), static_cast<uint8>(adr >> 8) });
		return state().a;
	}

	// Takes two instructions, LDA immediate and STA absolute, and leaves the written byte in A.
	void cpu_write(uint16 adr, uint8 byte)
	{
		step({ 0xa9, byte });
		step({ 0x8d, static_cast<uint8>(adr), static_cast<uint8>(adr >> 8) });
	}

	// Runs `code` at `at` (ROM or RAM) and collects what the processor reports to the user
	std::string run_reporting(uint16 at, int budget)
	{
		// Only pc is replaced, so the port configuration chosen before decides whether ROM, RAM or
		// I/O supplies the opcode.
		MOS6510State s = state();
		s.pc = at;
		cpu->SetState(&s);
		::testing::internal::CaptureStdout();
		::testing::internal::CaptureStderr();
		// The budget is in cycles: 1 stops after a single instruction, while a larger one lets
		// execution go on behind a reset. The two captured streams are joined afterwards, standard
		// output first, so their relative order is lost.
		cpu->EmulateLine(budget);
		std::string out = ::testing::internal::GetCapturedStdout();
		return out + ::testing::internal::GetCapturedStderr();
	}

	C64 *c64 = nullptr;
	// Borrowed from c64 and gone with it; TearDown deletes the machine only.
	MOS6510 *cpu = nullptr;
};

enum Source { RAM_, BASIC, KERNAL, CHAR, IO };

// The port registers and the source expected in each switched area: $A000-$BFFF, $D000-$DFFF and
// $E000-$FFFF.
struct ConfigCase {
	uint8 ddr, dr;
	Source a000, d000, e000;
};

// The configuration number is (~ddr | dr) & 7, an undriven bit counting as 1. For DDR $03 and DR
// $01, ~ddr supplies 4 and dr supplies 1, giving 5: RAM, I/O, RAM.
const ConfigCase config_cases[] = {
	{ .ddr = 0x07, .dr = 0x00, .a000 = RAM_, .d000 = RAM_, .e000 = RAM_ },
	{ .ddr = 0x07, .dr = 0x01, .a000 = RAM_, .d000 = CHAR, .e000 = RAM_ },
	{ .ddr = 0x07, .dr = 0x02, .a000 = RAM_, .d000 = CHAR, .e000 = KERNAL },
	{ .ddr = 0x07, .dr = 0x03, .a000 = BASIC, .d000 = CHAR, .e000 = KERNAL },
	{ .ddr = 0x07, .dr = 0x04, .a000 = RAM_, .d000 = RAM_, .e000 = RAM_ },
	{ .ddr = 0x07, .dr = 0x05, .a000 = RAM_, .d000 = IO, .e000 = RAM_ },
	{ .ddr = 0x07, .dr = 0x06, .a000 = RAM_, .d000 = IO, .e000 = KERNAL },
	{ .ddr = 0x07, .dr = 0x07, .a000 = BASIC, .d000 = IO, .e000 = KERNAL },
	{ .ddr = 0x00, .dr = 0x00, .a000 = BASIC, .d000 = IO, .e000 = KERNAL }, // every port bit an input reads as 1
	{ .ddr = 0x2f, .dr = 0x30, .a000 = RAM_, .d000 = RAM_, .e000 = RAM_ },  // bits 3-7 play no part
	{ .ddr = 0x03, .dr = 0x01, .a000 = RAM_, .d000 = IO, .e000 = RAM_ },	   // bit 2 is an input
};

// $DFFE tells the three sources of $D000-$DFFF apart: 'T' in the I/O area
uint8 expected(Source s)
{
	switch (s) {
	case BASIC:
		return BASIC_BYTE;
	case KERNAL:
		return KERNAL_BYTE;
	case CHAR:
		return CHAR_BYTE;
	case IO:
		// The same $54 that the identification area test reads at $DFFE.
		return 'T';
	default:
		return RAM_BYTE;
	}
}

TEST_F(MemoryMapTest, PortSelectsTheEightConfigurations)
{
	for (const ConfigCase &c : config_cases) {
		SCOPED_TRACE(testing::Message() << "DDR " << int(c.ddr) << " DR " << int(c.dr));
		set_port(c.ddr, c.dr);
		EXPECT_EQ(cpu_read(0xa000), expected(c.a000));
		EXPECT_EQ(cpu_read(0xbfff), expected(c.a000));
		EXPECT_EQ(cpu_read(0xdffe), expected(c.d000));
		EXPECT_EQ(cpu_read(0xe000), expected(c.e000));
		// $FFFB is the last KERNAL byte before the reset vector that SetUp patches, so it still
		// holds the marker.
		EXPECT_EQ(cpu_read(0xfffb), expected(c.e000));
		EXPECT_EQ(cpu_read(0xc000), RAM_BYTE);

		// The monitor's view with the same configuration number, and the processor's view kept
		cpu->ExtConfig = (~c.ddr | c.dr) & 7;
		EXPECT_EQ(cpu->ExtReadByte(0xa000), expected(c.a000));
		EXPECT_EQ(cpu->ExtReadByte(0xdffe), expected(c.d000));
		EXPECT_EQ(cpu->ExtReadByte(0xe000), expected(c.e000));
	}
}

TEST_F(MemoryMapTest, StoresToThePortSwitchTheConfiguration)
{
	set_port(0x07, 0x00);
	EXPECT_EQ(cpu_read(0xa000), RAM_BYTE);
	step({ 0xa9, 0x07, 0x85, 0x01 }); // LDA #$07, STA $01
	// Runs the STA, which the step above placed in RAM behind the LDA.
	cpu->EmulateLine(1);
	EXPECT_EQ(cpu_read(0xa000), BASIC_BYTE);
	step({ 0xa9, 0x00 });
	step({ 0x8d, 0x01, 0x00 }); // STA $0001
	EXPECT_EQ(cpu_read(0xa000), RAM_BYTE);
	EXPECT_EQ(cpu_read(0x0000), 0x07);
	EXPECT_EQ(cpu_read(0x0001), 0x10); // bits 0-2 as driven, bit 4 pulled up

	// The RAM expansion unit's DMA goes through the same decode
	cpu->REUWriteByte(0x0001, 0x07);
	// The write through the expansion unit sets bits 0-2, which DDR $07 drives, so configuration 7
	// shows BASIC both here and to the processor's next read.
	EXPECT_EQ(cpu->REUReadByte(0xa000), BASIC_BYTE);
	EXPECT_EQ(cpu_read(0xa000), BASIC_BYTE);
}

struct PortCase {
	const char *what;
	std::vector<std::pair<uint16, uint8>> stores; // to $0000 (DDR) and $0001 (DR), after a reset
	uint8 reads;
	Source a000;
};

// Undriven bits 0-2 and 4 read 1, which makes $17; bits 3, 6 and 7 hold the level last driven and
// bit 5 reads 0. Hence $FF driven and then released reads $DF, all but bit 5. Writing $C8 before
// the release also gives $DF: $C8 held plus $17 pulled up.
const PortCase port_cases[] = {
	{ .what = "all inputs after reset", .stores = {}, .reads = 0x17, .a000 = BASIC },
	{ .what = "the KERNAL's set-up", .stores = { { 0, 0x2f }, { 1, 0x37 } }, .reads = 0x37, .a000 = BASIC },
	{ .what = "64 KB of RAM", .stores = { { 0, 0x2f }, { 1, 0x30 } }, .reads = 0x30, .a000 = RAM_ },
	{ .what = "outputs low, then inputs", .stores = { { 0, 0xff }, { 1, 0x00 }, { 0, 0x00 } }, .reads = 0x17, .a000 = BASIC },
	{ .what = "outputs high, then inputs: 3, 6, 7 hold, 5 reads 0", .stores = { { 0, 0xff }, { 1, 0xff }, { 0, 0x00 } }, .reads = 0xdf,
		.a000 = BASIC },
	{ .what = "a held level ignores stores while an input", .stores = { { 0, 0xff }, { 1, 0xc8 }, { 0, 0x00 }, { 1, 0x00 } },
		.reads = 0xdf, .a000 = BASIC },
	{ .what = "bits written while inputs appear when driven", .stores = { { 0, 0x00 }, { 1, 0xe8 }, { 0, 0xff } }, .reads = 0xe8, .a000 = RAM_ },
	{ .what = "bit 5 driven high", .stores = { { 0, 0x20 }, { 1, 0x20 } }, .reads = 0x37, .a000 = BASIC },
	{ .what = "bits 0-2 undriven are pulled up", .stores = { { 0, 0xf8 }, { 1, 0x00 } }, .reads = 0x07, .a000 = BASIC },
};

// The port reads each bit at its effective level, and the banking follows the same levels
TEST_F(MemoryMapTest, PortInputBitsReadTheirLineLevels)
{
	for (const PortCase &c : port_cases) {
		SCOPED_TRACE(c.what);
		// Levels held in bits 3, 6 and 7 must not pass from one case to the next: the case
		// expecting $37 follows one that drives $E8.
		cpu->Reset();
		set_port(0x00, 0x00);
		for (const auto &store : c.stores) {
			step({ 0xa9, store.second, 0x85, static_cast<uint8>(store.first) }); // LDA #, STA zp
			cpu->EmulateLine(1);
		}
		EXPECT_EQ(cpu_read(0x0001), c.reads);
		// The port is read a second time with zero page addressing, which has to agree with the
		// absolute read above.
		step({ 0xa5, 0x01 }); // LDA $01
		EXPECT_EQ(state().a, c.reads);
		EXPECT_EQ(cpu_read(0xa000), expected(c.a000));
	}
}

TEST_F(MemoryMapTest, MonitorAccessesKeepTheProcessorsConfiguration)
{
	set_port(0x07, 0x00);
	// The monitor has its own configuration: 7 shows it the KERNAL while the processor, with its
	// port at 0, sees only RAM.
	cpu->ExtConfig = 7;
	EXPECT_EQ(cpu->ExtReadByte(0xe000), KERNAL_BYTE);
	cpu->ExtWriteByte(0x0001, 0x07);
	EXPECT_EQ(state().pr, 0x07);
	// The monitor's store changes the port register in the record, yet the processor must go on
	// seeing RAM here.
	EXPECT_EQ(cpu_read(0xe000), RAM_BYTE);
	cpu->ExtWriteByte(0xd020, 0x03);
	EXPECT_EQ(c64->RAM[0xd020], RAM_BYTE) << "ExtConfig 7 writes $D020 to the VIC";
}

TEST_F(MemoryMapTest, WritesUnderRomLandInRam)
{
	set_port(0x2f, 0x37);
	for (uint16 adr : { 0xa000, 0xbfff, 0xe000, 0xff00, 0xffff }) {
		SCOPED_TRACE(adr);
		cpu_write(adr, 0x5a);
		EXPECT_EQ(c64->RAM[adr], 0x5a);
		EXPECT_EQ(cpu_read(adr), adr < 0xc000 ? BASIC_BYTE : KERNAL_BYTE);
	}
}

TEST_F(MemoryMapTest, IoWritesReachTheChipOnlyWhileIoIsVisible)
{
	// Character ROM visible: the write goes to RAM, the read comes from the ROM
	set_port(0x07, 0x01);
	uint8 vic_before = c64->TheVIC->ReadRegister(0x20);
	cpu_write(0xd020, 0x05);
	EXPECT_EQ(c64->RAM[0xd020], 0x05);
	EXPECT_EQ(c64->TheVIC->ReadRegister(0x20), vic_before);
	EXPECT_EQ(cpu_read(0xd020), CHAR_BYTE);

	set_port(0x07, 0x05);
	cpu_write(0xd020, 0x0e);
	// Only the low nibble is compared because a colour register has four bits; the upper ones do
	// not hold what was written.
	EXPECT_EQ(c64->TheVIC->ReadRegister(0x20) & 0x0f, 0x0e);
	EXPECT_EQ(c64->RAM[0xd020], 0x05);
}

// A read-modify-write writes the byte it read before the result: INC $D019 with the raster
// interrupt pending reads $F1, writes $F1 (acknowledging it) and then $F2
TEST_F(MemoryMapTest, ReadModifyWriteWritesTheOldByteFirst)
{
	set_port(0x07, 0x05);
	MOS6569State vic;
	c64->TheVIC->GetState(&vic);
	vic.irq_flag = 0x81;
	vic.irq_mask = 0x01;
	c64->TheVIC->SetState(&vic);
	// The flag bit 0 is cleared by writing a 1 to it. The first write, $F1, does so; $F2 alone has
	// bit 0 clear and would leave the interrupt pending. The $70 read afterwards is just the
	// unused bits, which read as 1.
	step({ 0xee, 0x19, 0xd0 });
	EXPECT_EQ(c64->TheVIC->ReadRegister(0x19), 0x70);
}

TEST_F(MemoryMapTest, IoPagesAndTheirMirrors)
{
	set_port(0x2f, 0x37);
	// $D3E0 & $3F is $20. The other chips repeat likewise: $D7F8 & $1F is $18 for the SID, and
	// $DCF2 & $0F is 2 and $DD13 & $0F is 3 for the CIAs.
	cpu_write(0xd3e0, 0x07); // VIC register $20, repeated every 64 bytes
	EXPECT_EQ(c64->TheVIC->ReadRegister(0x20) & 0x0f, 0x07);
	EXPECT_EQ(cpu_read(0xd060), c64->TheVIC->ReadRegister(0x20));

	cpu_write(0xd7f8, 0x1f); // SID register $18
	EXPECT_EQ(c64->TheSID->regs[0x18], 0x1f);

	cpu_write(0xdcf2, 0xa5); // CIA 1 DDRA
	EXPECT_EQ(c64->TheCIA1->ReadRegister(0x02, c64->TheCPU->Clock()), 0xa5);
	EXPECT_EQ(cpu_read(0xdc02), 0xa5);
	cpu_write(0xdd13, 0x3c); // CIA 2 DDRB
	EXPECT_EQ(c64->TheCIA2->ReadRegister(0x03, c64->TheCPU->Clock()), 0x3c);
	EXPECT_EQ(cpu_read(0xdd03), 0x3c);

	for (uint16 adr : { 0xd3e0, 0xd7f8, 0xdcf2, 0xdd13 })
		EXPECT_EQ(c64->RAM[adr], RAM_BYTE) << "I/O write reached RAM at " << adr;
}

TEST_F(MemoryMapTest, ColourRamKeepsTheLowNibble)
{
	set_port(0x2f, 0x37);
	cpu_write(0xd800, 0xf7);
	cpu_write(0xdbff, 0x3c);
	EXPECT_EQ(c64->Color[0], 0x07);
	EXPECT_EQ(c64->Color[0x3ff], 0x0c);
	int seen_high = 0;
	for (int i = 0; i < 32; i++) {
		uint8 b = cpu_read(0xd800);
		EXPECT_EQ(b & 0x0f, 0x07);
		// Sets one bit for each high nibble value seen, 0 to 15. The test below clears the lowest
		// set bit, so a nonzero rest means at least two different values.
		seen_high |= 1 << (b >> 4);
	}
	EXPECT_NE(seen_high & (seen_high - 1), 0) << "the high nibble does not vary";
}

TEST_F(MemoryMapTest, OpenBusAreaReadsVaryAndDropsWrites)
{
	set_port(0x2f, 0x37);
	for (uint16 adr : { 0xde00, 0xdeff, 0xdf10, 0xdf9f }) {
		SCOPED_TRACE(adr);
		// The first value is the reference; a single differing read among the 32 that follow is
		// enough.
		uint8 first = cpu_read(adr);
		bool varied = false;
		for (int i = 0; i < 32; i++)
			varied |= cpu_read(adr) != first;
		EXPECT_TRUE(varied);
		cpu_write(adr, 0x77);
		EXPECT_EQ(c64->RAM[adr], RAM_BYTE);
	}
}

TEST_F(MemoryMapTest, IdentificationArea)
{
	set_port(0x2f, 0x37);
	std::string id;
	for (uint16 adr = 0xdfa0; adr <= 0xdffb; adr++)
		id += static_cast<char>(cpu_read(adr));
	ASSERT_EQ(id.substr(0, 6), "TEVRO\r");
	// The text ends at its first zero byte, must hold at least one character behind the carriage
	// return, and is followed by zeros up to $DFFB.
	size_t end = id.find('\0');
	ASSERT_NE(end, std::string::npos);
	EXPECT_GT(end, 6u);
	for (size_t i = 6; i < end; i++)
		EXPECT_TRUE(id[i] >= 0x20 && id[i] < 0x7f) << "unprintable byte at " << i;
	EXPECT_EQ(id.find_first_not_of('\0', end), std::string::npos);

	EXPECT_EQ(cpu_read(0xdffc), 0x20);
	EXPECT_EQ(cpu_read(0xdffd), 0x04);
	EXPECT_EQ(cpu_read(0xdffe), 0x54);
	// Each read of $DFFF flips the byte between $AA and $55. The third read gives $AA again only
	// if the write between did not flip it, and the record then holds the value last read.
	EXPECT_EQ(cpu_read(0xdfff), 0xaa);
	EXPECT_EQ(cpu_read(0xdfff), 0x55);
	cpu_write(0xdfff, 0x00); // ignored
	EXPECT_EQ(c64->RAM[0xdfff], RAM_BYTE);
	EXPECT_EQ(cpu_read(0xdfff), 0xaa);
	EXPECT_EQ(state().dfff_byte, 0xaa);
}

// NOP with an absolute operand does not read it: $DFFF does not toggle (nor would the CIA's
// interrupt control register be acknowledged)
TEST_F(MemoryMapTest, NopWithOperandDoesNotRead)
{
	set_port(0x2f, 0x37);
	step({ 0x0c, 0xff, 0xdf });
	step({ 0x1c, 0xff, 0xdf });
	step({ 0x0c, 0x0d, 0xdc });
	EXPECT_EQ(cpu_read(0xdfff), 0xaa);
}

struct ResetCase {
	uint8 signature[5];
	uint8 ram_8004_after;
};

// Only the full five-byte signature at $8004 is defused, by zeroing its first byte. One differing
// last byte, or the same letters in another order, leaves RAM as it was.
const ResetCase reset_cases[] = {
	{ .signature = { 0xc3, 0xc2, 0xcd, 0x38, 0x30 }, .ram_8004_after = 0x00 },
	{ .signature = { 0xc3, 0xc2, 0xcd, 0x38, 0x31 }, .ram_8004_after = 0xc3 },
	{ .signature = { 0x41, 0x30, 0xc3, 0xc2, 0xcd }, .ram_8004_after = 0x41 },
};

TEST_F(MemoryMapTest, ResetClearsTheCartridgeSignatureAndThePort)
{
	for (const ResetCase &c : reset_cases) {
		SCOPED_TRACE(testing::Message() << "signature byte " << int(c.signature[0]) << " " << int(c.signature[4]));
		memcpy(c64->RAM + 0x8004, c.signature, 5);
		// Registers, port and requests get distinctive values, so the checks can tell what Reset
		// clears (port, requests, NMI state) from what it keeps (A, X, Y, P and SP).
		MOS6510State s = state();
		s.a = 0x12;
		s.x = 0x34;
		s.y = 0x56;
		s.p = 0xe5;
		s.sp = 0x1a0;
		s.ddr = 0x2f;
		s.pr = 0x37;
		s.intr[INT_VICIRQ] = s.intr[INT_NMI] = 1;
		s.nmi_state = true;
		cpu->SetState(&s);

		cpu->Reset();
		s = state();
		EXPECT_EQ(c64->RAM[0x8004], c.ram_8004_after);
		EXPECT_EQ(memcmp(c64->RAM + 0x8005, c.signature + 1, 4), 0);
		EXPECT_EQ(s.ddr, 0);
		EXPECT_EQ(s.pr, 0);
		EXPECT_EQ(s.pc, RESET_VECTOR);
		EXPECT_EQ(s.intr[0] | s.intr[1] | s.intr[2] | s.intr[3], 0);
		EXPECT_FALSE(s.nmi_state);
		EXPECT_EQ(s.a, 0x12);
		EXPECT_EQ(s.x, 0x34);
		EXPECT_EQ(s.y, 0x56);
		EXPECT_EQ(s.p, 0xe5);
		EXPECT_EQ(s.sp, 0x1a0);
		// cpu_read() would not work here: pc is at the reset vector under the visible KERNAL, so
		// the LDA stored in RAM would never be fetched.
		EXPECT_EQ(cpu->REUReadByte(0xa000), BASIC_BYTE); // DDR 0: BASIC, KERNAL and I/O
		EXPECT_EQ(cpu->REUReadByte(0xdffe), 'T');
	}
}

TEST_F(MemoryMapTest, AsyncResetIsTakenAtTheNextCallWithoutCharge)
{
	cpu->AsyncReset();
	EXPECT_EQ(state().intr[INT_RESET], 1);
	// The 2 cycles returned are the NOP's alone.
	EXPECT_EQ(cpu->EmulateLine(1), 2); // the reset, then the NOP at the reset vector
	EXPECT_EQ(state().pc, RESET_VECTOR + 1);
	EXPECT_EQ(state().intr[INT_RESET], 0);
}

TEST_F(MemoryMapTest, SnapshotStateRecord)
{
	set_port(0x2f, 0xf7);
	MOS6510State s = state();
	EXPECT_EQ(s.p & 0x30, 0x20);
	// $F7 went in and $37 comes back: bits 6 and 7 of the data register are not kept in the
	// record.
	EXPECT_EQ(s.pr, 0x37);
	EXPECT_EQ(s.ddr, 0x2f);
	EXPECT_EQ(s.sp, 0x1ff);
	EXPECT_TRUE(s.instruction_complete);
	EXPECT_EQ(reinterpret_cast<uint8 *>(&s)[17], 0) << "padding byte";

	s.a = 1;
	s.x = 2;
	s.y = 3;
	s.p = 0x02;
	s.pc = 0x1234;
	s.sp = 0x0180;
	s.intr[INT_CIAIRQ] = 1;
	s.nmi_state = true;
	s.dfff_byte = 0xaa;
	s.ddr = 0x07;
	s.pr = 0x01;
	cpu->SetState(&s);
	MOS6510State t = state();
	// $02 went in; bit 5 always comes back set in the status.
	EXPECT_EQ(t.p, 0x22); // Z set, N clear
	EXPECT_EQ(t.a, 1);
	EXPECT_EQ(t.x, 2);
	EXPECT_EQ(t.y, 3);
	EXPECT_EQ(t.pc, 0x1234);
	EXPECT_EQ(t.sp, 0x180);
	EXPECT_EQ(t.intr[INT_CIAIRQ], 1);
	EXPECT_TRUE(t.nmi_state);
	EXPECT_EQ(t.dfff_byte, 0xaa);
	// DDR $07 with DR $01 is configuration 1, so the character ROM must answer at $DFFE and also
	// at $DFFF, in place of the toggling byte.
	EXPECT_EQ(cpu->REUReadByte(0xdffe), CHAR_BYTE) << "SetState did not recompute the configuration";
	EXPECT_EQ(cpu->REUReadByte(0xdfff), CHAR_BYTE);
}

struct TrapCase {
	uint8 service;
	uint16 pc_after;
	bool clears_carry;
};

// A trap is opcode $F2 in the KERNAL followed by a service number from 0 to 7. Services 0 to 3
// clear carry, the rest leave it, and only service 4 continues at $EDFB.
const TrapCase trap_cases[] = {
	{ .service = 0, .pc_after = 0xedac, .clears_carry = true },
	{ .service = 1, .pc_after = 0xedac, .clears_carry = true },
	{ .service = 2, .pc_after = 0xedac, .clears_carry = true },
	{ .service = 3, .pc_after = 0xedac, .clears_carry = true },
	{ .service = 4, .pc_after = 0xedfb, .clears_carry = false },
	{ .service = 5, .pc_after = 0xedac, .clears_carry = false },
	{ .service = 6, .pc_after = 0xedac, .clears_carry = false },
	{ .service = 7, .pc_after = 0xedac, .clears_carry = false },
};

TEST_F(MemoryMapTest, TrapsInTheKernalCallTheBusAndContinueBehindTheRoutine)
{
	for (const TrapCase &c : trap_cases) {
		SCOPED_TRACE(testing::Message() << "service " << int(c.service));
		set_port(0x2f, 0x37);
		c64->Kernal[0x0100] = 0xf2;
		c64->Kernal[0x0101] = c.service;
		// One status bit is set beforehand, so a trap that overwrote ST rather than merging into
		// it would show.
		c64->RAM[0x90] = 0x01;
		MOS6510State s = state();
		// Carry starts set, so that a service clearing it can be told from one that leaves it
		// alone.
		s.p = 0x25;
		s.a = 0x99;
		cpu->SetState(&s);

		EXPECT_EQ(run_reporting(0xe100, 1).find("Illegal"), std::string::npos);
		s = state();
		EXPECT_EQ(s.pc, c.pc_after);
		EXPECT_EQ(s.p & 0x01, c.clears_carry ? 0 : 1);
		EXPECT_EQ(c64->RAM[0x90] & 0x01, 0x01) << "ST is ORed, not replaced";
		if (c.service == 3) {
			// Service 3 also sets N and Z from the byte it returns in A: $80 would give N, $00
			// would give Z.
			EXPECT_EQ(s.p & 0x82, (s.a & 0x80) | (s.a == 0 ? 0x02 : 0));
		}
	}
}

struct IllegalCase {
	uint8 dr; // with DDR $07
	uint16 at;
	uint8 bytes[2];
	const char *message;
};

// $F2 is a trap only with a service number below 8 and in the KERNAL: number 3 at $C000 and number
// 8 at $E100 are both illegal. $02 and $D2 are illegal wherever they stand.
const IllegalCase illegal_cases[] = {
	{ .dr = 0x06, .at = 0xc000, .bytes = { 0xf2, 0x03 }, .message = "Illegal opcode f2 at c000." },
	{ .dr = 0x00, .at = 0xdffe, .bytes = { 0xf2, 0x00 }, .message = "Illegal opcode f2 at dffe." }, // the byte after it is below $E000
	{ .dr = 0x06, .at = 0xe100, .bytes = { 0xf2, 0x08 }, .message = "Illegal opcode f2 at e100." },
	{ .dr = 0x06, .at = 0x1000, .bytes = { 0x02, 0x00 }, .message = "Illegal opcode 02 at 1000." },
	{ .dr = 0x06, .at = 0x2000, .bytes = { 0xd2, 0x00 }, .message = "Illegal opcode d2 at 2000." },
};

TEST_F(MemoryMapTest, IllegalOpcodesAreReportedAndResetTheMachine)
{
	for (const IllegalCase &c : illegal_cases) {
		SCOPED_TRACE(c.message);
		set_port(0x07, c.dr);
		// Addresses from $E000 on are patched in the ROM image, as the one such case has the
		// KERNAL switched in; the others are fetched from RAM.
		uint8 *where = c.at >= 0xe000 ? c64->Kernal + (c.at & 0x1fff) : c64->RAM + c.at;
		where[0] = c.bytes[0];
		where[1] = c.bytes[1];
		// A nonzero value, so that the 0 expected at the end can only come from the reset.
		c64->TheSID->WriteRegister(0x18, 0x0f);

		std::string report = run_reporting(c.at, 8);
		EXPECT_NE(report.find(c.message), std::string::npos) << report;
		EXPECT_NE(report.find("Reset"), std::string::npos) << report;
		MOS6510State s = state();
		EXPECT_GT(s.pc, RESET_VECTOR) << "execution goes on at the reset vector in the same call";
		// Eight cycles hold at most four 2-cycle NOPs, so pc stays well within this bound.
		EXPECT_LT(s.pc, RESET_VECTOR + 8);
		EXPECT_EQ(s.intr[INT_RESET], 0);
		EXPECT_EQ(c64->RAM[0], 0);
		EXPECT_EQ(c64->TheSID->regs[0x18], 0) << "the machine's reset reached the SID";
	}
}

// A halting opcode answered by the I/O decode (here a video chip register holding $02) is
// reported like one in RAM
TEST_F(MemoryMapTest, HaltingOpcodeReadFromIOIsReported)
{
	// Configuration 5 shows I/O but no KERNAL; the reset makes the port all inputs, which brings
	// the KERNAL with its vector and NOPs back.
	set_port(0x07, 0x05);
	c64->TheVIC->WriteRegister(0x15, 0x02);
	std::string report = run_reporting(0xd015, 8);
	EXPECT_NE(report.find("Illegal opcode 02 at d015."), std::string::npos) << report;
	EXPECT_GT(state().pc, RESET_VECTOR);
}

} // namespace
