// The machine object: construction, the raster-line loop and the end-of-frame work.
#include "C64.h"

#include "1541job.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Cartridge.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
#include "REU.h"
#include "SID.h"
#include "VIC.h"
#include "file.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fat.h>
#include <strings.h>

C64 *TheC64 = nullptr;

int time_start = 0;
int total_frames = 0;
int old_time = 0;

C64::C64()
{
	c64_ctor1();

	thread_running = false;
	quit_thyself = false;
	have_a_break = false;

	TheDisplay = new C64Display(this);

	RAM = new uint8[C64_RAM_SIZE];
	Basic = new uint8[BASIC_ROM_SIZE];
	Kernal = new uint8[KERNAL_ROM_SIZE];
	Char = new uint8[CHAR_ROM_SIZE];
	Color = new uint8[COLOR_RAM_SIZE];
	RAM1541 = new uint8[DRIVE_RAM_SIZE];
	ROM1541 = new uint8[DRIVE_ROM_SIZE];

	TheCPU = new MOS6510(this, RAM, Basic, Kernal, Char, Color);
	TheJob1541 = new Job1541(RAM1541);
	TheCPU1541 = new MOS6502_1541(this, TheJob1541, RAM1541, ROM1541);
	TheVIC = TheCPU->TheVIC = new MOS6569(this, TheDisplay, TheCPU, RAM, Char, Color);
	TheSID = TheCPU->TheSID = new MOS6581(this);
	TheCIA1 = TheCPU->TheCIA1 = new MOS6526_1(TheCPU, TheVIC);
	TheCIA2 = TheCPU->TheCIA2 = TheCPU1541->TheCIA2 = new MOS6526_2(TheCPU, TheVIC, TheCPU1541);
	TheIEC = TheCPU->TheIEC = new IEC(this);
	TheREU = TheCPU->TheREU = new REU(TheCPU);
	TheCartridge = nullptr;
	frame_count = 0;

	// RAM powers up as boards with 64K x 4 chips show it: $00 $00 $FF $FF $FF $FF $00 $00
	// repeating, inverted in $4000-$7FFF and $C000-$FFFF. Loaders that reject a page of one
	// value and protections that look for a change within a page's first bytes accept it.
	// Each 16 KB block grows by copying what it already holds, so the fill costs a few copies.
	static const uint8 runs[8] = { 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00 };
	for (unsigned i = 0; i < sizeof(runs); i++) {
		RAM[i] = runs[i];
		RAM[0x4000 + i] = ~runs[i];
	}
	for (unsigned filled = sizeof(runs); filled < 0x4000; filled *= 2) {
		memcpy(RAM + filled, RAM, filled);
		memcpy(RAM + 0x4000 + filled, RAM + 0x4000, filled);
	}
	memcpy(RAM + 0x8000, RAM, 0x8000);
	for (unsigned i = 0; i < COLOR_RAM_SIZE; i++)
		Color[i] = rand() & 0x0f;
	memset(RAM1541, 0, DRIVE_RAM_SIZE);

	// The drives and the disk under the processor-level drive's head come from the settings
	TheJob1541->NewPrefs(&ThePrefs);
	TheIEC->NewPrefs(&ThePrefs);

	joykey = 0xff;
	for (int i = 0; i < 2; i++)
		joy_minx[i] = joy_maxx[i] = joy_miny[i] = joy_maxy[i] = 0;
	orig_kernal_1d84 = orig_kernal_1d85 = 0;

	c64_ctor2();
}

C64::~C64()
{
	unplug_cartridge();
	delete TheJob1541;
	delete TheREU;
	delete TheIEC;
	delete TheCIA2;
	delete TheCIA1;
	delete TheSID;
	delete TheVIC;
	delete TheCPU1541;
	delete TheCPU;
	delete TheDisplay;

	delete[] RAM;
	delete[] Basic;
	delete[] Kernal;
	delete[] Char;
	delete[] Color;
	delete[] RAM1541;
	delete[] ROM1541;

	c64_dtor();
}

void C64::Run()
{
	power_on();
	quit_thyself = false;
	thread_func();
}

