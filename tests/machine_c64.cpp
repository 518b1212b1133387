// The machine object: memory after construction, the keyboard feed, the end of a frame and the ROM patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "harness.h"
#include "host/console.h"

namespace {

class MachineTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ResetConsole();
		c64 = new C64;
		for (int i = 0; i < KERNAL_ROM_SIZE; i++)
			c64->Kernal[i] = static_cast<uint8>(i * 7);
		memset(c64->ROM1541, 0x11, DRIVE_ROM_SIZE);
		memset(kbd_feedbuf, 0, sizeof(kbd_feedbuf));
		kbd_feedbuf_pos = 0;
	}
	void TearDown() override
	{
		delete c64;
		c64 = nullptr;
	}

	C64 *c64 = nullptr;
};

TEST_F(MachineTest, MemoryAfterConstruction)
{
	// Runs of four from offset 2, inverted in the odd 16 KB blocks
	struct Cell {
		uint16 adr;
		uint8 value;
	} cells[] = {
		{ .adr = 0x0000, .value = 0x00 }, { .adr = 0x0001, .value = 0x00 }, { .adr = 0x0002, .value = 0xff },
		{ .adr = 0x0005, .value = 0xff }, { .adr = 0x0006, .value = 0x00 }, { .adr = 0x0809, .value = 0x00 },
		{ .adr = 0x080a, .value = 0xff }, { .adr = 0x3fff, .value = 0x00 }, { .adr = 0x4000, .value = 0xff },
		{ .adr = 0x4002, .value = 0x00 }, { .adr = 0x8002, .value = 0xff }, { .adr = 0xc000, .value = 0xff },
		{ .adr = 0xfffd, .value = 0x00 }, { .adr = 0xffff, .value = 0xff },
	};
	for (const Cell &c : cells)
		EXPECT_EQ(c64->RAM[c.adr], c.value) << "at $" << std::hex << c.adr;
	// Every page holds both values within its first 8 bytes, and half its bits are set
	for (int page = 0; page < C64_RAM_SIZE; page += 0x100) {
		const uint8 *p = c64->RAM + page;
		ASSERT_NE(std::count(p, p + 8, 0x00), 0) << "page $" << std::hex << page;
		ASSERT_EQ(std::count(p, p + 0x100, 0xff), 0x80) << "page $" << std::hex << page;
	}
	for (int i = 0; i < COLOR_RAM_SIZE; i++)
		ASSERT_EQ(c64->Color[i] & 0xf0, 0);
	for (int i = 0; i < DRIVE_RAM_SIZE; i++)
		ASSERT_EQ(c64->RAM1541[i], 0);
	EXPECT_EQ(c64->joykey, 0xff);
	EXPECT_FALSE(c64->have_a_break);
	EXPECT_FALSE(c64->quit_thyself);
}

TEST_F(MachineTest, FeedTypesOneCharacterPerFrameIntoAnEmptyBuffer)
{
	strcpy(kbd_feedbuf, "AB");
	c64->RAM[0xc6] = 0;

	c64->VBlank(false);
	EXPECT_EQ(c64->RAM[0x277], 'A');
	EXPECT_EQ(c64->RAM[0xc6], 1);
	EXPECT_EQ(kbd_feedbuf_pos, 1);

	// The KERNAL has not taken the character yet: the feed waits
	c64->VBlank(true);
	EXPECT_EQ(kbd_feedbuf_pos, 1);
	EXPECT_EQ(c64->RAM[0x277], 'A');

	c64->RAM[0xc6] = 0;
	c64->VBlank(true);
	EXPECT_EQ(c64->RAM[0x277], 'B');
	EXPECT_EQ(kbd_feedbuf_pos, 2);

	// A zero byte ends the feed
	c64->RAM[0xc6] = 0;
	c64->VBlank(false);
	EXPECT_EQ(kbd_feedbuf_pos, 2);
	EXPECT_EQ(c64->RAM[0xc6], 0);
}

