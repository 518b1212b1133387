// Cost of the processor-level 1541: emulated speed of the whole machine, in percent of a real
// PAL C64, with the drive processor off, on and idle at READY, and on while it loads a file.
//
// The machine runs headless on the virtual clock with the real ROMs and a D64 on a temporary
// memory card; speed = emulated time / host time. Results go to standard error (the machine's
// own console lines go to standard output).
#include <chrono>
#include <cstdio>
#include <memory>

#include "C64.h"
#include "Prefs.h"
#include "drive_disk.h"
#include "harness.h"

namespace {

const int IDLE_FRAMES = 3000;  // one emulated minute
const int LOAD_SIZE = 40 * 254 - 2;
const double FRAME_MS = 20.0;

double host_ms(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::unique_ptr<RunningC64> boot(bool processor_level)
{
	ThePrefs = Prefs();
	ThePrefs.LimitSpeed = false;
	ThePrefs.Emul1541Proc = processor_level;
	strcpy(ThePrefs.DrivePath[0], "/rd/bench.d64");
	std::unique_ptr<RunningC64> machine(new RunningC64);
	if (!machine->roms_loaded() || !machine->WaitForText("READY.", 300))
		return nullptr;
	machine->RunFrames(100);
	return machine;
}

bool measure_idle(bool processor_level)
{
	std::unique_ptr<RunningC64> machine = boot(processor_level);
	if (!machine)
		return false;
	auto start = std::chrono::steady_clock::now();
	machine->RunFrames(IDLE_FRAMES);
	double ms = host_ms(start);
	fprintf(stderr, "%-34s %8.0f %%  (%d frames in %.0f ms)\n",
		processor_level ? "drive processor on, idle:" : "drive processor off, at READY:",
		IDLE_FRAMES * FRAME_MS / ms * 100, IDLE_FRAMES, ms);
	return true;
}

// Frames from RETURN to READY, counted one by one so the load alone is timed
bool measure_load(bool processor_level)
{
	std::unique_ptr<RunningC64> machine = boot(processor_level);
	if (!machine)
		return false;
	machine->Type("\x93LOAD\"BIG\",8,1");
	auto start = std::chrono::steady_clock::now();
	strcpy(kbd_feedbuf, "\r");
	kbd_feedbuf_pos = 0;
	int frames = 0;
	while (machine->ScreenText().find("READY.") == std::string::npos && frames < 20000) {
		machine->RunFrames(1);
		frames++;
	}
	double ms = host_ms(start);
	fprintf(stderr, "%-34s %8.0f %%  (%d frames in %.0f ms, %d bytes)\n",
		processor_level ? "drive processor on, loading:" : "drive processor off, loading:",
		frames * FRAME_MS / ms * 100, frames, ms, LOAD_SIZE);
	return true;
}

} // namespace

int main()
{
	TestCard card;
	TestDisk disk("BENCH", "BE");
	Bytes big = { 0x00, 0x20 };
	for (int i = 0; i < LOAD_SIZE; i++)
		big.push_back(i * 7);
	disk.AddFile("BIG", big);
	card.WriteFile("bench.d64", disk.Contents());

	bool ok = measure_idle(false) && measure_idle(true) && measure_load(false) && measure_load(true);
	ThePrefs = Prefs();
	if (!ok) {
		fprintf(stderr, "the machine did not reach READY with the real ROMs\n");
		return 1;
	}
	return 0;
}