// Resets the chips and patches the ROM copies before the first line
void C64::power_on()
{
	if (ThePrefs.CartridgePath[0]) {
		Prefs *prefs = new Prefs(ThePrefs);
		plug_cartridge(prefs);
		TheREU->NewPrefs(prefs);
		ThePrefs = *prefs;
		delete prefs;
	}
	TheCPU->Reset();
	TheSID->Reset();
	TheCIA1->Reset();
	TheCIA2->Reset();
	TheCPU1541->Reset();

	orig_kernal_1d84 = Kernal[0x1d84];
	orig_kernal_1d85 = Kernal[0x1d85];
	PatchKernal(ThePrefs.FastReset);
}

void C64::thread_func()
{
	while (!quit_thyself)
		emulate_line();
}

// The CIA timer and VIC interrupts due by the processor's clock go out, the next ones are
// scheduled (chips_due); most lines have none, which costs a test here
__attribute__((always_inline)) inline void C64::due_interrupts()
{
	TheCPU->ClearInterruptDue();
	// One test of the three, not three branches: a CIA's next interrupt is mostly known and lies
	// beyond the line
	uint32 end = line_start + line_cycles;
	int any = TheCIA1->IRQDueBefore(end) | TheCIA2->IRQDueBefore(end) | TheVIC->IRQDueBefore(end);
	if (__builtin_expect(any, 0))
		chips_due();
}

// The VIC draws the line (and runs the end of the frame when one begins), the SID and the CIAs
// take their part, and the drive's VIA timers count whether or not the drive processor runs; a
// VIA 2 timer 1 underflow may wake the drive in time for this line. Inlined into both line steps.
__attribute__((always_inline)) inline int C64::begin_line(bool *drive_runs)
{
	int cia_cycles = ThePrefs.CIACycles;
	line_start += line_cycles;
	line_cycles = cia_cycles;
	// cpu_left -1: the processor starts with the line
	TheCPU->SetClock(line_start - 1 - cpu_left);
	int cycles = TheVIC->EmulateLine();
	TheSID->EmulateLine();
	TheCIA1->EmulateLine(cia_cycles);
	TheCIA2->EmulateLine(cia_cycles);
	due_interrupts();
	*drive_runs = false;
	if (ThePrefs.Emul1541Proc) {
		TheCPU1541->CountVIATimers(ThePrefs.FloppyCycles);
		*drive_runs = !TheCPU1541->Idle;
	}
	return cycles;
}

void C64::emulate_line()
{
	if (__builtin_expect(line_break, false) && line_after_break())
		return;
	bool drive_runs;
	int budget = begin_line(&drive_runs) + cpu_left;
	if (drive_runs) {
		// The order of the two processors' serial port accesses is that of strict alternation
		// by instruction (the one with more budget left next, the drive on a tie)
		TheCPU1541->StartLine(ThePrefs.FloppyCycles, TheCPU->BudgetLeft());
		for (;;) {
			budget -= TheCPU->EmulateLineInLockstep(budget);
			if (budget < 0)
				break;
			due_interrupts();
		}
		TheCPU1541->FinishLine();
	} else {
		// The processor stops early only where an interrupt line goes low
		for (;;) {
			budget -= TheCPU->EmulateLine(budget);
			if (__builtin_expect(budget < 0, 1))
				break;
			due_interrupts();
		}
	}
	cpu_left = budget;
}

// The interrupts due by the processor's clock go out, the next ones in this line are scheduled
// (a later one is asked for again at its line's start)
void C64::chips_due()
{
	uint32 end = line_start + line_cycles;
	if (TheCIA1->IRQDueBefore(end))
		due_interrupt(TheCIA1);
	if (TheCIA2->IRQDueBefore(end))
		due_interrupt(TheCIA2);
	if (TheVIC->IRQDueBefore(end))
		due_interrupt(TheVIC);
}

template <class Chip> void C64::due_interrupt(Chip *chip)
{
	uint32 at = chip->IRQDue();
	// The instruction that ended at the clock saw the line in its next-to-last cycle or it runs
	// first
	int32 past = static_cast<int32>(TheCPU->Clock() - at);
	if (past >= 2) {
		chip->DriveDueIRQ();
		if (past == 2 && TheCPU->EndedWithBranch())
			TheCPU->HoldInterrupts();
	} else {
		TheCPU->InterruptDueAt(at);
	}
}