TEST_F(MachineTest, UndrawnFrameSetsJoysticksButCountsNothing)
{
	c64->TheCIA1->Joystick1 = 0x00;
	c64->TheCIA1->Joystick2 = 0x00;
	total_frames = 7;
	c64->VBlank(false);
	EXPECT_EQ(c64->TheCIA1->Joystick1, 0xff);
	EXPECT_EQ(c64->TheCIA1->Joystick2, 0xff);
	EXPECT_EQ(total_frames, 7);
}

// The frame counter's second and the speed limiter's frame are measured on these two clocks
TEST_F(MachineTest, TickCountsAreMillisecondsAndMicroseconds)
{
	StartTimers();   // the machine's constructor started them at the console's start
	for (uint32 seconds : {1u, 10u, 600u}) {
		SCOPED_TRACE(seconds);
		uint32 ticks = GetTicks(), microseconds = GetMicroseconds();
		host::TheConsole.Advance(seconds * 1000000000ull);
		EXPECT_NEAR(static_cast<double>(GetTicks() - ticks), seconds * 1000.0, 1);
		EXPECT_NEAR(static_cast<double>(GetMicroseconds() - microseconds), seconds * 1e6, 32);
	}
}

TEST_F(MachineTest, PatchKernalAppliesAndRestores)
{
	c64->orig_kernal_1d84 = c64->Kernal[0x1d84];
	c64->orig_kernal_1d85 = c64->Kernal[0x1d85];
	const uint8 orig84 = c64->Kernal[0x1d84], orig85 = c64->Kernal[0x1d85];

	struct Trap {
		uint16 offset;
		uint8 number;
	} const traps[] = {
		{ .offset = 0x0d40, .number = 0 },
		{ .offset = 0x0d23, .number = 1 },
		{ .offset = 0x0d36, .number = 2 },
		{ .offset = 0x0e13, .number = 3 },
		{ .offset = 0x0def, .number = 4 },
		{ .offset = 0x0dbe, .number = 5 },
		{ .offset = 0x0dcc, .number = 6 },
		{ .offset = 0x0e03, .number = 7 },
	};

	c64->PatchKernal(true);
	EXPECT_EQ(c64->Kernal[0x1d84], 0xa0);
	EXPECT_EQ(c64->Kernal[0x1d85], 0x00);
	for (const Trap &t : traps) {
		EXPECT_EQ(c64->Kernal[t.offset], 0xf2) << t.offset;
		EXPECT_EQ(c64->Kernal[t.offset + 1], t.number) << t.offset;
	}

	// The serial bus traps stay (with the drive processor on they run the KERNAL's routines)
	c64->PatchKernal(false);
	EXPECT_EQ(c64->Kernal[0x1d84], orig84);
	EXPECT_EQ(c64->Kernal[0x1d85], orig85);
	for (const Trap &t : traps) {
		EXPECT_EQ(c64->Kernal[t.offset], 0xf2) << t.offset;
		EXPECT_EQ(c64->Kernal[t.offset + 1], t.number) << t.offset;
	}

	// The drive ROM is patched on every call, whatever the arguments
	const struct {
		uint16 offset;
		uint8 value;
	} drive[] = {
		{ .offset = 0x2ae4, .value = 0xea },
		{ .offset = 0x2ae5, .value = 0xea },
		{ .offset = 0x2ae8, .value = 0xea },
		{ .offset = 0x2ae9, .value = 0xea },
		{ .offset = 0x2c9b, .value = 0xf2 },
		{ .offset = 0x2c9c, .value = 0x00 },
		{ .offset = 0x3594, .value = 0x20 },
		{ .offset = 0x3595, .value = 0xf2 },
		{ .offset = 0x3596, .value = 0xf5 },
		{ .offset = 0x3597, .value = 0xf2 },
		{ .offset = 0x3598, .value = 0x01 },
		{ .offset = 0x3b0c, .value = 0xf2 },
		{ .offset = 0x3b0d, .value = 0x02 },
	};
	for (const auto &d : drive)
		EXPECT_EQ(c64->ROM1541[d.offset], d.value) << d.offset;
	EXPECT_EQ(c64->ROM1541[0x2ae6], 0x11);
}

