// Fuzz target: the launcher's monitor (the machine-code monitor with its steps and breakpoints)
// on a running machine, the input being the lines typed on its standard input.
//
// Each input gets a fresh machine with the built-in ROM images, which runs three frames: the first
// key scan asks for the monitor, which is entered between two lines, reads every line of the
// input (steps and runs included) and hands the machine back at the end of the input. Every run
// of the machine from the monitor ends after two frames at most, so that a step count or a
// breakpoint never reached costs no more than that. Afterwards a frame must run.
#include <cstdint>
#include <cstdio>
#include <string>

#include "C64.h"
#include "CPUC64.h"
#include "Prefs.h"
#include "SAM.h"
#include "fuzz_card.h"
#include "harness.h"
#include "host/monitor_gate.h"
#include "main.h"

namespace {

C64 *machine = nullptr;

// The gate's stop test, and the end of a run after two frames
class BoundedStop final : public StepStop {
public:
	explicit BoundedStop(host::StopTest *t) : test(t) {}
	bool BeforeStep(uint16 pc) override { return test->BeforeInstruction(pc); }
	bool AfterLine() override { return ++lines >= 2 * TOTAL_RASTERS; }

private:
	host::StopTest *test;
	int lines = 0;
};

bool run_until(host::StopTest *test)
{
	BoundedStop stop(test);
	return machine->RunUntil(stop);
}

bool between_lines(void (*hook)())
{
	machine->BetweenLines(hook);
	return true;
}

void monitor()
{
	SAM(machine);
}

u16 pc()
{
	MOS6510State s;
	machine->TheCPU->GetState(&s);
	return s.pc;
}

u8 peek(u16 address)
{
	return machine->TheCPU->ExtReadByte(address);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const FuzzCard *card = nullptr;
	static FILE *terminal = nullptr;
	if (!card) {
		ResetConsole();
		// Destroyed at exit, with the directory
		static const FuzzCard fuzz_card;
		card = &fuzz_card;
		terminal = ::fopen("/dev/null", "w");
	}

	std::string input_path = card->host_dir() + "/input.txt";
	FILE *f = ::fopen(input_path.c_str(), "wb");
	::fwrite(data, 1, size, f);
	::fclose(f);
	if (!::freopen(input_path.c_str(), "r", stdin))
		abort();

	ThePrefs = Prefs();
	machine = TheC64 = new C64;
	memcpy(machine->Basic, builtin_basic_rom, BASIC_ROM_SIZE);
	memcpy(machine->Kernal, builtin_kernal_rom, KERNAL_ROM_SIZE);
	memcpy(machine->Char, builtin_char_rom, CHAR_ROM_SIZE);
	memcpy(machine->ROM1541, builtin_drive_rom, DRIVE_ROM_SIZE);
	machine->power_on();

	host::ProgramProbes probes;
	probes.between_lines = between_lines;
	probes.monitor = monitor;
	probes.run_until = run_until;
	probes.pc = pc;
	probes.peek = peek;
	host::TheMonitorGate.Open(probes, terminal);
	for (int line = 0; line < 3 * TOTAL_RASTERS; line++)
		machine->emulate_line();

	delete machine;
	machine = TheC64 = nullptr;
	return 0;
}