// A pause (nothing runs until the machine is to quit), the hook asked for between lines, then
// the line RunUntil left open: true when no new line is to run
bool C64::line_after_break()
{
	while (have_a_break) {
		TheDisplay->BufSwap();
		if (quit_thyself)
			return true;
	}
	if (between_lines) {
		void (*hook)() = between_lines;
		between_lines = nullptr;
		hook();
	}
	line_break = stepped.open || between_lines;
	if (!stepped.open)
		return false;
	finish_stepped_line();
	return true;
}

// The processor with more budget left takes the next step, the drive on a tie; the 6510 stops
// short of a step where an interrupt line goes low first
bool C64::RunUntil(StepStop &stop)
{
	while (!quit_thyself) {
		if (!stepped.open) {
			stepped.cycles = begin_line(&stepped.interleaved) + cpu_left;
			stepped.cycles_1541 = ThePrefs.FloppyCycles;
			stepped.open = line_break = true;
		}
		while (stepped.cycles >= 0 || (stepped.interleaved && stepped.cycles_1541 >= 0)) {
			if (stepped.interleaved && stepped.cycles <= stepped.cycles_1541) {
				stepped.cycles_1541 -= TheCPU1541->EmulateLine(1);
				continue;
			}
			MOS6510State s;
			TheCPU->GetState(&s);
			if (stop.BeforeStep(s.pc))
				return true;
			stepped.cycles -= TheCPU->EmulateLine(1);
			due_interrupts();
		}
		stepped.open = false;
		cpu_left = stepped.cycles;
		line_break = between_lines != nullptr;
		if (stop.AfterLine())
			return true;
	}
	return false;
}

namespace {

// Stops at the end of the line it is in
struct LineEnd : StepStop {
	bool BeforeStep(uint16) override { return false; }
	bool AfterLine() override { return true; }
};

} // namespace

void C64::finish_stepped_line()
{
	LineEnd end;
	RunUntil(end);
}

void C64::VBlank(bool draw_frame)
{
	frame_count++;
	kbd_buf_update(this);

	// The time-of-day clocks count the 50 Hz mains ticks that fall into the frame
	for (unsigned ticks = mains.Frame(); ticks; ticks--) {
		TheCIA1->CountTOD();
		TheCIA2->CountTOD();
	}

	TheDisplay->PollKeyboard(TheCIA1->KeyMatrix, TheCIA1->RevMatrix, &joykey);

	TheCIA1->Joystick1 = poll_joystick(0);
	TheCIA1->Joystick2 = poll_joystick(1);

	if (!draw_frame)
		return;

	TheDisplay->Update();
	TheDisplay->BufSwap();

	// Speed measurement. A limited frame ends at its deadline, and the next frame is measured from
	// there: counting the whole wait in the next frame would let every other frame run unlimited,
	// and measuring from the end of the wait would add every oversleep. The microsecond count
	// wraps, so the difference is taken without sign.
	const int frame_us = static_cast<int>(frame_pace.Microseconds(ThePrefs.SkipFrames));
	uint32 now = GetMicroseconds();
	int elapsed = static_cast<int>(now - static_cast<uint32>(time_start));
	double speed_index = frame_us * 100.0 / (elapsed + 1);
	if (speed_index > 100 && ThePrefs.LimitSpeed) {
		usleep(static_cast<unsigned long>(frame_us - elapsed));
		time_start = static_cast<int>(static_cast<uint32>(time_start) + frame_us);
		speed_index = 100;
	} else {
		time_start = static_cast<int>(now);
	}
	TheDisplay->Speedometer(static_cast<int>(speed_index));

	total_frames++;
	int sec = GetTicks() / 1000;
	if (sec != old_time) {
		char str[64];
		sprintf(str, "fps %d - Skip %d\n", total_frames, ThePrefs.SkipFrames);
		total_frames = 0;
		printf("%s", str);
		old_time = sec;
	}
}

void C64::Reset()
{
	TheCPU->AsyncReset();
	TheCPU1541->AsyncReset();
	TheSID->Reset();
	TheCIA1->Reset();
	TheCIA2->Reset();
	TheIEC->Reset();
}

// A halted 6510 resets the machine and goes on from the reset vector; a halted drive processor
// resets the drive and the C64 with it
void C64::ProcessorHalted(Processor which, uint8 opcode, uint16 address)
{
	char msg[48];
	if (which == Processor::C64) {
		snprintf(msg, sizeof(msg), "Illegal opcode %02x at %04x.", opcode, address);
		ShowRequester(msg, "Reset");
		Reset();
		TheCPU->Reset();
	} else {
		snprintf(msg, sizeof(msg), "1541: Illegal opcode %02x at %04x.", opcode, address);
		ShowRequester(msg, "Reset 1541", "Reset C64");
		Reset();
		TheCPU1541->Reset();
	}
}