TEST_F(MachineTest, ResetLeavesMemoryAlone)
{
	c64->RAM[0x1234] = 0x42;
	c64->Color[5] = 0x0a;
	c64->Reset();
	EXPECT_EQ(c64->RAM[0x1234], 0x42);
	EXPECT_EQ(c64->Color[5], 0x0a);
}

// The CIAs take the interrupt-control setting from the records the machine is handed: with it
// an ICR write drops the sources latched before
TEST_F(MachineTest, NewPrefsReachesTheCIAs)
{
	const struct {
		bool hack;
		uint8 icr_after;
	} cases[] = { { .hack = false, .icr_after = 0x81 }, { .hack = true, .icr_after = 0x00 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.hack);
		Prefs prefs = ThePrefs;
		prefs.CIAIRQHack = c.hack;
		c64->NewPrefs(&prefs);
		ThePrefs = prefs;
		auto check = [&](auto *cia) {
			cia->Reset();
			uint32 at = c64->TheCPU->Clock();
			cia->WriteRegister(0x04, 10, at);
			cia->WriteRegister(0x05, 0, at);
			cia->WriteRegister(0x0e, 0x11, at);
			// A line later the timer has underflowed
			at += 63;
			cia->WriteRegister(0x0d, 0x81, at);
			// Bit 7 follows the mask two cycles later
			EXPECT_EQ(cia->ReadRegister(0x0d, at + 2), c.icr_after);
		};
		check(c64->TheCIA1);
		check(c64->TheCIA2);
	}
}

// Both processors run NOPs from RAM, so each instruction advances the program counter by one
class InterleaveTest : public MachineTest {
protected:
	void SetUp() override
	{
		MachineTest::SetUp();
		memset(c64->RAM + 0x1000, 0xea, 0x1000);
		memset(c64->RAM1541 + 0x0100, 0xea, 0x0600);
		memset(c64->ROM1541, 0xea, DRIVE_ROM_SIZE);
		c64->power_on();

		MOS6510State cpu;
		c64->TheCPU->GetState(&cpu);
		cpu.pc = 0x1000;
		cpu.p = 0x24;
		c64->TheCPU->SetState(&cpu);

		MOS6502State drive;
		c64->TheCPU1541->GetState(&drive);
		drive.pc = 0x0100;
		drive.p = 0x24;
		drive.idle = false;
		memset(drive.intr, 0, sizeof(drive.intr));
		c64->TheCPU1541->SetState(&drive);
	}

	uint16 cpu_pc()
	{
		MOS6510State s;
		c64->TheCPU->GetState(&s);
		return s.pc;
	}
	MOS6502State drive_state()
	{
		MOS6502State s;
		c64->TheCPU1541->GetState(&s);
		return s;
	}
	// How run_programs runs the lines
	enum class Stepping { Lockstep, Strict, StoppedMidLine };
	std::vector<uint8> run_programs(const std::vector<uint8> &cpu_program,
		const std::vector<uint8> &drive_program, int lines, Stepping stepping);
};

TEST_F(InterleaveTest, InstructionsPerLine)
{
	// 6510 cycles, drive budget, processor-level drive on, NOPs run by each in one line: the
	// 6510 starts an instruction in each of its cycles that is free (the last NOP of an odd line
	// runs into the next line, whose budget gives that cycle up)
	struct Case {
		int cycles, floppy_cycles;
		bool emul_1541;
		int cpu_nops, drive_nops;
	} const cases[] = {
		{ .cycles = 63, .floppy_cycles = 64, .emul_1541 = false, .cpu_nops = 32, .drive_nops = 0 },
		{ .cycles = 63, .floppy_cycles = 64, .emul_1541 = true, .cpu_nops = 32, .drive_nops = 33 },
		{ .cycles = 63, .floppy_cycles = 63, .emul_1541 = true, .cpu_nops = 32, .drive_nops = 32 },
		{ .cycles = 10, .floppy_cycles = 64, .emul_1541 = true, .cpu_nops = 5, .drive_nops = 33 },
		{ .cycles = 64, .floppy_cycles = 10, .emul_1541 = true, .cpu_nops = 32, .drive_nops = 6 },
	};
	for (const Case &c : cases) {
		TearDown();
		SetUp();
		ThePrefs.NormalCycles = c.cycles;
		ThePrefs.FloppyCycles = c.floppy_cycles;
		ThePrefs.Emul1541Proc = c.emul_1541;
		c64->TheVIC->NewPrefs(&ThePrefs);
		uint16 via2_t1 = drive_state().via2_t1c;
		c64->emulate_line();
		EXPECT_EQ(cpu_pc(), 0x1000 + c.cpu_nops) << c.cycles << "/" << c.floppy_cycles;
		EXPECT_EQ(drive_state().pc, 0x0100 + c.drive_nops) << c.cycles << "/" << c.floppy_cycles;
		// The drive's timers count only while it is emulated
		EXPECT_EQ(drive_state().via2_t1c, static_cast<uint16>(c.emul_1541 ? via2_t1 - c.floppy_cycles : via2_t1));
	}
}

