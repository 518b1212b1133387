// Interrupt boundaries: the program of tools/testprograms/irqboundary.a on the whole machine with
// the real ROMs (plainly, beside the busy drive processor, in single steps through RunUntil)
// samples after which instruction of its loops the 6510 takes a CIA 1 IRQ, a CIA 2 NMI and the
// VIC's raster IRQ whose line goes low in each cycle of the loop; the raster compare's cycle in
// its line; an NMI taking an IRQ sequence over.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "VIC.h"
#include "harness.h"
#include "host/console.h"

namespace {

const uint16 DONE = 0x033c, SAMPLES = 0x2000;
const uint8 STATUS_B_BIT = 0x10, STATUS_I_BIT = 0x04;

// A run of consecutive loop cycles: a line going low in any of them is served with this return
// address (its low byte; the loops lie in page $0C) and these bits of the pushed status
struct Served {
	uint8 returns_to;
	int cycles;
	uint8 status;
};

// One sampled run of the program: where its samples lie, how many, the loop it interrupts, the
// status bits compared, and how far the loop runs on between two samples (the source's period
// less the 7 cycles of the sequence and the handler's, modulo the loop's length)
struct SampledRun {
	const char *name;
	int area, samples;
	std::vector<Served> loop;
	uint8 status_mask;
	int step;
};

// Loop 1 (58 cycles), by TIMING.md 2.1 and 2.2: a line is served after the instruction in whose
// next-to-last cycle or earlier it went low; the taken branch within its page ($06) serves only
// a line low by its first cycle, one low in its second or third waits for the NOP after it
// ($08: 3 cycles); SEI ($09) serves the line after itself and pushes I set; from SEI to CLI
// ($0C) and to the instruction after it nothing is taken, CLI's decision still sees I set, so
// the lines low from SEI's last cycle wait for the NOP after CLI ($0D: 8 cycles); PLP setting I
// ($12) serves after itself with I pushed set; PLP clearing I ($18) defers to the NOP after it.
const std::vector<Served> LOOP_1 = {
	{ .returns_to = 0x00, .cycles = 3, .status = 0 },		 // JMP loop1
	{ .returns_to = 0x01, .cycles = 2, .status = 0 },		 // NOP
	{ .returns_to = 0x03, .cycles = 3, .status = 0 },		 // LDA zp
	{ .returns_to = 0x05, .cycles = 5, .status = 0 },		 // INC zp
	{ .returns_to = 0x06, .cycles = 2, .status = 0 },		 // CLC
	{ .returns_to = 0x08, .cycles = 2, .status = 0 },		 // BCC taken within the page
	{ .returns_to = 0x09, .cycles = 3, .status = 0 },		 // NOP
	{ .returns_to = 0x0a, .cycles = 2, .status = STATUS_I_BIT }, // SEI
	{ .returns_to = 0x0e, .cycles = 8, .status = 0 },		 // NOP, NOP, CLI, NOP
	{ .returns_to = 0x0f, .cycles = 2, .status = 0 },		 // NOP
	{ .returns_to = 0x11, .cycles = 2, .status = 0 },		 // LDA #
	{ .returns_to = 0x12, .cycles = 3, .status = 0 },		 // PHA
	{ .returns_to = 0x13, .cycles = 4, .status = STATUS_I_BIT }, // PLP setting I
	{ .returns_to = 0x1a, .cycles = 15, .status = 0 },		 // NOP, NOP, LDA #, PHA, PLP, NOP
	{ .returns_to = 0x1b, .cycles = 2, .status = 0 },		 // NOP
};

// Loop 2 (24 cycles with the handler), by TIMING.md 2.3: an NMI low by BRK's fourth cycle takes
// BRK over (the NMI handler returns behind BRK, B pushed set); one low in its cycles 5 to 7 is
// served after the first instruction of BRK's handler, whose NOP ($50) runs first
const std::vector<Served> LOOP_2 = {
	{ .returns_to = 0x40, .cycles = 3, .status = 0 },		  // JMP loop2
	{ .returns_to = 0x42, .cycles = 5, .status = STATUS_B_BIT },	  // BRK taken over
	{ .returns_to = 0x51, .cycles = 4, .status = STATUS_I_BIT },	  // BRK, then the handler's NOP
	{ .returns_to = 0x42, .cycles = 6, .status = 0 },		  // the handler's RTI
	{ .returns_to = 0x43, .cycles = 2, .status = 0 },		  // NOP
	{ .returns_to = 0x44, .cycles = 2, .status = 0 },		  // NOP
	{ .returns_to = 0x45, .cycles = 2, .status = 0 },		  // NOP
};

// The CIA timers' periods are latch + 1 (181, 166), the frame's 312 lines of 63 cycles the
// VIC's; the handlers take 57, 62 and 62 cycles
const SampledRun RUNS[] = {
	{ .name = "CIA 1 IRQ", .area = 0x000, .samples = 128, .loop = LOOP_1, .status_mask = STATUS_I_BIT | STATUS_B_BIT,
		.step = (181 - 7 - 57) % 58 },
	{ .name = "CIA 2 NMI", .area = 0x400, .samples = 64, .loop = LOOP_2, .status_mask = STATUS_I_BIT | STATUS_B_BIT,
		.step = (166 - 7 - 62) % 24 },
	{ .name = "VIC raster IRQ", .area = 0x800, .samples = 64, .loop = LOOP_1, .status_mask = STATUS_I_BIT | STATUS_B_BIT,
		.step = (312 * 63 - 7 - 62) % 58 },
};

// The first samples may come before the loop runs
const int SAMPLES_SKIPPED = 2;

struct Sample {
	uint16 returns_to;
	uint8 status;
};

std::vector<Sample> samples_of(const C64 *c64, const SampledRun &run)
{
	std::vector<Sample> got;
	const uint8 *area = c64->RAM + SAMPLES + run.area;
	for (int i = 0; i < run.samples; i++)
		got.push_back({ .returns_to = static_cast<uint16>(area[i] | (area[0x100 + i] << 8)), .status = area[0x200 + i] });
	return got;
}

// Whether some cycle of the loop for the first sample puts every sample where the loop says
// (the loop's cycles as served, cycle by cycle); otherwise the samples that the best such cycle
// does not explain
::testing::AssertionResult meets_the_loop(const std::vector<Sample> &got, const SampledRun &run)
{
	std::vector<Served> cycle;
	for (const Served &s : run.loop)
		cycle.insert(cycle.end(), s.cycles, s);
	const int length = static_cast<int>(cycle.size());
	auto fits = [&](int first, int i) {
		const Served &want = cycle[(first + i * run.step) % length];
		return got[i].returns_to == (0x0c00 | want.returns_to) && (got[i].status & run.status_mask) == want.status;
	};
	int best = 0, best_misses = run.samples;
	for (int first = 0; first < length; first++) {
		int misses = 0;
		for (int i = SAMPLES_SKIPPED; i < run.samples; i++)
			misses += !fits(first, i);
		if (misses < best_misses) {
			best = first;
			best_misses = misses;
		}
	}
	if (best_misses == 0)
		return ::testing::AssertionSuccess();
	std::ostringstream out;
	out << run.name << ": " << best_misses << " samples misfit, the loop's first sampled cycle taken as " << best << ":";
	for (int i = SAMPLES_SKIPPED; i < run.samples; i++) {
		if (fits(best, i))
			continue;
		const Served &want = cycle[(best + i * run.step) % length];
		out << std::hex << "\n  sample " << std::dec << i << " (cycle " << (best + i * run.step) % length << std::hex
		    << "): $" << got[i].returns_to << " status $" << int(got[i].status) << ", wanted $" << (0x0c00 | want.returns_to)
		    << " status bits $" << int(want.status);
	}
	return ::testing::AssertionFailure() << out.str();
}

// Runs each step of the 6510 by itself, a line at a time
struct EveryLine final : StepStop {
	bool BeforeStep(uint16) override { return false; }
	bool AfterLine() override { return true; }
};

enum class Mode { Plain, DriveBusy, Stepped };

class InterruptBoundaryTest : public ::testing::TestWithParam<Mode> {};

TEST_P(InterruptBoundaryTest, EveryLoopCycleIsServedWhereA6510ServesIt)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	ThePrefs.Emul1541Proc = GetParam() == Mode::DriveBusy;
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	ASSERT_TRUE(machine.WaitForText("READY.", 300)) << machine.ScreenText();

