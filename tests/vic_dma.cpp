// The 6510's cycles that the VIC's bad lines and sprite fetches and the expansion unit's transfers
// take, on the whole machine: the program tools/testprograms/dmatest.a runs sleds of one
// instruction across each DMA, and the test times every instruction of them by the machine's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C64.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "harness.h"

namespace {

const uint16 DONE = 0x033c, IRQ_RETURN = 0x0340;

// An instruction of the program's sleds: its address, and the machine cycle it started in and
// the first cycle of its raster line
struct Step {
	uint16 pc;
	uint32 clock, line_start;
};

// Records every step at $1000-$17FF until the program is done
class Recorder : public StepStop {
public:
	explicit Recorder(C64 *c64) : c64(c64) {}
	bool BeforeStep(uint16 pc) override
	{
		if (pc >= 0x1000 && pc < 0x1800)
			steps.push_back({ .pc = pc, .clock = c64->TheCPU->Clock(), .line_start = c64->LineStart() });
		return c64->RAM[DONE] == 0xa5;
	}
	bool AfterLine() override { return ++lines > 20 * TOTAL_RASTERS; }

	std::vector<Step> steps;

private:
	C64 *c64;
	int lines = 0;
};

// An instruction of a sled that took longer than its count: the cycles more, and the raster
// cycle (1-63) it started in
struct Held {
	int extra, start_cycle;
};

class DMATiming : public ::testing::Test {
protected:
	void SetUp() override
	{
		ThePrefs = Prefs();
		ThePrefs.LimitSpeed = false;
		ThePrefs.REUSize = REU_512K;
		machine = new RunningC64;
		ASSERT_TRUE(machine->roms_loaded());
		ASSERT_TRUE(machine->WaitForText("READY.", 300));
		ASSERT_TRUE(load_test_program(machine->c64, "dmatest")) << "tests/dmatest.prg";
		// Started as SYS 2061 would, from READY
		MOS6510State cpu;
		machine->c64->TheCPU->GetState(&cpu);
		cpu.pc = 2061;
		machine->c64->TheCPU->SetState(&cpu);
		Recorder recorder(machine->c64);
		machine->c64->RunUntil(recorder);
		ASSERT_EQ(machine->c64->RAM[DONE], 0xa5) << "the program did not finish";
		steps = recorder.steps;
	}
	void TearDown() override { delete machine; }

	// The held instructions of each pass through the sled at `sled` (its instructions of
	// `cycles` each, up to its RTS at `end`)
	std::vector<std::vector<Held>> held_in(uint16 sled, uint16 end, int cycles) const
	{
		std::vector<std::vector<Held>> passes;
		for (size_t i = 0; i + 1 < steps.size(); i++) {
			const Step &s = steps[i];
			if (s.pc < sled || s.pc >= end)
				continue;
			if (s.pc == sled)
				passes.emplace_back();
			int extra = static_cast<int>(steps[i + 1].clock - s.clock) - cycles;
			if (extra && !passes.empty())
				passes.back().push_back({ .extra = extra, .start_cycle = static_cast<int>(s.clock - s.line_start) + 1 });
		}
		return passes;
	}

	// The cycles the instruction at pc took, each time it ran: to the next step at another address
	// (a hold to a line's end makes a step of its own)
	std::vector<int> cycles_at(uint16 pc) const
	{
		std::vector<int> taken;
		for (size_t i = 0; i < steps.size(); i++) {
			if (steps[i].pc != pc || (i && steps[i - 1].pc == pc))
				continue;
			size_t next = i;
			while (next < steps.size() && steps[next].pc == pc)
				next++;
			if (next < steps.size())
				taken.push_back(static_cast<int>(steps[next].clock - steps[i].clock));
		}
		return taken;
	}