void C64::DriveLEDsChanged(int led8, int led9, int led10, int led11)
{
	TheDisplay->UpdateLEDs(led8, led9, led10, led11);
}

void C64::Problem(const char *message)
{
	ShowRequester(message, "OK");
}

void C64::NMI()
{
	TheCPU->AsyncNMI();
}

void C64::Pause()
{
	have_a_break = line_break = true;
	TheSID->PauseSound();
}

void C64::Resume()
{
	have_a_break = false;
	TheSID->ResumeSound();
}

void C64::NewPrefs(Prefs *prefs)
{
	PatchKernal(prefs->FastReset);

	TheDisplay->NewPrefs(prefs);

	// The bus gives up its drives before the job layer takes the image, and the reverse
	if (prefs->Emul1541Proc) {
		TheIEC->NewPrefs(prefs);
		TheJob1541->NewPrefs(prefs);
	} else {
		TheJob1541->NewPrefs(prefs);
		TheIEC->NewPrefs(prefs);
	}

	bool cartridge_changed = plug_cartridge(prefs);
	TheCIA1->NewPrefs(prefs);
	TheCIA2->NewPrefs(prefs);
	TheREU->NewPrefs(prefs);
	TheSID->NewPrefs(prefs);
	TheVIC->NewPrefs(prefs);
	if (cartridge_changed)
		Reset();

	if (!ThePrefs.Emul1541Proc && prefs->Emul1541Proc)
		TheCPU1541->AsyncReset();
	else if (ThePrefs.Emul1541Proc && !prefs->Emul1541Proc)
		TheCPU1541->ReleaseCodeSlot();
}

namespace {

struct KernalPatch {
	uint16 offset;
	uint8 trap;
};

// Serial bus routines of the KERNAL and the trap number that replaces each (over the
// instructions MOS6510::kernal_routine carries out when the routine runs after all)
const KernalPatch iec_patches[] = {
	{ 0x0d40, 0x00 }, // Out: SEI; JSR
	{ 0x0d23, 0x01 }, // OutATN: SEI; JSR
	{ 0x0d36, 0x02 }, // OutSec: SEI; JSR
	{ 0x0e13, 0x03 }, // In: SEI; LDA #
	{ 0x0def, 0x04 }, // SetATN: SEI; JSR
	{ 0x0dbe, 0x05 }, // RelATN: LDA $DD00
	{ 0x0dcc, 0x06 }, // Turnaround: SEI; JSR
	{ 0x0e03, 0x07 }, // Release: JSR $EDBE
};

// The 1541 ROM's patches
struct DriveRomPatch {
	uint16 offset;
	uint8 length;
	uint8 bytes[5];
};

const DriveRomPatch drive_rom_patches[] = {
	{ .offset = 0x2ae4, .length = 2, .bytes = { 0xea, 0xea } },	// the ROM checksum test skipped
	{ .offset = 0x2ae8, .length = 2, .bytes = { 0xea, 0xea } },
	{ .offset = 0x2c9b, .length = 2, .bytes = { 0xf2, 0x00 } },	// the idle loop trapped
	{ .offset = 0x3594, .length = 5, .bytes = { 0x20, 0xf2, 0xf5, 0xf2, 0x01 } },	// write sector: JSR $F5F2, trap
	{ .offset = 0x3b0c, .length = 2, .bytes = { 0xf2, 0x02 } },	// format track trapped
};

} // namespace

void C64::PatchKernal(bool fast_reset)
{
	// Fast reset: test one byte per page in the KERNAL's RAM test
	if (fast_reset) {
		Kernal[0x1d84] = 0xa0;
		Kernal[0x1d85] = 0x00;
	} else {
		Kernal[0x1d84] = orig_kernal_1d84;
		Kernal[0x1d85] = orig_kernal_1d85;
	}

	// The traps stay with the drive processor on: they run the KERNAL's own routines while it
	// is the partner on the bus lines, and serve the drives of the bus otherwise
	for (const KernalPatch &p : iec_patches) {
		Kernal[p.offset] = 0xf2;
		Kernal[p.offset + 1] = p.trap;
	}

	for (const DriveRomPatch &p : drive_rom_patches)
		memcpy(ROM1541 + p.offset, p.bytes, p.length);
}