	ASSERT_TRUE(load_test_program(machine.c64, "irqboundary")) << "tests/irqboundary.prg";
	if (GetParam() == Mode::DriveBusy) {
		// The drive processor counts in a loop of its own (INC $0600, JMP $0500) all along
		const uint8 drive_loop[] = { 0xee, 0x00, 0x06, 0x4c, 0x00, 0x05 };
		memcpy(machine.c64->RAM1541 + 0x0500, drive_loop, sizeof(drive_loop));
		MOS6502State drive;
		machine.c64->TheCPU1541->GetState(&drive);
		drive.pc = 0x0500;
		drive.p = 0x24;
		drive.idle = false;
		memset(drive.intr, 0, sizeof(drive.intr));
		machine.c64->TheCPU1541->SetState(&drive);
	}
	machine.Type("RUN\r");
	EveryLine each_line;
	for (int line = 0; line < 400 * 312 && machine.c64->RAM[DONE] != 0xa5; line++) {
		if (GetParam() == Mode::Stepped)
			machine.c64->RunUntil(each_line);
		else
			machine.c64->emulate_line();
	}
	ASSERT_EQ(machine.c64->RAM[DONE], 0xa5) << "the program did not finish\n" << machine.ScreenText();
	if (GetParam() == Mode::DriveBusy) {
		MOS6502State drive;
		machine.c64->TheCPU1541->GetState(&drive);
		EXPECT_FALSE(drive.idle);
		EXPECT_EQ(drive.pc & 0xfff0, 0x0500);
	}

