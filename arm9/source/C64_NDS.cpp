// Console-specific part of the machine: tick timer, platform hooks and the button poll.
#include "C64.h"

#include <nds.h>
#include <strings.h>

#include "CIA.h"
#include "Display.h"
#include "Prefs.h"
#include "file.h"

char kbd_feedbuf[KBD_FEEDBUF_SIZE];
int kbd_feedbuf_pos = 0;

int current_joystick = 1;
int switchstick = 0;
int space = 0;

const int KEY_SPACE = 60;

// Timers 0 and 1 cascaded count the bus clock divided by 1024
static uint32 timer_count()
{
	uint16 hi = TIMER_DATA(1);
	uint16 lo = TIMER_DATA(0);
	uint16 hi2 = TIMER_DATA(1);
	if (hi2 != hi)
		lo = TIMER_DATA(0);
	return (static_cast<uint32>(hi2) << 16) | lo;
}

void StartTimers()
{
	TIMER_CR(0) = 0;
	TIMER_CR(1) = 0;
	TIMER_DATA(0) = 0;
	TIMER_DATA(1) = 0;
	TIMER_CR(1) = TIMER_ENABLE | TIMER_CASCADE;
	TIMER_CR(0) = TIMER_ENABLE | TIMER_DIV_1024;
}

// Milliseconds since StartTimers (a tick is 1024 bus cycles, 30.6 microseconds)
uint32 GetTicks()
{
	return static_cast<uint32>(static_cast<uint64>(timer_count()) * 1024 * 1000 / BUS_CLOCK);
}

// Microseconds since StartTimers, wrapping after about 36 minutes
uint32 GetMicroseconds()
{
	return static_cast<uint32>(static_cast<uint64>(timer_count()) * 1024 * 1000000 / 33513982);
}

void Pause(unsigned long ms)
{
	uint32 start = GetTicks();
	while (GetTicks() - start < ms)
		platformBusyWait(1000);
}

void usleep(unsigned long microSeconds)
{
	platformBusyWait(microSeconds);
}

void C64::c64_ctor1()
{
	StartTimers();
}

void C64::c64_ctor2() {}

void C64::c64_dtor() {}

void C64::open_close_joysticks(int, int, int, int) {}

static u32 wait_for_release(u32 keys, u32 button)
{
	while (keys & button) {
		scanKeys();
		keys = keysHeld();
	}
	return keys;
}

namespace {

// Joystick lines, low while their button is held
const uint8 JOY_UP = 0x01;
const uint8 JOY_DOWN = 0x02;
const uint8 JOY_LEFT = 0x04;
const uint8 JOY_RIGHT = 0x08;
const uint8 JOY_FIRE = 0x10;

struct JoystickButton {
	u32 buttons;
	uint8 line;
};

const JoystickButton JOYSTICK_BUTTONS[] = {
	{ KEY_UP | KEY_Y, JOY_UP },
	{ KEY_DOWN, JOY_DOWN },
	{ KEY_LEFT, JOY_LEFT },
	{ KEY_RIGHT, JOY_RIGHT },
	{ KEY_A, JOY_FIRE },
};

// What a held button does; returns the buttons held afterwards
struct ButtonCommand {
	u32 button;
	u32 (*action)(C64 &c64, u32 keys);
};

u32 hold_space(C64 &c64, u32 keys)
{
	c64.TheDisplay->KeyPress(KEY_SPACE, c64.TheCIA1->KeyMatrix, c64.TheCIA1->RevMatrix);
	space = 1;
	return keys;
}

u32 run_builtin_program(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_X);
	c64.Pause();
	load_prg(&c64, builtin_prg, BUILTIN_PRG_SIZE);
	c64.Resume();
	kbd_buf_feed("\rRUN\r");
	return keys;
}

// The file browser: a snapshot is loaded, any other choice becomes drive 8 and is listed
u32 browse_files(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_L);
	c64.Pause();

	const char *chosen = dotextmenu();
	char path[256];
	strncpy(path, chosen ? chosen : "", sizeof(path) - 1);
	path[sizeof(path) - 1] = 0;

	// A snapshot brings back its own program and disk, a cartridge starts itself: nothing is
	// typed after either
	size_t len = strlen(path);
	bool snapshot = len >= 4 && strcasecmp(path + len - 4, ".fss") == 0;
	bool cartridge = chosen == REMOVE_CARTRIDGE || (len >= 4 && strcasecmp(path + len - 4, ".crt") == 0);
	if (chosen == REMOVE_CARTRIDGE) {
		c64.DetachCartridge();
		kbd_buf_feed("");
	} else if (cartridge) {
		c64.AttachCartridge(path);
		kbd_buf_feed("");
	} else if (snapshot) {
		c64.LoadSnapshotAndDisk(path);
		kbd_buf_feed("");
	} else if (chosen) {
		// A program file is served by the host-directory drive of its folder
		if (IsProgramFile(path))
			*strrchr(path, '/') = 0;
		Prefs *prefs = new Prefs(ThePrefs);
		strcpy(prefs->DrivePath[0], path);
		c64.NewPrefs(prefs);
		ThePrefs = *prefs;
		delete prefs;
	}

	c64.Resume();
	if (chosen && !snapshot && !cartridge)
		kbd_buf_feed("\rLOAD\"$\",8\rLIST\r");
	return keys;
}

