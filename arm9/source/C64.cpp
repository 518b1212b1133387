// The machine object: construction, the raster-line loop and the end-of-frame work.
#include "C64.h"

#include "1541job.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"
#include "REU.h"
#include "SID.h"
#include "VIC.h"

C64 *TheC64 = nullptr;

char kbd_feedbuf[KBD_FEEDBUF_SIZE];
int kbd_feedbuf_pos = 0;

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
	TheCPU1541 = new MOS6502_1541(this, TheJob1541, TheDisplay, RAM1541, ROM1541);
	TheVIC = TheCPU->TheVIC = new MOS6569(this, TheDisplay, TheCPU, RAM, Char, Color);
	TheSID = TheCPU->TheSID = new MOS6581(this);
	TheCIA1 = TheCPU->TheCIA1 = new MOS6526_1(TheCPU, TheVIC);
	TheCIA2 = TheCPU->TheCIA2 = TheCPU1541->TheCIA2 = new MOS6526_2(TheCPU, TheVIC, TheCPU1541);
	TheIEC = TheCPU->TheIEC = new IEC(TheDisplay);
	TheREU = TheCPU->TheREU = new REU(TheCPU);

	// RAM powers up as alternating 64-byte runs of $00 and $FF
	uint8 *p = RAM;
	for (unsigned i = 0; i < 512; i++) {
		memset(p, 0x00, 64);
		memset(p + 64, 0xff, 64);
		p += 128;
	}
	for (unsigned i = 0; i < COLOR_RAM_SIZE; i++)
		Color[i] = rand() & 0x0f;
	memset(RAM1541, 0, DRIVE_RAM_SIZE);

	joykey = 0xff;
	for (int i = 0; i < 2; i++)
		joy_minx[i] = joy_maxx[i] = joy_miny[i] = joy_maxy[i] = 0;
	orig_kernal_1d84 = orig_kernal_1d85 = 0;

	c64_ctor2();
}

C64::~C64()
{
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
	TheCPU->Reset();
	TheSID->Reset();
	TheCIA1->Reset();
	TheCIA2->Reset();
	TheCPU1541->Reset();

	orig_kernal_1d84 = Kernal[0x1d84];
	orig_kernal_1d85 = Kernal[0x1d85];
	PatchKernal(ThePrefs.FastReset, ThePrefs.Emul1541Proc);
}

void C64::thread_func()
{
	while (!quit_thyself) {
		while (have_a_break) {
			TheDisplay->BufSwap();
			if (quit_thyself)
				return;
		}
		emulate_line();
	}
}

void C64::emulate_line()
{
	int cycles = TheVIC->EmulateLine();
	TheSID->EmulateLine();
	TheCIA1->EmulateLine(ThePrefs.CIACycles);
	TheCIA2->EmulateLine(ThePrefs.CIACycles);

	if (ThePrefs.Emul1541Proc) {
		int cycles_1541 = ThePrefs.FloppyCycles;
		TheCPU1541->CountVIATimers(cycles_1541);

		if (!TheCPU1541->Idle) {
			// The processor with more budget left runs the next instruction, the drive on a tie
			while (cycles >= 0 || cycles_1541 >= 0) {
				if (cycles > cycles_1541)
					cycles -= TheCPU->EmulateLine(1);
				else
					cycles_1541 -= TheCPU1541->EmulateLine(1);
			}
			return;
		}
	}
	TheCPU->EmulateLine(cycles);
}