// Snapshot files: a header line, a format and a flags byte, then the parts below in this order.
// Each chip codes its own record (GetState and Encode, Decode and SetState); the machine only
// orders the records and the memory blocks around them. A file is read and checked whole before
// anything of it reaches the machine.

namespace {

const char SNAPSHOT_HEADER[] = "TevroSnapshot";
const int SNAPSHOT_1541 = 1;
const int SNAPSHOT_CARTRIDGE = 2;
const size_t DRIVE_PATH_SIZE = 256;

// A memory of the machine stored in the file as it is
struct MemoryBlock {
	uint8 *C64::*memory;
	int size;
};

// One part of a snapshot file: memory blocks, then a record. A part without a chip is a
// separator byte, written as 0 and skipped when read.
struct SnapshotPart {
	const char *name; // in messages
	bool required; // a file that ends inside this part fails to load
	const char *missing_line; // console line for a part left out, nullptr for none
	MemoryBlock blocks[2];
	int record_size;
	bool (*save)(C64 &c64, uint8 *record); // false: the chip cannot be saved in this state
	void (*load)(C64 &c64, const uint8 *record);
	const char *(*problem)(const uint8 *record); // what is wrong with the record, nullptr if nothing
};

// A processor is saved only between two instructions
template <typename State> bool complete(const State &) { return true; }
bool complete(const MOS6510State &s) { return s.instruction_complete; }
bool complete(const MOS6502State &s) { return s.instruction_complete; }

// Values no machine saves, which the chips could not go on from
template <typename State> const char *problem_of(const State &) { return nullptr; }
template <typename State> const char *processor_problem(const State &s)
{
	if (!s.instruction_complete)
		return "an instruction is not complete";
	if ((s.sp & 0xff00) != 0x0100)
		return "the stack pointer is outside the stack page";
	return nullptr;
}
const char *problem_of(const MOS6510State &s) { return processor_problem(s); }
const char *problem_of(const MOS6502State &s) { return processor_problem(s); }
const char *problem_of(const Job1541State &s)
{
	if (s.current_halftrack < MIN_HALFTRACK || s.current_halftrack > MAX_HALFTRACK)
		return "the head is off the disk";
	return nullptr;
}

// The record of the chip the machine holds in `chip`
template <typename State, typename Chip, Chip *C64::*chip> struct ChipRecord {
	static constexpr int SIZE = State::RECORD_SIZE;
	static bool save(C64 &c64, uint8 *record)
	{
		State s;
		(c64.*chip)->GetState(&s);
		s.Encode(record);
		return complete(s);
	}
	static void load(C64 &c64, const uint8 *record)
	{
		State s;
		s.Decode(record);
		(c64.*chip)->SetState(&s);
	}
	static const char *problem(const uint8 *record)
	{
		State s;
		s.Decode(record);
		return problem_of(s);
	}
};

using VICRecord = ChipRecord<MOS6569State, MOS6569, &C64::TheVIC>;
using SIDRecord = ChipRecord<MOS6581State, MOS6581, &C64::TheSID>;
using CIA1Record = ChipRecord<MOS6526State, MOS6526_1, &C64::TheCIA1>;
using CIA2Record = ChipRecord<MOS6526State, MOS6526_2, &C64::TheCIA2>;
using CPURecord = ChipRecord<MOS6510State, MOS6510, &C64::TheCPU>;
using CPU1541Record = ChipRecord<MOS6502State, MOS6502_1541, &C64::TheCPU1541>;
using JobRecord = ChipRecord<Job1541State, Job1541, &C64::TheJob1541>;

#define RECORD(R) R::SIZE, R::save, R::load, R::problem
const SnapshotPart SEPARATOR = { "separator", false, nullptr, {}, 1, nullptr, nullptr, nullptr };

const SnapshotPart MACHINE_PARTS[] = {
	{ "video chip record", true, nullptr, {}, RECORD(VICRecord) },
	{ "SID record", true, nullptr, {}, RECORD(SIDRecord) },
	{ "CIA 1 record", true, nullptr, {}, RECORD(CIA1Record) },
	{ "CIA 2 record", true, nullptr, {}, RECORD(CIA2Record) },
	{ "RAM, colour RAM and 6510 record", true, nullptr,
		{ { &C64::RAM, C64_RAM_SIZE }, { &C64::Color, COLOR_RAM_SIZE } }, RECORD(CPURecord) },
	SEPARATOR,
};

// Present when the drive processor runs, after the drive path
const SnapshotPart DRIVE_PARTS[] = {
	{ "drive RAM and processor record", true, nullptr, { { &C64::RAM1541, DRIVE_RAM_SIZE } }, RECORD(CPU1541Record) },
	SEPARATOR,
	{ "job layer record", false, "Load1541JobState", {}, RECORD(JobRecord) },
};
#undef RECORD

constexpr int MAX_RECORD_SIZE = std::max({ VICRecord::SIZE, SIDRecord::SIZE, CIA1Record::SIZE, CPURecord::SIZE,
	CPU1541Record::SIZE, JobRecord::SIZE });

bool write_block(FILE *f, const uint8 *buf, size_t size)
{
	return fwrite(buf, 1, size, f) == size;
}

bool read_block(FILE *f, uint8 *buf, size_t size)
{
	return fread(buf, 1, size, f) == size;
}

template <size_t N> bool save_parts(C64 &c64, FILE *f, const SnapshotPart (&parts)[N])
{
	for (const SnapshotPart &part : parts) {
		uint8 record[MAX_RECORD_SIZE] = {};
		if (part.save && !part.save(c64, record))
			return false;
		for (const MemoryBlock &block : part.blocks)
			if (block.memory && !write_block(f, c64.*block.memory, block.size))
				return false;
		if (!write_block(f, record, part.record_size))
			return false;
	}
	return true;
}

// The parts of a snapshot as read and checked, before any of them reaches the machine
template <size_t N> struct StagedParts {
	std::vector<uint8> memory; // the memory blocks, one after the other
	uint8 records[N][MAX_RECORD_SIZE];
	size_t read = 0; // the parts read whole; the file may end before an optional one
};

// What is wrong with a snapshot file: the part and the problem
struct SnapshotError {
	const char *part = nullptr;
	const char *problem = nullptr;
};

// Reads and checks every part; false and the error at the first that is short or wrong
template <size_t N> bool read_parts(FILE *f, const SnapshotPart (&parts)[N], StagedParts<N> *staged, SnapshotError *error)
{
	for (size_t i = 0; i < N; i++) {
		const SnapshotPart &part = parts[i];
		bool read = true;
		for (const MemoryBlock &block : part.blocks) {
			if (!block.memory)
				continue;
			size_t at = staged->memory.size();
			staged->memory.resize(at + block.size);
			read = read && read_block(f, staged->memory.data() + at, block.size);
		}
		read = read && read_block(f, staged->records[i], part.record_size);
		if (!read) {
			if (part.required) {
				*error = { part.name, "cut short" };
				return false;
			}
			for (size_t j = i; j < N; j++)
				if (parts[j].missing_line)
					printf("%s\n", parts[j].missing_line);
			return true;
		}
		const char *problem = part.problem ? part.problem(staged->records[i]) : nullptr;
		if (problem) {
			*error = { part.name, problem };
			return false;
		}
		staged->read = i + 1;
	}
	return true;
}

template <size_t N> void apply_parts(C64 &c64, const SnapshotPart (&parts)[N], const StagedParts<N> &staged)
{
	size_t at = 0;
	for (size_t i = 0; i < staged.read; i++) {
		const SnapshotPart &part = parts[i];
		for (const MemoryBlock &block : part.blocks) {
			if (!block.memory)
				continue;
			memcpy(c64.*block.memory, staged.memory.data() + at, block.size);
			at += block.size;
		}
		if (part.load)
			part.load(c64, staged.records[i]);
	}
}

} // namespace