	for (const SampledRun &run : RUNS)
		EXPECT_TRUE(meets_the_loop(samples_of(machine.c64, run), run));
}

std::string mode_name(const ::testing::TestParamInfo<Mode> &info)
{
	const char *const names[] = { "Plain", "DriveBusy", "Stepped" };
	return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptBoundaryTest, ::testing::Values(Mode::Plain, Mode::DriveBusy, Mode::Stepped),
	mode_name);

// The raster compare's line goes low in the first cycle of its line, of line 0 in the second
// (TIMING.md 5.3), and the instruction in whose next-to-last cycle or earlier that lies is the
// last before the IRQ (2.1). The 6510 runs NOPs from RAM; after the line before, the NOP at pc
// starts in the processor's clock.
TEST(RasterInterrupt, GoesLowInTheFirstCycleOfItsLine)
{
	for (int line : { 0x80, 0x81, 0x00 }) {
		SCOPED_TRACE(testing::Message() << "line " << line);
		ResetConsole();
		ThePrefs = Prefs();
		C64 *c64 = new C64;
		c64->power_on();
		memset(c64->RAM + 0x1000, 0xea, 0x2000);
		const uint8 handler[] = { 0x4c, 0x00, 0x30 }; // JMP $3000
		memcpy(c64->RAM + 0x3000, handler, sizeof(handler));
		c64->RAM[0xfffe] = 0x00;
		c64->RAM[0xffff] = 0x30;
		// The run up to the line waits in the handler's loop with I set
		MOS6510State cpu;
		c64->TheCPU->GetState(&cpu);
		cpu.ddr = 0x07;
		cpu.pr = 0x00;
		cpu.pc = 0x3000;
		cpu.p = 0x24;
		cpu.sp = 0x1ff;
		c64->TheCPU->SetState(&cpu);
		c64->TheVIC->WriteRegister(0x12, line);
		c64->TheVIC->WriteRegister(0x11, 0x0b); // bit 8 of the compare clear, no bad lines

		// Up to the line before, the interrupt enabled in the one before that
		const int previous = (line + 311) % 312;
		while (*c64->TheVIC->RasterLine() != (previous + 311) % 312)
			c64->emulate_line();
		c64->TheVIC->WriteRegister(0x19, 0xff);
		c64->TheVIC->WriteRegister(0x1a, 0x01);
		c64->TheCPU->GetState(&cpu);
		cpu.pc = 0x1000;
		cpu.p = 0x20;
		c64->TheCPU->SetState(&cpu);
		c64->emulate_line();

		c64->TheCPU->GetState(&cpu);
		const uint16 pc = cpu.pc;
		const uint32 starts = c64->TheCPU->Clock();
		const uint32 low = c64->LineStart() + ThePrefs.CIACycles + (line == 0 ? 1 : 0);
		// The first NOP from pc whose first cycle (its next-to-last) is the low cycle or later
		const uint16 served_after = pc + (low > starts ? (low - starts + 1) / 2 : 0);
		c64->emulate_line();
		c64->TheCPU->GetState(&cpu);
		EXPECT_EQ(cpu.pc & 0xfff0, 0x3000);
		EXPECT_EQ(c64->RAM[0x1fe] | (c64->RAM[0x1ff] << 8), served_after + 1) << "the NOP at pc starts in cycle "
										  << starts << ", the line goes low in " << low;
		delete c64;
	}
}