// A timer A underflow of CIA 1 in cycle U of the line (latch L, START and force load written in
// the line's first cycle: the load reaches the counter two cycles on and the count starts a
// cycle after it, U = L + 4 counting the line's cycles from 1) pulls IRQ low in U + 1; the 6510
// takes it after the NOP in whose first cycle (its next-to-last) or earlier that falls, so the
// stacked return address tells how many NOPs of the line ran (NOP k takes cycles 2k - 1 and
// 2k). Memory is RAM throughout; the handler at $3000 loops.
TEST_F(InterleaveTest, TimerInterruptTakenAtItsInstructionBoundary)
{
	struct Case {
		uint8 latch;
		uint16 returns_to;
	} const cases[] = {
		{ .latch = 0, .returns_to = 0x1003 },   // low in cycle 5, the 3rd NOP's first: after it
		{ .latch = 20, .returns_to = 0x100d },  // cycle 25, the 13th's first: after it
		{ .latch = 21, .returns_to = 0x100e },  // cycle 26, the 13th's last: after the 14th
		{ .latch = 22, .returns_to = 0x100e },  // cycle 27, the 14th's first: after it
		{ .latch = 58, .returns_to = 0x1020 },  // cycle 63, the 32nd's first: after it
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "latch " << int(c.latch));
		TearDown();
		SetUp();
		const uint8 handler[] = { 0x4c, 0x00, 0x30 };
		memcpy(c64->RAM + 0x3000, handler, sizeof(handler));
		c64->RAM[0xfffe] = 0x00;
		c64->RAM[0xffff] = 0x30;
		MOS6510State cpu;
		c64->TheCPU->GetState(&cpu);
		cpu.ddr = 0x07;
		cpu.pr = 0x00;
		cpu.p = 0x20;
		cpu.sp = 0x1ff;
		c64->TheCPU->SetState(&cpu);
		c64->TheCIA1->WriteRegister(0x04, c.latch, c64->TheCPU->Clock());
		c64->TheCIA1->WriteRegister(0x05, 0, c64->TheCPU->Clock());
		c64->TheCIA1->WriteRegister(0x0d, 0x81, c64->TheCPU->Clock());
		c64->TheCIA1->WriteRegister(0x0e, 0x19, c64->TheCPU->Clock());
		c64->emulate_line();
		c64->emulate_line();
		EXPECT_EQ(cpu_pc() & 0xfff0, 0x3000);
		EXPECT_EQ(c64->RAM[0x1fe] | (c64->RAM[0x1ff] << 8), c.returns_to);
	}
}

// Stops the machine before the fifth step of the 6510 in a line, or at the end of the line
struct MidLineStop : StepStop {
	int steps = 0;
	bool line_ended = false;
	bool BeforeStep(uint16) override { return ++steps == 5; }
	bool AfterLine() override { return line_ended = true; }
};

