// The button poll: joystick byte, port rule and every shortcut, driven step by step on the
// simulated console; the program loader and the keyboard feed.
#include <cstring>
#include <string>

#include <nds.h>

#include "CIA.h"
#include "CPUC64.h"
#include "Display.h"
#include "Prefs.h"
#include "buttons_fixture.h"

namespace {

const u64 FRAME_NS = host::Console::FRAME_NS;

// SPACE is key 60: row 7, column 4 of the matrix
bool space_down(C64 *c64)
{
	// A pressed key is a 0 bit. RevMatrix holds the same key with row and column exchanged, so bit
	// 4 of KeyMatrix[7] must always agree with bit 7 of RevMatrix[4].
	bool in_matrix = !(c64->TheCIA1->KeyMatrix[7] & 0x10);
	EXPECT_EQ(in_matrix, !(c64->TheCIA1->RevMatrix[4] & 0x80));
	return in_matrix;
}

std::string feed()
{
	// Only the part still to be typed: from the read position up to the terminating zero byte.
	return std::string(kbd_feedbuf + kbd_feedbuf_pos);
}

TEST_F(ButtonsTest, OnlyThePortOfTheButtonsGetsTheJoystickAndTheShortcuts)
{
	// A port has the buttons when its number equals current_joystick. The other port reads 0xff,
	// and B does not press SPACE there. B never shows in the joystick byte itself: UP and B
	// together give 0xfe, the same as UP alone.
	struct Case {
		int current, port;
		u32 keys;
		uint8 joystick;
		bool space;
	} const cases[] = {
		{ .current = 1, .port = 0, .keys = KEY_UP | KEY_B, .joystick = 0xff, .space = false },
		{ .current = 1, .port = 1, .keys = KEY_UP | KEY_B, .joystick = 0xfe, .space = true },
		{ .current = 0, .port = 0, .keys = KEY_UP | KEY_B, .joystick = 0xfe, .space = true },
		{ .current = 0, .port = 1, .keys = KEY_UP | KEY_B, .joystick = 0xff, .space = false },
	};
	for (const Case &c : cases) {
		current_joystick = c.current;
		HoldButtons(c.keys);
		EXPECT_EQ(c64->poll_joystick(c.port), c.joystick) << "current " << c.current << " port " << c.port;
		EXPECT_EQ(space_down(c64), c.space) << "current " << c.current << " port " << c.port;
		HoldButtons(0);
		// The release goes through the same port as the press, so the next case starts with SPACE
		// up.
		c64->poll_joystick(c.port);
		EXPECT_FALSE(space_down(c64));
	}
}

TEST_F(ButtonsTest, JoystickMapping)
{
	// Each direction or fire clears one bit of 0xff: UP 1, DOWN 2, LEFT 4, RIGHT 8, A 16. LEFT
	// with RIGHT gives 0xff - 4 - 8 = 0xf3, so opposite directions are both passed on. Y clears
	// the same bit as UP, and holding both changes nothing more.
	struct Case {
		u32 keys;
		uint8 joystick;
	} const cases[] = {
		{ .keys = 0, .joystick = 0xff },
		{ .keys = KEY_UP, .joystick = 0xfe },
		{ .keys = KEY_DOWN, .joystick = 0xfd },
		{ .keys = KEY_LEFT, .joystick = 0xfb },
		{ .keys = KEY_RIGHT, .joystick = 0xf7 },
		{ .keys = KEY_A, .joystick = 0xef },
		{ .keys = KEY_Y, .joystick = 0xfe },
		{ .keys = KEY_UP | KEY_Y, .joystick = 0xfe },
		{ .keys = KEY_LEFT | KEY_RIGHT, .joystick = 0xf3 },
		{ .keys = KEY_UP | KEY_DOWN | KEY_LEFT | KEY_RIGHT | KEY_A, .joystick = 0xe0 },
		{ .keys = KEY_B, .joystick = 0xff },
	};
	for (const Case &c : cases) {
		HoldButtons(c.keys);
		EXPECT_EQ(c64->poll_joystick(1), c.joystick) << "keys " << std::hex << c.keys;
	}
}

// The end-of-frame call polls port 0 and then port 1; the machine runs in between frames
TEST_F(ButtonsTest, SpaceOnBHeldBetweenFramesOnlyWhenPortOneHasTheButtons)
{
	for (int current : { 1, 0 }) {
		current_joystick = current;
		HoldButtons(KEY_B);
		c64->poll_joystick(0);
		EXPECT_EQ(space_down(c64), current == 0) << "after the port 0 call, current " << current;
		// With current_joystick 0 this call lifts the SPACE that the port 0 call has just pressed,
		// so the machine would not see the key between frames.
		c64->poll_joystick(1);
		EXPECT_EQ(space_down(c64), current == 1) << "between frames, current " << current;
		c64->VBlank(false);
		EXPECT_EQ(space_down(c64), current == 1) << "between frames, current " << current;
		HoldButtons(0);
		c64->VBlank(false);
		EXPECT_FALSE(space_down(c64));
	}
}

TEST_F(ButtonsTest, JoystickByteIsTheButtonsHeldWhenTheCallBegan)
{
	struct Case {
		u32 keys;
		uint8 joystick;
	} const cases[] = {
		{ .keys = KEY_LEFT | KEY_SELECT, .joystick = 0xfb },
		{ .keys = KEY_DOWN | KEY_RIGHT | KEY_START, .joystick = 0xf5 },
		{ .keys = KEY_A | KEY_X, .joystick = 0xef },
		{ .keys = KEY_UP | KEY_R, .joystick = 0xfe },
	};
	for (const Case &c : cases) {
		current_joystick = 1;
		// The SELECT case changes both current_joystick and switchstick, so each case sets them
		// again and does not depend on the one before.
		switchstick = 0;
		HoldButtons(c.keys);
		uint8 j = 0;
		ButtonSchedule release({ { 4, 0 } });
		u64 waited = VirtualTimeOf([&] { j = c64->poll_joystick(1); });
		// The keys go up at the fourth boundary, and boundaries 1 to 4 enclose three whole frames.
		// By then nothing is held, so a byte built after the wait would be 0xff instead of, say,
		// 0xfb for LEFT.
		EXPECT_GE(waited, 3 * FRAME_NS) << "keys " << std::hex << c.keys;
		EXPECT_EQ(j, c.joystick) << "keys " << std::hex << c.keys;
		EXPECT_EQ(host::TheConsole.Buttons(), 0u);
	}
}

TEST_F(ButtonsTest, RWithCursorKeysAndATypesCursorMovesAndTheLoadCommand)
{
	// The command is typed over a directory line. LOAD fills columns 0 to 3 and 19 cursor-right
	// codes skip to column 23, past the block count and the quoted name, which stay on screen as
	// part of the command. ",8,1" then overwrites the file type and the spaces blank what may
	// follow it. After RETURN, the line with $93 clears the screen and RUN follows.
	const std::string load = "LOAD" + std::string(19, '\x1d') + ",8,1     \r\x93\rRUN\r";
	struct Case {
		u32 keys;
		std::vector<ButtonSchedule::Step> steps;
		std::string typed;
		// Feed seen at frame 2, while the call still waits
		std::string while_waiting;
	} const cases[] = {
		{ .keys = KEY_R | KEY_UP, .steps = { { 3, KEY_R } }, .typed = "\x91", .while_waiting = "\x91" },
		{ .keys = KEY_R | KEY_DOWN, .steps = { { 3, KEY_R } }, .typed = "\x11", .while_waiting = "\x11" },
		{ .keys = KEY_R | KEY_UP | KEY_DOWN, .steps = { { 3, KEY_R | KEY_DOWN }, { 6, 0 } }, .typed = "\x11", .while_waiting = "\x91" },
		{ .keys = KEY_R | KEY_A, .steps = { { 3, KEY_R } }, .typed = load, .while_waiting = "" },
		{ .keys = KEY_UP | KEY_A, .steps = { { 3, 0 } }, .typed = "", .while_waiting = "" },
	};
	for (const Case &c : cases) {
		// Empties the feed, so text from the previous case cannot pass for this one's.
		kbd_buf_feed("");
		HoldButtons(c.keys);
		std::string seen;
		// Frame 2 comes before any step of the table, so `seen` shows whether the text was fed at
		// the press or only after the release. Cursor moves are fed at once, the LOAD command
		// after A is let go. With UP and DOWN both held, UP is served first; once it is released
		// DOWN replaces the feed, leaving $11 alone and not $91 $11.
		ButtonSchedule schedule(c.steps, [&](u64 frame) {
			if (frame == 2)
				seen = feed();
		});
		c64->poll_joystick(1);
		EXPECT_EQ(kbd_feedbuf_pos, 0);
		EXPECT_EQ(feed(), c.typed) << "keys " << std::hex << c.keys;
		EXPECT_EQ(seen, c.while_waiting) << "keys " << std::hex << c.keys;
		HoldButtons(0);
	}
}

TEST_F(ButtonsTest, SelectSwapsThePortOnReleaseAndTheNextPressOnlyRearms)
{
	struct Step {
		u32 keys;
		bool released_during_call;
		int port;
		int current_after, switchstick_after;
	} const steps[] = {
		{ .keys = KEY_SELECT, .released_during_call = true, .port = 1, .current_after = 0, .switchstick_after = 1 }, // swap when released
		{ .keys = KEY_SELECT, .released_during_call = false, .port = 0, .current_after = 0, .switchstick_after = 0 }, // new press: re-arm only
		{ .keys = KEY_SELECT, .released_during_call = true, .port = 0, .current_after = 1, .switchstick_after = 1 }, // still held next frame: swap back
		{ .keys = 0, .released_during_call = false, .port = 1, .current_after = 1, .switchstick_after = 1 },
		{ .keys = KEY_SELECT, .released_during_call = false, .port = 1, .current_after = 1, .switchstick_after = 0 },
		{ .keys = KEY_SELECT, .released_during_call = true, .port = 1, .current_after = 0, .switchstick_after = 1 },
	};
	int n = 0;
	// The rows build on each other through current_joystick and switchstick, so their order
	// matters. Each row polls the port that has the buttons at that moment: after the first swap
	// that is port 0, after the second port 1 again.
	for (const Step &s : steps) {
		HoldButtons(s.keys);
		// An empty schedule still counts frames, so a call that wrongly waits for a release ends
		// at the frame limit instead of hanging.
		ButtonSchedule release(s.released_during_call ? std::vector<ButtonSchedule::Step>{ { 2, 0 } }
		                                               : std::vector<ButtonSchedule::Step>{});
		u64 waited = VirtualTimeOf([&] { c64->poll_joystick(s.port); });
		EXPECT_EQ(waited > FRAME_NS, s.released_during_call) << "step " << n;
		EXPECT_EQ(current_joystick, s.current_after) << "step " << n;
		EXPECT_EQ(switchstick, s.switchstick_after) << "step " << n;
		n++;
	}
}

TEST_F(ButtonsTest, StartEmptiesTheFeedPatchesTheKernalAndResets)
{
	kbd_buf_feed("LIST\r");
	// A half-typed feed: START has to rewind the read position as well as empty the text.
	kbd_feedbuf_pos = 2;
	c64->Kernal[0x0d40] = c64->Kernal[0x0d41] = 0;
	// 0x55 differs from both bytes expected here, so the checks pass only if the call writes them.
	// Offsets count from $E000, which makes 0x1d84 the address $FD84.
	c64->Kernal[0x1d84] = c64->Kernal[0x1d85] = 0x55;
	ThePrefs.FastReset = true;

	HoldButtons(KEY_START);
	ButtonSchedule release({ { 3, 0 } });
	MOS6510State cpu;
	c64->TheCPU->GetState(&cpu);
	// Clear beforehand, so the pending reset found at the end comes from this call.
	ASSERT_EQ(cpu.intr[INT_RESET], 0);
	u64 waited = VirtualTimeOf([&] { c64->poll_joystick(1); });

	EXPECT_GE(waited, 2 * FRAME_NS);
	EXPECT_EQ(kbd_feedbuf[0], 0);
	EXPECT_EQ(kbd_feedbuf_pos, 0);
	EXPECT_EQ(c64->Kernal[0x0d40], 0xf2);
	EXPECT_EQ(c64->Kernal[0x0d41], 0x00);
	EXPECT_EQ(c64->Kernal[0x1d84], 0xa0);
	EXPECT_EQ(c64->Kernal[0x1d85], 0x00);
	c64->TheCPU->GetState(&cpu);
	EXPECT_EQ(cpu.intr[INT_RESET], 1);
}

TEST_F(ButtonsTest, XLoadsTheBuiltInProgramAndTypesRun)
{
	ASSERT_EQ(BUILTIN_PRG_SIZE, 10372);
	ASSERT_EQ(builtin_prg[0], 0x01);
	ASSERT_EQ(builtin_prg[1], 0x08);
	// The file is 2 bytes of load address and 10370 of program. Filling 10371 bytes leaves one
	// marker just behind the program, which must still be 0xaa afterwards.
	memset(c64->RAM + 0x0801, 0xaa, 10371);

	HoldButtons(KEY_X);
	ButtonSchedule release({ { 3, 0 } }, [&](u64) { EXPECT_FALSE(c64->have_a_break); });
	u64 waited = VirtualTimeOf([&] { c64->poll_joystick(1); });

	EXPECT_GE(waited, 2 * FRAME_NS);
	EXPECT_EQ(memcmp(c64->RAM + 0x0801, builtin_prg + 2, 10370), 0);
	EXPECT_EQ(c64->RAM[0x0801 + 10370], 0xaa);
	EXPECT_EQ(feed(), "\rRUN\r");
	EXPECT_EQ(kbd_feedbuf_pos, 0);
	EXPECT_FALSE(c64->have_a_break);
}

TEST_F(ButtonsTest, LoadPrgStoresFromTheLoadAddressAndDropsWhatLiesAboveFfff)
{
	// The first two bytes are the load address, low byte first; with fewer than two nothing is
	// stored. In the last case 7 and 8 land at $FFFE and $FFFF, while 9 and 10 are dropped.
	struct Case {
		std::vector<uint8> prg;
		uint16 first;
		std::vector<uint8> ram; // expected from `first` on
	} const cases[] = {
		{ .prg = {}, .first = 0x0000, .ram = { 0x11, 0x11 } },
		{ .prg = { 0x00 }, .first = 0x0000, .ram = { 0x11, 0x11 } },
		{ .prg = { 0x00, 0x10 }, .first = 0x1000, .ram = { 0x11 } },
		{ .prg = { 0x00, 0x10, 0x42 }, .first = 0x0fff, .ram = { 0x11, 0x42, 0x11 } },
		{ .prg = { 0x01, 0x08, 1, 2, 3 }, .first = 0x0800, .ram = { 0x11, 1, 2, 3, 0x11 } },
		{ .prg = { 0xfe, 0xff, 7, 8, 9, 10 }, .first = 0xfffe, .ram = { 7, 8 } },
	};
	for (const Case &c : cases) {
		memset(c64->RAM, 0x11, C64_RAM_SIZE);
		load_prg(c64, c.prg.data(), int(c.prg.size()));
		for (size_t i = 0; i < c.ram.size(); i++)
			EXPECT_EQ(c64->RAM[uint16(c.first + i)], c.ram[i]) << "program of " << c.prg.size() << " bytes, byte " << i;
		EXPECT_EQ(c64->RAM[0], 0x11) << "nothing wraps to $0000";
	}
}

TEST_F(ButtonsTest, FeedTypesOneCharacterPerFrameIntoAnEmptyKeyboardBuffer)
{
	// Longer text is cut so that the terminating zero byte still fits.
	kbd_buf_feed(std::string(300, 'A').c_str());
	EXPECT_EQ(strlen(kbd_feedbuf), size_t(KBD_FEEDBUF_SIZE - 1));

	kbd_buf_feed("\x91Z");
	// $C6 counts the keys waiting in the KERNAL's buffer at $0277. No KERNAL runs here, so the
	// test sets it to 0 itself to act as the reader that takes the key.
	c64->RAM[0xc6] = 0;
	kbd_buf_update(c64);
	EXPECT_EQ(c64->RAM[0x277], 0x91);
	EXPECT_EQ(c64->RAM[0xc6], 1);
	// Wiping the character but leaving the count at 1 makes a wrongly typed second one visible.
	c64->RAM[0x277] = 0;
	kbd_buf_update(c64);
	EXPECT_EQ(c64->RAM[0x277], 0) << "waits while the KERNAL buffer holds a key";
	c64->RAM[0xc6] = 0;
	kbd_buf_update(c64);
	EXPECT_EQ(c64->RAM[0x277], 'Z');
	c64->RAM[0xc6] = 0;
	kbd_buf_update(c64);
	EXPECT_EQ(c64->RAM[0xc6], 0) << "the zero byte ends the feed";
	// The position stays on the zero byte after both characters, so further updates type nothing.
	EXPECT_EQ(kbd_feedbuf_pos, 2);
}

} // namespace