// The snapshot is written to a temporary file beside the old one, which it replaces only when
// every write and the close have succeeded; a failed save keeps the old file
bool C64::SaveSnapshot(char *filename)
{
	// The disk the snapshot names holds what the drive processor's DOS wrote so far
	if (ThePrefs.Emul1541Proc)
		TheJob1541->Flush();
	char temp[256];
	int len = snprintf(temp, sizeof(temp), "%s.tmp", filename);
	FILE *f = len >= 0 && len < int(sizeof(temp)) ? fopen(temp, "wb") : nullptr;
	if (!f) {
		ShowRequester("Unable to open snapshot file", "OK", nullptr);
		return false;
	}

	bool ok = fprintf(f, "%s%c", SNAPSHOT_HEADER, 10) > 0;
	ok = ok && fputc(0, f) != EOF;
	ok = ok && fputc((ThePrefs.Emul1541Proc ? SNAPSHOT_1541 : 0) | (TheCartridge ? SNAPSHOT_CARTRIDGE : 0), f) != EOF;
	ok = ok && save_parts(*this, f, MACHINE_PARTS);
	if (ThePrefs.Emul1541Proc) {
		ok = ok && fwrite(ThePrefs.DrivePath[0], 1, DRIVE_PATH_SIZE, f) == DRIVE_PATH_SIZE;
		ok = ok && save_parts(*this, f, DRIVE_PARTS);
	}
	if (TheCartridge)
		ok = ok && save_cartridge_part(f);
	if (fclose(f) != 0)
		ok = false;
	if (!ok || rename(temp, filename) != 0) {
		remove(temp);
		ShowRequester("Unable to write snapshot file", "OK", nullptr);
		return false;
	}
	return true;
}

