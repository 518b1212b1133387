// Instruction-count benchmark of the main program under qemu-arm: builds the machine as the console
// program does, runs a workload past its warm-up, then marks N frames for the counting plugin.
//
// Usage: armbench ready|scroll|demo [FRAMES]     count FRAMES frames (default 50) of the workload
//        armbench prg FILE [FRAMES]               the program file FILE, loaded and RUN
//        armbench disk IMAGE NAME [FRAMES]        the 1541 processor loading NAME from the D64 IMAGE
//        armbench --map                           print the plugin's fb= and c64= ranges
#include <nds.h>

#include "C64.h"
#include "Display.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "dma_count.h"
#include "main.h"
#include "sound9.h"

namespace {

// Stores to these addresses switch the plugin's counting on and off
volatile uint32 *const COUNT_ON = reinterpret_cast<volatile uint32 *>(0x0A000000);
volatile uint32 *const COUNT_OFF = reinterpret_cast<volatile uint32 *>(0x0A000004);


const int BOOT_FRAMES = 150;
const int TYPE_FRAMES = 120;
const int DEMO_FRAMES = 300;
// Typing the LOAD command, the drive's start-up and its search of the directory end well within this
const int DISK_FRAMES = 400;

// A program file: two bytes of load address and at most the 64 KB of RAM
const int PRG_MAX = 2 + 0x10000;
const uint16 BASIC_START = 0x0801;

const int CYCLES_PER_LINE = 63;

// Frames after the counted ones whose pictures and RAM go into the printed fingerprint, so that
// two builds can be shown to draw the same
const int FINGERPRINT_FRAMES = 100;

uint32 sample_phase = 0;

// The C64 text screen at $0400 in letters, so a run shows what it measured
void print_screen()
{
	for (int row = 0; row < 25; row++) {
		char line[41];
		for (int col = 0; col < 40; col++) {
			uint8 code = TheC64->RAM[0x400 + row * 40 + col] & 0x7f;
			line[col] = code == 0 ? '@' : code < 27 ? 'A' + code - 1 : code < 64 ? code : '.';
		}
		line[40] = 0;
		printf("|%s|\n", line);
	}
}

// The console's vertical blank interrupt (it lets the renderer start), then the ARM7's mix
// request for the samples one frame plays, answered as the FIFO handler does
void console_interrupts()
{
	InterruptHandler();
	// The second processor asks for the samples of one frame at a time, at the ring's rate
	volatile SoundBlock *block = SOUND_BLOCK;
	sample_phase += block->mixRate;
	uint32 count = sample_phase / SCREEN_FREQ;
	sample_phase %= SCREEN_FREQ;
	block->mixCount = count;
	MixSound();
	block->mixCursor = (block->mixCursor + count) % (block->mixBufferBytes / 2);
}

void run_frames(int frames)
{
	for (int f = 0; f < frames; f++) {
		for (int line = 0; line < TOTAL_RASTERS; line++)
			TheC64->emulate_line();
		console_interrupts();
	}
}

// FNV-1a over bytes
uint32 fingerprint(uint32 h, const uint8 *p, int bytes)
{
	for (int i = 0; i < bytes; i++)
		h = (h ^ p[i]) * 16777619u;
	return h;
}

// The fingerprint of the frame buffer and the C64 RAM after each of the next frames
uint32 picture_fingerprint(int frames)
{
	uint32 h = 2166136261u;
	for (int f = 0; f < frames; f++) {
		run_frames(1);
		h = fingerprint(h, bufmem, BITMAP_MOD * DISPLAY_Y);
		h = fingerprint(h, TheC64->RAM, C64_RAM_SIZE);
	}
	return h;
}

// The machine of main(): the console's forced settings, the linked-in ROM images (what load_rom
// falls back to on a card without them), the display's frame buffer in main RAM and video memory
// behind it; with a disk image, the 1541 processor emulated from the start with the image in drive 8
void build_machine(const char *disk_image)
{
	set_console_prefs();
	if (disk_image != nullptr) {
		snprintf(ThePrefs.DrivePath[0], sizeof(ThePrefs.DrivePath[0]), "%s", disk_image);
		ThePrefs.Emul1541Proc = true;
	}

	frontBuffer = BG_GFX;
	bufmem = static_cast<uint8 *>(malloc(BITMAP_MOD * DISPLAY_Y));
	memset(bufmem, 0, BITMAP_MOD * DISPLAY_Y);
	IPC->buttons = 0x7f;

	TheC64 = new C64;
	memcpy(TheC64->Basic, builtin_basic_rom, BASIC_ROM_SIZE);
	memcpy(TheC64->Kernal, builtin_kernal_rom, KERNAL_ROM_SIZE);
	memcpy(TheC64->Char, builtin_char_rom, CHAR_ROM_SIZE);
	memcpy(TheC64->ROM1541, builtin_drive_rom, DRIVE_ROM_SIZE);
	TheC64->power_on();
}

// Loads a program file as LOAD"FILE",8,1 would: a BASIC program also gets its end pointers, so
// that RUN keeps its variables behind it
bool load_program(const char *path)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr) {
		printf("armbench: cannot read %s\n", path);
		return false;
	}
	static uint8 prg[PRG_MAX];
	int size = fread(prg, 1, sizeof(prg), f);
	fclose(f);
	if (size < 3) {
		printf("armbench: %s is not a program file\n", path);
		return false;
	}
	load_prg(TheC64, prg, size);
	unsigned start = prg[0] | prg[1] << 8;
	unsigned end = start + size - 2;
	if (start == BASIC_START && end <= 0xffff)
		for (int p = 0x2d; p <= 0x31; p += 2) {
			TheC64->RAM[p] = end & 0xff;
			TheC64->RAM[p + 1] = end >> 8;
		}
	return true;
}