	RunningC64 *machine = nullptr;
	std::vector<Step> steps;
};

// A bad line holds BA low in cycles 12-54 and fetches in 15-54 (TIMING.md 5.1): the 6510 loses
// 40 + 0..3 cycles, 43 when its access in cycle 12 is a read; it may finish up to three writes
// first (a read-modify-write's two, here)
TEST_F(DMATiming, BadLinesHoldTheProcessorAtItsFirstReadFromCycle12)
{
	std::vector<std::vector<Held>> nops = held_in(0x1000, 0x1040, 2);
	ASSERT_EQ(nops.size(), 1u);
	ASSERT_EQ(nops[0].size(), 1u);
	EXPECT_EQ(nops[0][0].extra, 43);
	EXPECT_TRUE(nops[0][0].start_cycle == 11 || nops[0][0].start_cycle == 12) << nops[0][0].start_cycle;

	std::vector<std::vector<Held>> incs = held_in(0x1100, 0x1100 + 30 * 3, 6);
	ASSERT_EQ(incs.size(), 6u);
	int writes_went_on = 0;
	for (const std::vector<Held> &pass : incs) {
		ASSERT_EQ(pass.size(), 1u);
		// Held at its opcode fetch in cycle c > 12: the INC before it wrote in cycles 12 to c - 1
		int writes = pass[0].start_cycle > 12 ? pass[0].start_cycle - 12 : 0;
		EXPECT_LE(writes, 2);
		EXPECT_EQ(pass[0].extra, 43 - writes) << "held from cycle " << pass[0].start_cycle;
		writes_went_on += writes > 0;
	}
	EXPECT_GT(writes_went_on, 0) << "no pass met cycle 12 with a write";
}

// A sprite's fetch holds BA low from 3 cycles before its pointer fetch in cycle 58 + 2n to its last
// data fetch (TIMING.md 5.2): 5 cycles alone; sprites 0-7 share one window of 19 (cycles 55-63
// and 1-10 of the next line); sprites 0 and 3 have two, between which the 6510 gets 1 cycle back
TEST_F(DMATiming, SpriteFetchesHoldTheProcessorInTheirWindows)
{
	struct Case {
		const char *name;
		uint16 sled;
		int lost;
	} const cases[] = {
		{ .name = "sprite 0", .sled = 0x1200, .lost = 5 },
		{ .name = "sprites 0-7", .sled = 0x1300, .lost = 19 },
		{ .name = "sprites 0 and 3", .sled = 0x1400, .lost = 5 + 5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::vector<Held>> passes = held_in(c.sled, c.sled + 24, 2);
		ASSERT_EQ(passes.size(), 1u);
		ASSERT_FALSE(passes[0].empty());
		int lost = 0;
		for (const Held &h : passes[0])
			lost += h.extra;
		EXPECT_EQ(lost, c.lost);
		EXPECT_TRUE(passes[0][0].start_cycle == 54 || passes[0][0].start_cycle == 55) << passes[0][0].start_cycle;
	}
}

// A stash holds the 6510 from the cycle after its STA $DF01 for a cycle per byte, and pauses
// while the VIC holds BA low, for 43 cycles on each bad line (TIMING.md 4: the stall grows by the
// VIC's cycles); its end-of-block interrupt comes in its last cycle, so the 6510 takes it after
// the instruction whose opcode fetch was held (TIMING.md 2.1: held cycles count as elapsed)
TEST_F(DMATiming, TransfersHoldTheProcessorAndInterruptWhenTheyEnd)
{
	EXPECT_EQ(cycles_at(0x1505), std::vector<int>{ 2 + 1000 }) << "screen off";
	EXPECT_EQ(cycles_at(0x1605), std::vector<int>{ 2 + 1000 + 2 * 43 }) << "across the bad lines $43 and $4B";
	EXPECT_EQ(cycles_at(0x170b), std::vector<int>{ 2 + 100 });
	EXPECT_EQ(machine->c64->RAM[IRQ_RETURN] | (machine->c64->RAM[IRQ_RETURN + 1] << 8), 0x170c)
		<< "the interrupt comes after the NOP after the STA";
}

} // namespace