namespace {

// The kinds of file a snapshot names its disk by, in the order they are looked for
const char *const SNAPSHOT_DISK_EXTENSIONS[] = { ".d64", ".x64", ".t64" };

// Length of `path` without the extension of its last part (and without trailing slashes)
size_t base_length(const char *path)
{
	size_t len = strlen(path);
	while (len > 1 && path[len - 1] == '/')
		len--;
	for (size_t i = len; i > 0 && path[i - 1] != '/'; i--)
		if (path[i - 1] == '.')
			return i - 1;
	return len;
}

// The disk file beside `snapshot` with its base name and a disk extension, the names compared
// in any case; false if there is none
bool find_snapshot_disk(const char *snapshot, char *disk, size_t size)
{
	const char *slash = strrchr(snapshot, '/');
	size_t dir_len = slash ? slash - snapshot : 0;
	size_t base_len = base_length(snapshot) - dir_len - 1;
	if (!slash || dir_len >= size || base_len + 5 > 256)
		return false;
	char dir[256], wanted[256], name[256];
	memcpy(dir, snapshot, dir_len);
	dir[dir_len] = 0;
	DIR_ITER *it = diropen(dir_len ? dir : "/");
	if (!it)
		return false;
	const int kinds = sizeof(SNAPSHOT_DISK_EXTENSIONS) / sizeof(SNAPSHOT_DISK_EXTENSIONS[0]);
	int best = kinds;
	struct stat st;
	while (dirnext(it, name, &st) == 0) {
		if (S_ISDIR(st.st_mode))
			continue;
		for (int i = 0; i < best; i++) {
			memcpy(wanted, slash + 1, base_len);
			strcpy(wanted + base_len, SNAPSHOT_DISK_EXTENSIONS[i]);
			if (strcasecmp(name, wanted) == 0 && snprintf(disk, size, "%s/%s", dir, name) < int(size)) {
				best = i;
				break;
			}
		}
	}
	dirclose(it);
	return best < kinds;
}

} // namespace

// A snapshot named after the disk in drive 8: its path with ".fss" for the extension. A folder's
// snapshot goes inside it, named after it, among the files the browser lists when it opens there.
void C64::SaveDiskSnapshot()
{
	char name[256];
	const char *disk = ThePrefs.DrivePath[0];
	struct stat st;
	int len = -1;
	if (disk[0] != 0 && stat(disk, &st) == 0 && S_ISDIR(st.st_mode)) {
		size_t end = strlen(disk), start;
		while (end > 1 && disk[end - 1] == '/')
			end--;
		for (start = end; start > 0 && disk[start - 1] != '/'; start--)
			;
		len = snprintf(name, sizeof(name), "%.*s/%.*s.fss", int(end), disk, int(end - start), disk + start);
	} else if (size_t base = base_length(disk)) {
		len = snprintf(name, sizeof(name), "%.*s.fss", int(base), disk);
	}
	if (len < 0 || len >= int(sizeof(name))) {
		ShowRequester("Drive 8 has no disk to name the snapshot after", "OK", nullptr);
		return;
	}
	if (SaveSnapshot(name)) {
		char msg[300];
		snprintf(msg, sizeof(msg), "Snapshot saved as %s", name);
		ShowRequester(msg, "OK", nullptr);
	}
}