// Runs the C64's program from $1000 and the drive's from $0400 for a number of lines: through
// the machine's lockstep, in strict alternation by instruction (the processor with more budget
// left runs the next instruction, the drive on a tie), or with each line stopped by RunUntil
// before the 6510's fifth step and finished by the machine's line step. Gives the C64's RAM
// from $2000 and the drive's from $0500 (256 bytes each, the programs' samples) and the two
// program counters' low bytes.
std::vector<uint8> InterleaveTest::run_programs(const std::vector<uint8> &cpu_program,
	const std::vector<uint8> &drive_program, int lines, Stepping stepping)
{
	TearDown();
	SetUp();
	ThePrefs.Emul1541Proc = true;
	memcpy(c64->RAM + 0x1000, cpu_program.data(), cpu_program.size());
	memcpy(c64->RAM1541 + 0x0400, drive_program.data(), drive_program.size());
	MOS6502State drive = drive_state();
	drive.pc = 0x0400;
	// The ATN interrupt enabled, as the DOS leaves it after its start-up
	drive.via1_ier = VIA_IRQ_CA1;
	c64->TheCPU1541->SetState(&drive);
	int cpu_left = -1;
	for (int line = 0; line < lines; line++) {
		if (stepping == Stepping::Lockstep) {
			c64->emulate_line();
			continue;
		}
		if (stepping == Stepping::StoppedMidLine) {
			MidLineStop stop;
			EXPECT_TRUE(c64->RunUntil(stop));
			if (!stop.line_ended)
				c64->emulate_line();
			continue;
		}
		// The 6510's line budget gives up the cycles its last instruction ran into this line
		int cycles = c64->TheVIC->EmulateLine() + cpu_left;
		c64->TheSID->EmulateLine();
		c64->TheCIA1->EmulateLine(ThePrefs.CIACycles);
		c64->TheCIA2->EmulateLine(ThePrefs.CIACycles);
		int cycles_1541 = ThePrefs.FloppyCycles;
		c64->TheCPU1541->CountVIATimers(cycles_1541);
		while (cycles >= 0 || cycles_1541 >= 0) {
			if (cycles > cycles_1541)
				cycles -= c64->TheCPU->EmulateLine(1);
			else
				cycles_1541 -= c64->TheCPU1541->EmulateLine(1);
		}
		cpu_left = cycles;
	}
	std::vector<uint8> samples(0x202);
	memcpy(samples.data(), c64->RAM + 0x2000, 0x100);
	memcpy(samples.data() + 0x100, c64->RAM1541 + 0x0500, 0x100);
	samples[0x200] = cpu_pc() & 0xff;
	samples[0x201] = drive_state().pc & 0xff;
	return samples;
}

// Both processors sample the serial lines into a buffer and drive their outputs from the loop
// count, the drive two cycles slower per round, so the samples show the exact order of their
// accesses.
TEST_F(InterleaveTest, SerialLinesSeenAsInStrictAlternation)
{
	const std::vector<uint8> cpu_program = {
		0xa9, 0x3f, 0x8d, 0x02, 0xdd,  // DDRA: ATN, CLK and DATA outputs
		0xa0, 0x00,                    // Y = 0
		0xad, 0x00, 0xdd,              // loop: LDA $DD00
		0x99, 0x00, 0x20,              // STA $2000,Y
		0x98, 0x29, 0x18,              // TYA, AND #$18 (ATN and CLK out)
		0x8d, 0x00, 0xdd,              // STA $DD00
		0xc8, 0xd0, 0xf1,              // INY, BNE loop
		0xf0, 0xfe,                    // stay
	};
	const std::vector<uint8> drive_program = {
		0xa9, 0x1a, 0x8d, 0x02, 0x18,  // DDRB: DATA, CLK and ATN acknowledge outputs
		0xa2, 0x00,                    // X = 0
		0xad, 0x00, 0x18,              // loop: LDA $1800
		0x9d, 0x00, 0x05,              // STA $0500,X
		0x8a, 0xea, 0x29, 0x1a,        // TXA, NOP, AND #$1A
		0x8d, 0x00, 0x18,              // STA $1800
		0xe8, 0xd0, 0xf0,              // INX, BNE loop
		0xf0, 0xfe,                    // stay
	};
	std::vector<uint8> strict = run_programs(cpu_program, drive_program, 120, Stepping::Strict);
	// The loops have ended and the samples vary
	EXPECT_EQ(strict[512], 0x16);
	EXPECT_EQ(strict[513], 0x17);
	EXPECT_NE(std::count(strict.begin(), strict.begin() + 256, strict[0]), 256);
	EXPECT_NE(std::count(strict.begin() + 256, strict.begin() + 512, strict[256]), 256);
	EXPECT_EQ(run_programs(cpu_program, drive_program, 120, Stepping::Lockstep), strict);
	EXPECT_EQ(run_programs(cpu_program, drive_program, 120, Stepping::StoppedMidLine), strict);
}