// Brings the machine to the state the workload measures: the workload's name and its arguments
bool warm_up(const char *workload, char **args, int arg_count)
{
	run_frames(BOOT_FRAMES);
	if (strcmp(workload, "ready") == 0)
		return true;
	if (strcmp(workload, "scroll") == 0) {
		kbd_buf_feed("10 PRINT I,I*I:I=I+1:GOTO 10\rRUN\r");
		run_frames(TYPE_FRAMES);
		return true;
	}
	if (strcmp(workload, "demo") == 0) {
		// What the X button does
		load_prg(TheC64, builtin_prg, BUILTIN_PRG_SIZE);
		kbd_buf_feed("\rRUN\r");
		run_frames(DEMO_FRAMES);
		return true;
	}
	if (strcmp(workload, "prg") == 0 && arg_count >= 1) {
		if (!load_program(args[0]))
			return false;
		kbd_buf_feed("\rRUN\r");
		run_frames(DEMO_FRAMES);
		return true;
	}
	if (strcmp(workload, "disk") == 0 && arg_count >= 2) {
		static char command[300];
		snprintf(command, sizeof(command), "LOAD\"%.250s\",8,1\r", args[1]);
		kbd_buf_feed(command);
		run_frames(DISK_FRAMES);
		return true;
	}
	return false;
}

// Arguments a workload takes before the frame count
int workload_args(const char *workload)
{
	if (strcmp(workload, "prg") == 0)
		return 1;
	if (strcmp(workload, "disk") == 0)
		return 2;
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		printf("usage: armbench ready|scroll|demo [FRAMES] | prg FILE [FRAMES] | disk IMAGE NAME [FRAMES] | --map\n");
		return 2;
	}
	bool disk = strcmp(argv[1], "disk") == 0 && argc > 2;
	build_machine(disk ? argv[2] : nullptr);

	if (strcmp(argv[1], "--map") == 0) {
		uint32 fb = reinterpret_cast<uint32>(bufmem);
		uint32 ram = reinterpret_cast<uint32>(TheC64->RAM);
		printf("fb=%lx:%lx,c64=%lx:%lx\n", (unsigned long)fb, (unsigned long)(fb + BITMAP_MOD * DISPLAY_Y),
			(unsigned long)ram, (unsigned long)(ram + C64_RAM_SIZE));
		return 0;
	}

	int arg_count = workload_args(argv[1]);
	if (argc < 2 + arg_count) {
		printf("armbench: %s needs %d arguments\n", argv[1], arg_count);
		return 2;
	}
	int frames = argc > 2 + arg_count ? atoi(argv[2 + arg_count]) : 50;
	if (frames <= 0 || !warm_up(argv[1], argv + 2, arg_count)) {
		printf("armbench: unknown workload %s, bad frame count or file\n", argv[1]);
		return 2;
	}

	TheDMACount = DMACount();
	*COUNT_ON = 1;
	run_frames(frames);
	*COUNT_OFF = 1;

	printf("frames %d cycles %d\n", frames, frames * TOTAL_RASTERS * CYCLES_PER_LINE);
	printf("dma halfwords %lu words %lu\n", (unsigned long)TheDMACount.halfwords, (unsigned long)TheDMACount.words);
	printf("pictures %08lx\n", (unsigned long)picture_fingerprint(FINGERPRINT_FRAMES));
	print_screen();
	return 0;
}
