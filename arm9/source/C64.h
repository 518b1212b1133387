// The emulated machine: memories, chips and the raster-line loop.
#ifndef C64_H
#define C64_H

#include "MachineEvents.h"
#include "PALTime.h"
#include "sysdeps.h"

class Prefs;
class C64Display;
class MOS6510;
class MOS6569;
class MOS6581;
class MOS6526;
class MOS6526_1;
class MOS6526_2;
class IEC;
class REU;
class MOS6502_1541;
class Job1541;
class Cartridge;
struct StagedCartridge;

const int C64_RAM_SIZE = 0x10000;
const int BASIC_ROM_SIZE = 0x2000;
const int KERNAL_ROM_SIZE = 0x2000;
const int CHAR_ROM_SIZE = 0x1000;
const int COLOR_RAM_SIZE = 0x400;
const int DRIVE_RAM_SIZE = 0x800;
const int DRIVE_ROM_SIZE = 0x4000;

const int TOTAL_RASTERS = 312;
const int SCREEN_FREQ = 50;

// Keyboard feed typed into the KERNAL keyboard buffer, one character per frame
const int KBD_FEEDBUF_SIZE = 255;
extern char kbd_feedbuf[KBD_FEEDBUF_SIZE];
extern int kbd_feedbuf_pos;

// Joystick port driven by the buttons (0 or 1), the debounce state of the port swap, and
// whether the B button holds SPACE down
extern int current_joystick;
extern int switchstick;
extern int space;

// Built-in program in program file layout, loaded by the X button
const int BUILTIN_PRG_SIZE = 10372;
extern const uint8 builtin_prg[BUILTIN_PRG_SIZE];

// What ends a run of the machine taken one step of the 6510 at a time (the monitor's steps and
// breakpoints)
class StepStop {
public:
	// Before each step of the 6510 (an instruction, or the entry into an interrupt) at pc: true
	// stops the machine before it
	virtual bool BeforeStep(uint16 pc) = 0;
	// After each raster line: true stops the machine between two lines
	virtual bool AfterLine() = 0;

protected:
	~StepStop() = default;
};

class C64 final : public MachineEvents {
public:
	C64();
	~C64();

	void Run();
	// One raster line: the chips, then the 6510 for the line's budget, in lockstep with the drive
	// processor while that is busy. A hook asked for with BetweenLines runs first, and a line
	// that RunUntil left open is finished instead of a new one.
	void emulate_line();
	// The machine on from where it stands, one step of the 6510 at a time (the drive processor
	// between them in strict alternation), until `stop` says so (true) or the machine is to
	// quit (false); a later call, or emulate_line, goes on inside the same line
	bool RunUntil(StepStop &stop);
	// Calls `hook` once, at the start of the next emulate_line: between two raster lines, outside
	// the chips, where it may run the machine on with RunUntil
	void BetweenLines(void (*hook)())
	{
		between_lines = hook;
		line_break = true;
	}
	void VBlank(bool draw_frame);
	void Reset();
	void NMI();
	void Pause();
	void Resume();
	void NewPrefs(Prefs *prefs);
	void PatchKernal(bool fast_reset);

	bool SaveSnapshot(char *filename);
	bool LoadSnapshot(char *filename);
	void SaveDiskSnapshot();
	void LoadSnapshotAndDisk(char *filename);
	void SaveRAM(char *filename);

	// The cartridge in the expansion port follows ThePrefs.CartridgePath (NewPrefs, Run); these
	// put one in or take it out at once, with a reset. False (with the reason shown) when the file
	// cannot be used.
	bool AttachCartridge(const char *path);
	void DetachCartridge();
	// Writes what a program wrote to the cartridge's flash back to its file
	void SaveCartridge();
	Cartridge *TheCartridge;
	uint32 frame_count;	// frames begun, the time of the expansion port
	// The machine cycle the current raster line began with (counting from power-on, wrapping)
	uint32 LineStart() const { return line_start; }

	uint8 *RAM, *Basic, *Kernal, *Char, *Color;
	uint8 *RAM1541, *ROM1541;

	C64Display *TheDisplay;
	MOS6510 *TheCPU;
	MOS6569 *TheVIC;
	MOS6581 *TheSID;
	MOS6526_1 *TheCIA1;
	MOS6526_2 *TheCIA2;
	IEC *TheIEC;
	REU *TheREU;
	MOS6502_1541 *TheCPU1541;
	Job1541 *TheJob1541;

	bool thread_running;
	bool quit_thyself;
	bool have_a_break; // set and cleared by Pause and Resume

	int joy_minx[2], joy_maxx[2], joy_miny[2], joy_maxy[2];
	uint8 joykey;

	uint8 orig_kernal_1d84, orig_kernal_1d85;

	void power_on();
	bool plug_cartridge(Prefs *prefs);
	void put_in_cartridge(Cartridge *cart);
	void unplug_cartridge();
	void keep_reu_off_beside_cartridge(Prefs *prefs);
	// The snapshot part after all others when a cartridge is in (flags bit SNAPSHOT_CARTRIDGE):
	// read and checked first, with its cartridge opened, and put in once all parts are good
	bool save_cartridge_part(FILE *f);
	bool read_cartridge_part(FILE *f, bool present, StagedCartridge *staged, const char **problem);
	void apply_cartridge_part(StagedCartridge *staged);
	void thread_func();
	void c64_ctor1();
	void c64_ctor2();
	void c64_dtor();
	void open_close_joysticks(int oldjoy1, int oldjoy2, int newjoy1, int newjoy2);
	uint8 poll_joystick(int port);

	// What the chips and drives report
	void ProcessorHalted(Processor which, uint8 opcode, uint16 address) override;
	void DriveLEDsChanged(int led8, int led9, int led10, int led11) override;
	void Problem(const char *message) override;

private:
	// The chips' part of a raster line, before the processors; the 6510's budget
	int begin_line(bool *drive_runs);
	// Inlined into the line step: they run at every line's start, and a CIA's next interrupt is
	// mostly known and lies beyond the line
	__attribute__((always_inline)) inline void due_interrupts();
	__attribute__((always_inline)) inline void due_interrupt(MOS6526 *cia);
	bool line_after_break();
	void finish_stepped_line();

	// The 6510's budget left after the last line (the core runs instructions while its budget is
	// not negative): -1 when the last instruction ended with the line, less by the cycles it ran
	// into the next line, which that line's budget gives up. The cycles of a line are exactly
	// the processor's, so it keeps the real machine's pace.
	int cpu_left = -1;
	// The machine's clock: the current line's first cycle and the line's length
	uint32 line_start = 0;
	int line_cycles = 0;

	// The raster line RunUntil stands in: what is left of the two processors' budgets
	struct SteppedLine {
		bool open = false;
		bool interleaved = false;
		int cycles = 0, cycles_1541 = 0;
	} stepped;
	void (*between_lines)() = nullptr;
	// A pause, a hook asked for or a line left open: the next line takes the slow way
	bool line_break = false;

	// The limited speed's frame times, and the time-of-day clocks' 50 Hz input
	PALFramePace frame_pace;
	MainsTicks mains;
};

extern C64 *TheC64;

void kbd_buf_feed(const char *s);
void kbd_buf_update(C64 *thec64);
void load_prg(C64 *thec64, const uint8 *prg, int prg_size);
void poll_input();

// Tick timer: hardware timers 0 and 1 cascaded into one 32-bit counter
void StartTimers();
uint32 GetTicks();
uint32 GetMicroseconds();
void Pause(unsigned long ms);
void usleep(unsigned long microSeconds);

extern int time_start;
extern int total_frames;
extern int old_time;

#endif