void C64::VBlank(bool draw_frame)
{
	// Type one character of the feed when the KERNAL keyboard buffer is empty
	if (kbd_feedbuf[kbd_feedbuf_pos] != 0 && RAM[0xc6] == 0) {
		RAM[0x277] = kbd_feedbuf[kbd_feedbuf_pos];
		RAM[0xc6] = 1;
		kbd_feedbuf_pos++;
	}

	// The time-of-day clocks advance once per frame (50 Hz input)
	TheCIA1->CountTOD();
	TheCIA2->CountTOD();

	TheDisplay->PollKeyboard(TheCIA1->KeyMatrix, TheCIA1->RevMatrix, &joykey);

	TheCIA1->Joystick1 = poll_joystick(0);
	TheCIA1->Joystick2 = poll_joystick(1);

	if (!draw_frame)
		return;

	TheDisplay->Update();
	TheDisplay->BufSwap();

	// Speed measurement; a wait counts toward the next frame's measurement
	int now = GetMicroseconds();
	int elapsed = now - time_start;
	time_start = now;
	double speed_index = 20000.0 / (elapsed + 1) * ThePrefs.SkipFrames * 100;
	if (speed_index > 100 && ThePrefs.LimitSpeed) {
		usleep(ThePrefs.SkipFrames * 20000 - elapsed);
		speed_index = 100;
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

void C64::NMI()
{
	TheCPU->AsyncNMI();
}

void C64::Pause()
{
	have_a_break = true;
	TheSID->PauseSound();
}

void C64::Resume()
{
	have_a_break = false;
	TheSID->ResumeSound();
}

void C64::NewPrefs(Prefs *prefs)
{
	PatchKernal(prefs->FastReset, prefs->Emul1541Proc);

	TheDisplay->NewPrefs(prefs);

	// The bus gives up its drives before the job layer takes the image, and the reverse
	if (prefs->Emul1541Proc) {
		TheIEC->NewPrefs(prefs);
		TheJob1541->NewPrefs(prefs);
	} else {
		TheJob1541->NewPrefs(prefs);
		TheIEC->NewPrefs(prefs);
	}

	TheREU->NewPrefs(prefs);
	TheSID->NewPrefs(prefs);

	if (!ThePrefs.Emul1541Proc && prefs->Emul1541Proc)
		TheCPU1541->AsyncReset();
}

namespace {

struct KernalPatch {
	uint16 offset;
	uint8 trap;
	uint8 orig[2];
};

// Serial bus routines of the KERNAL and the trap number that replaces each
const KernalPatch iec_patches[] = {
	{ 0x0d40, 0x00, { 0x78, 0x20 } }, // Out
	{ 0x0d23, 0x01, { 0x78, 0x20 } }, // OutATN
	{ 0x0d36, 0x02, { 0x78, 0x20 } }, // OutSec
	{ 0x0e13, 0x03, { 0x78, 0xa9 } }, // In
	{ 0x0def, 0x04, { 0x78, 0x20 } }, // SetATN
	{ 0x0dbe, 0x05, { 0xad, 0x00 } }, // RelATN
	{ 0x0dcc, 0x06, { 0x78, 0x20 } }, // Turnaround
	{ 0x0e03, 0x07, { 0x20, 0xbe } }, // Release
};

} // namespace

void C64::PatchKernal(bool fast_reset, bool emul_1541_proc)
{
	// Fast reset: test one byte per page in the KERNAL's RAM test
	if (fast_reset) {
		Kernal[0x1d84] = 0xa0;
		Kernal[0x1d85] = 0x00;
	} else {
		Kernal[0x1d84] = orig_kernal_1d84;
		Kernal[0x1d85] = orig_kernal_1d85;
	}

	for (const KernalPatch &p : iec_patches) {
		if (emul_1541_proc) {
			Kernal[p.offset] = p.orig[0];
			Kernal[p.offset + 1] = p.orig[1];
		} else {
			Kernal[p.offset] = 0xf2;
			Kernal[p.offset + 1] = p.trap;
		}
	}

	// 1541 ROM: skip the checksum test, trap the idle loop, write sector and format track
	ROM1541[0x2ae4] = 0xea;
	ROM1541[0x2ae5] = 0xea;
	ROM1541[0x2ae8] = 0xea;
	ROM1541[0x2ae9] = 0xea;
	ROM1541[0x2c9b] = 0xf2;
	ROM1541[0x2c9c] = 0x00;
	ROM1541[0x3594] = 0x20;
	ROM1541[0x3595] = 0xf2;
	ROM1541[0x3596] = 0xf5;
	ROM1541[0x3597] = 0xf2;
	ROM1541[0x3598] = 0x01;
	ROM1541[0x3b0c] = 0xf2;
	ROM1541[0x3b0d] = 0x02;
}