// A snapshot chosen in the file browser. One taken with the drive processor brings back its own
// disk; for any other the disk beside it with the same base name becomes drive 8, if there is one.
void C64::LoadSnapshotAndDisk(char *filename)
{
	char disk[256];
	if (!LoadSnapshot(filename) || ThePrefs.Emul1541Proc || !find_snapshot_disk(filename, disk, sizeof(disk)))
		return;
	Prefs *prefs = new Prefs(ThePrefs);
	strcpy(prefs->DrivePath[0], disk);
	NewPrefs(prefs);
	ThePrefs = *prefs;
	delete prefs;
}

// Nothing of the file reaches the machine unless all of it was read and checked
bool C64::LoadSnapshot(char *filename)
{
	FILE *f = fopen(filename, "rb");
	if (!f) {
		ShowRequester("Can't open snapshot file", "OK", nullptr);
		return false;
	}

	for (int i = 0; SNAPSHOT_HEADER[i]; i++) {
		if (fgetc(f) != SNAPSHOT_HEADER[i]) {
			fclose(f);
			ShowRequester("Not a Tevro snapshot file", "OK", nullptr);
			return false;
		}
	}
	int c;
	while ((c = fgetc(f)) != EOF && c != 10) {}

	if (fgetc(f) != 0) {
		ShowRequester("Unknown snapshot format", "OK", nullptr);
		fclose(f);
		return false;
	}

	SnapshotError error;
	int flags = fgetc(f);
	if (flags == EOF)
		error = { "flags byte", "cut short" };
	bool drive = flags != EOF && (flags & SNAPSHOT_1541);
	StagedParts<std::size(MACHINE_PARTS)> machine;
	StagedParts<std::size(DRIVE_PARTS)> drive_parts;
	char drive_path[DRIVE_PATH_SIZE];
	bool ok = !error.part && read_parts(f, MACHINE_PARTS, &machine, &error);
	if (ok && drive) {
		ok = fread(drive_path, 1, DRIVE_PATH_SIZE, f) == DRIVE_PATH_SIZE;
		if (!ok)
			error = { "drive path", "cut short" };
		else if (!memchr(drive_path, 0, DRIVE_PATH_SIZE))
			error = { "drive path", "not terminated" };
		ok = !error.part && read_parts(f, DRIVE_PARTS, &drive_parts, &error);
	}
	StagedCartridge cartridge;
	const char *cartridge_problem = nullptr;
	if (ok && !read_cartridge_part(f, flags & SNAPSHOT_CARTRIDGE, &cartridge, &cartridge_problem)) {
		ok = false;
		error = { cartridge.part, cartridge_problem };
	}
	fclose(f);
	if (!ok) {
		char msg[400];
		snprintf(msg, sizeof(msg), "Error reading snapshot file (%s: %s)", error.part, error.problem);
		ShowRequester(msg, "OK", nullptr);
		return false;
	}

	apply_parts(*this, MACHINE_PARTS, machine);
	// A snapshot lies between two lines; the file has no place for an instruction that ran into
	// the next one
	cpu_left = -1;
	if (drive || ThePrefs.Emul1541Proc) {
		Prefs *prefs = new Prefs(ThePrefs);
		prefs->Emul1541Proc = drive;
		if (drive) {
			memcpy(prefs->DrivePath[0], drive_path, DRIVE_PATH_SIZE);
			prefs->DrivePath[0][DRIVE_PATH_SIZE - 1] = 0;
		}
		NewPrefs(prefs);
		ThePrefs = *prefs;
		delete prefs;
	}
	if (drive)
		apply_parts(*this, DRIVE_PARTS, drive_parts);
	apply_cartridge_part(&cartridge);
	return true;
}

void C64::SaveRAM(char *filename)
{
	FILE *f = fopen(filename, "wb");
	if (!f) {
		ShowRequester("RAM save failed.", "OK", nullptr);
		return;
	}
	fwrite(RAM, 1, C64_RAM_SIZE, f);
	fwrite(Color, 1, COLOR_RAM_SIZE, f);
	if (ThePrefs.Emul1541Proc)
		fwrite(RAM1541, 1, DRIVE_RAM_SIZE, f);
	fclose(f);
}