// The C64 pulls ATN every other round, which sets the drive's ATN flag at that cycle; the drive
// samples and clears the flag through the zero page, its RAM's second image and a pointer, with
// nothing on its serial port in between, so that it would run ahead of the C64 past the flag.
TEST_F(InterleaveTest, AtnFlagSeenAsInStrictAlternation)
{
	const std::vector<uint8> cpu_program = {
		0xa9, 0x3f, 0x8d, 0x02, 0xdd,  // DDRA: ATN, CLK and DATA outputs
		0xa0, 0x00,                    // Y = 0
		0x98, 0x0a, 0x0a, 0x0a,        // loop: TYA, ASL, ASL, ASL
		0x29, 0x08, 0x8d, 0x00, 0xdd,  // AND #$08, STA $DD00 (ATN from bit 0 of Y)
		0xea, 0xea, 0xea,              // NOP, NOP, NOP
		0xc8, 0xd0, 0xf1,              // INY, BNE loop
		0xf0, 0xfe,                    // stay
	};
	const std::vector<uint8> drive_program = {
		0xa9, 0x7c, 0x85, 0xf0,        // pointer at $F0 to the flag's second image
		0xa9, 0x08, 0x85, 0xf1,
		0xa2, 0x00, 0xa0, 0x00,        // X = Y = 0
		0xa5, 0x7c,                    // loop: LDA $7C
		0x0d, 0x7c, 0x08,              // ORA $087C
		0x0a, 0x11, 0xf0,              // ASL, ORA ($F0),Y
		0x9d, 0x00, 0x05,              // STA $0500,X
		0x84, 0x7c,                    // STY $7C (clear)
		0xe8, 0xd0, 0xf0,              // INX, BNE loop
		0xf0, 0xfe,                    // stay
	};
	std::vector<uint8> strict = run_programs(cpu_program, drive_program, 120, Stepping::Strict);
	EXPECT_EQ(strict[512], 0x16);
	EXPECT_EQ(strict[513], 0x1c);
	EXPECT_NE(std::count(strict.begin() + 256, strict.begin() + 512, strict[256]), 256);
	EXPECT_EQ(run_programs(cpu_program, drive_program, 120, Stepping::Lockstep), strict);
	EXPECT_EQ(run_programs(cpu_program, drive_program, 120, Stepping::StoppedMidLine), strict);
}

TEST_F(InterleaveTest, JobInterruptWakesAnIdleDriveInTheSameLine)
{
	ThePrefs.Emul1541Proc = true;
	MOS6502State drive = drive_state();
	drive.idle = true;
	drive.p = 0x20;
	drive.via2_t1c = 10;
	drive.via2_ier = 0x40;
	c64->TheCPU1541->SetState(&drive);

	c64->emulate_line();
	MOS6502State after = drive_state();
	EXPECT_FALSE(after.idle);
	EXPECT_NE(after.pc, 0x0100);
	EXPECT_EQ(cpu_pc(), 0x1000 + 32);
}

TEST_F(InterleaveTest, SwitchingTheDriveProcessorOnResetsIt)
{
	Prefs on = ThePrefs;
	on.Emul1541Proc = true;
	c64->NewPrefs(&on);
	EXPECT_EQ(drive_state().intr[INT_RESET1541], 1);
	ThePrefs = on;

	MOS6502State drive = drive_state();
	memset(drive.intr, 0, sizeof(drive.intr));
	c64->TheCPU1541->SetState(&drive);
	Prefs off = ThePrefs;
	off.Emul1541Proc = false;
	c64->NewPrefs(&off);
	EXPECT_EQ(drive_state().intr[INT_RESET1541], 0);
	ThePrefs = off;
}

} // namespace
