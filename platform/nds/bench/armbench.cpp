// Instruction-count benchmark of the main program under qemu-arm: builds the machine as the console
// program does, runs a workload past its warm-up, then marks N frames for the counting plugin.
//
// Usage: armbench ready|scroll|demo [FRAMES]   count FRAMES frames (default 50) of the workload
//        armbench --map                         print the plugin's fb= and c64= ranges
#include <nds.h>

#include "C64.h"
#include "Display.h"
#include "Prefs.h"
#include "SID.h"
#include "VIC.h"
#include "main.h"
#include "sound9.h"

namespace {

// Stores to these addresses switch the plugin's counting on and off
volatile uint32 *const COUNT_ON = reinterpret_cast<volatile uint32 *>(0x0A000000);
volatile uint32 *const COUNT_OFF = reinterpret_cast<volatile uint32 *>(0x0A000004);


const int BOOT_FRAMES = 150;
const int TYPE_FRAMES = 120;
const int DEMO_FRAMES = 300;

const int CYCLES_PER_LINE = 63;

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

// The machine of main(): the console's forced settings, the linked-in ROM images (what load_rom
// falls back to on a card without them), the display's frame buffer in main RAM and video memory
// behind it
void build_machine()
{
	set_console_prefs();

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

// Brings the machine to the state the workload measures
bool warm_up(const char *workload)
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
	return false;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		printf("usage: armbench ready|scroll|demo [FRAMES] | --map\n");
		return 2;
	}
	build_machine();

	if (strcmp(argv[1], "--map") == 0) {
		uint32 fb = reinterpret_cast<uint32>(bufmem);
		uint32 ram = reinterpret_cast<uint32>(TheC64->RAM);
		printf("fb=%lx:%lx,c64=%lx:%lx\n", (unsigned long)fb, (unsigned long)(fb + BITMAP_MOD * DISPLAY_Y),
			(unsigned long)ram, (unsigned long)(ram + C64_RAM_SIZE));
		return 0;
	}

	int frames = argc > 2 ? atoi(argv[2]) : 50;
	if (frames <= 0 || !warm_up(argv[1])) {
		printf("armbench: unknown workload %s or bad frame count\n", argv[1]);
		return 2;
	}

	*COUNT_ON = 1;
	run_frames(frames);
	*COUNT_OFF = 1;

	printf("frames %d cycles %d\n", frames, frames * TOTAL_RASTERS * CYCLES_PER_LINE);
	print_screen();
	return 0;
}