// An NMI whose line goes low by the fourth cycle of an IRQ sequence takes it over: the sequence
// fetches the NMI vector and pushes the status with B clear; one low from the fifth cycle on
// leaves the IRQ's vector (TIMING.md 2.3). A bare 6510 (RAM everywhere) takes a pending IRQ at
// the start of its call, k cycles before CIA 2's NMI line goes low.
TEST(NmiTakesOver, AnIrqSequenceUpToItsFourthCycle)
{
	for (int k = 0; k <= 6; k++) {
		SCOPED_TRACE(testing::Message() << "NMI low in cycle " << k + 1 << " of the sequence");
		static uint8 ram[0x10000], basic[0x2000], kernal[0x2000], chr[0x1000], color[0x400];
		memset(ram, 0xea, sizeof(ram));
		const uint8 vectors[] = { 0x00, 0x40, 0x00, 0x00, 0x00, 0x30 }; // NMI $4000, IRQ $3000
		memcpy(ram + 0xfffa, vectors, sizeof(vectors));
		MOS6510 cpu(nullptr, ram, basic, kernal, chr, color);
		MOS6526_2 cia2(&cpu, nullptr, nullptr);
		cpu.TheCIA2 = &cia2;
		MOS6510State s;
		cpu.GetState(&s);
		s.ddr = 0x07;
		s.pr = 0x00;
		s.pc = 0x1000;
		s.p = 0x20;
		s.sp = 0x1ff;
		cpu.SetState(&s);

		// Timer A, one-shot, its underflow enabled: the line goes low at a cycle of the line
		cia2.WriteRegister(0x04, 10, 0);
		cia2.WriteRegister(0x05, 0, 0);
		cia2.WriteRegister(0x0d, 0x81, 0);
		cia2.WriteRegister(0x0e, 0x19, 0);
		cia2.EmulateLine(63);
		ASSERT_TRUE(cia2.HasIRQDue());
		cpu.SetClock(cia2.IRQDue() - k);
		cpu.TriggerVICIRQ();

		EXPECT_EQ(cpu.EmulateLine(1), 7);
		cpu.GetState(&s);
		EXPECT_EQ(s.pc, k <= 3 ? 0x4000 : 0x3000);
		EXPECT_EQ(ram[0x1fd] & 0x10, 0) << "B pushed clear";
		EXPECT_EQ(ram[0x1fe] | (ram[0x1ff] << 8), 0x1000);
	}
}

} // namespace