u32 cursor_up(C64 &, u32 keys)
{
	kbd_buf_feed("\x91");
	return wait_for_release(keys, KEY_UP);
}

u32 cursor_down(C64 &, u32 keys)
{
	kbd_buf_feed("\x11");
	return wait_for_release(keys, KEY_DOWN);
}

// LOAD over the block count, past the quoted name, ",8,1" over the type; then clear and RUN
u32 load_listed_file(C64 &, u32 keys)
{
	char cmd[KBD_FEEDBUF_SIZE];
	sprintf(cmd, "LOAD%s,8,1     \r%s\rRUN\r",
		"\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d", "\x93");
	keys = wait_for_release(keys, KEY_A);
	kbd_buf_feed(cmd);
	return keys;
}

u32 save_disk_snapshot(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_SELECT);
	c64.SaveDiskSnapshot();
	return keys;
}

u32 reset_machine(C64 &c64, u32 keys);

// The cartridge comes out, and the machine starts without it
u32 remove_cartridge(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_START);
	if (c64.TheCartridge)
		c64.DetachCartridge();
	return reset_machine(c64, keys);
}

u32 save_cartridge(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_RIGHT);
	c64.SaveCartridge();
	return keys;
}

// R held with a second button
const ButtonCommand R_COMMANDS[] = {
	{ KEY_UP, cursor_up },
	{ KEY_DOWN, cursor_down },
	{ KEY_A, load_listed_file },
	{ KEY_SELECT, save_disk_snapshot },
	{ KEY_START, remove_cartridge },
	{ KEY_RIGHT, save_cartridge },
};

u32 r_shortcut(C64 &c64, u32 keys)
{
	for (const ButtonCommand &c : R_COMMANDS)
		if (keys & c.button)
			keys = c.action(c64, keys);
	return keys;
}

// Every other poll with SELECT held swaps the port the buttons drive
u32 swap_joystick_port(C64 &, u32 keys)
{
	if (switchstick == 0) {
		keys = wait_for_release(keys, KEY_SELECT);
		current_joystick ^= 1;
		switchstick = 1;
	} else {
		switchstick = 0;
	}
	return keys;
}

u32 reset_machine(C64 &c64, u32 keys)
{
	keys = wait_for_release(keys, KEY_START);
	c64.PatchKernal(ThePrefs.FastReset);
	kbd_feedbuf[0] = 0;
	kbd_feedbuf_pos = 0;
	c64.Reset();
	return keys;
}

// In this order, each seeing the buttons still held after the one before
const ButtonCommand BUTTON_COMMANDS[] = {
	{ KEY_B, hold_space },
	{ KEY_X, run_builtin_program },
	{ KEY_L, browse_files },
	{ KEY_R, r_shortcut },
	{ KEY_SELECT, swap_joystick_port },
	{ KEY_START, reset_machine },
};

} // namespace

uint8 C64::poll_joystick(int port)
{
	if (space == 1) {
		TheDisplay->KeyRelease(KEY_SPACE, TheCIA1->KeyMatrix, TheCIA1->RevMatrix);
		space = 0;
	}

	scanKeys();
	u32 keys = keysHeld();
	keysUp();

	if (port != current_joystick)
		return 0xff;

	uint8 j = 0xff;
	for (const JoystickButton &b : JOYSTICK_BUTTONS)
		if (keys & b.buttons)
			j &= ~b.line;
	for (const ButtonCommand &c : BUTTON_COMMANDS)
		if (keys & c.button)
			keys = c.action(*this, keys);
	return j;
}

void kbd_buf_feed(const char *s)
{
	strncpy(kbd_feedbuf, s, KBD_FEEDBUF_SIZE - 1);
	kbd_feedbuf[KBD_FEEDBUF_SIZE - 1] = 0;
	kbd_feedbuf_pos = 0;
}

// Types one character of the feed when the KERNAL keyboard buffer is empty
void kbd_buf_update(C64 *thec64)
{
	if (kbd_feedbuf[kbd_feedbuf_pos] != 0 && thec64->RAM[0xc6] == 0) {
		thec64->RAM[0x277] = kbd_feedbuf[kbd_feedbuf_pos];
		thec64->RAM[0xc6] = 1;
		kbd_feedbuf_pos++;
	}
}

void load_prg(C64 *thec64, const uint8 *prg, int prg_size)
{
	if (prg_size < 3)
		return;
	unsigned adr = prg[0] | (prg[1] << 8);
	for (int i = 2; i < prg_size && adr <= 0xffff; i++)
		thec64->RAM[adr++] = prg[i];
}

void poll_input() {}
