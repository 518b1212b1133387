/*
 * Feeds button input to calls that block until the keys change, by changing the keys from inside
 * the console's frame callback. ButtonSchedule and Chooser register as the frame listener when
 * built and clear it when destroyed, so their lifetimes must not overlap. ButtonsTest builds the
 * machine, and its choose() puts a Chooser in place before polling, because the browser runs
 * inside that poll.
 */
#include "buttons_fixture.h"

#include <cstdlib>
#include <cstring>

#include <nds.h>

#include "file.h"

void HoldButtons(u32 keys)
{
	host::TheConsole.SetButtons(keys);
	// The two low bits are active low: 3 means neither is held, and KEY_X alone leaves 2.
	u16 xy = IPC->buttons | 3;
	if (keys & KEY_X)
		xy &= ~1;
	if (keys & KEY_Y)
		xy &= ~2;
	IPC->buttons = xy;
}

ButtonSchedule::ButtonSchedule(std::vector<Step> steps, std::function<void(u64)> each)
	: steps(std::move(steps)), each(std::move(each))
{
	host::TheConsole.SetFrameListener(this);
}

ButtonSchedule::~ButtonSchedule()
{
	host::TheConsole.SetFrameListener(nullptr);
}

void ButtonSchedule::Frame(u64)
{
	frames++;
	if (frames > 5000) {
		ADD_FAILURE() << "a button wait does not end";
		std::_Exit(1);
	}
	if (each)
		each(frames);
	for (const Step &s : steps)
		if (s.frame == frames)
			HoldButtons(s.keys);
}

u64 VirtualTimeOf(const std::function<void()> &f)
{
	u64 start = host::TheConsole.NowNanoseconds();
	f();
	return host::TheConsole.NowNanoseconds() - start;
}

void ButtonsTest::SetUp()
{
	ASSERT_TRUE(ResetFrontEnd());
	c64 = TheC64 = new C64;
	memset(c64->Kernal, 0, KERNAL_ROM_SIZE);
	// High byte of the reset vector at $FFFD; with the low byte zeroed, the vector is $E000.
	c64->Kernal[0x1ffd] = 0xe0;
	c64->power_on();
}

void ButtonsTest::TearDown()
{
	host::TheConsole.SetFrameListener(nullptr);
	delete c64;
	TheC64 = nullptr;
	freeFileList();
}

std::string ButtonsTest::choose(const std::string &name)
{
	HoldButtons(KEY_L);
	Chooser chooser(name);
	testing::internal::CaptureStdout();
	c64->poll_joystick(1);
	return testing::internal::GetCapturedStdout();
}

Chooser::Chooser(std::string name) : name(std::move(name))
{
	host::TheConsole.SetFrameListener(this);
}

Chooser::~Chooser()
{
	host::TheConsole.SetFrameListener(nullptr);
}

void Chooser::Frame(u64)
{
	if (++frames > 2000) {
		ADD_FAILURE() << "the browser does not return";
		std::_Exit(1);
	}
	if (frames == 1)
		return;
	if (pressed || numFiles == 0) {
		HoldButtons(0);
		pressed = false;
		return;
	}
	int target = index_of_name();
	if (target < 0) {
		ADD_FAILURE() << name << " is not listed";
		std::_Exit(1);
	}
	// With the cursor on entry 0 and the target at 2, the frames go DOWN, nothing, DOWN, nothing,
	// A.
	HoldButtons(cursor_index() < target ? KEY_DOWN : KEY_A);
	pressed = true;
}

int Chooser::index_of_name() const
{
	fileEntry *e = fileList;
	while (e->prev)
		e = e->prev;
	for (int i = 0; e; e = e->next, i++)
		if (name == e->name)
			return i;
	return -1;
}

int Chooser::cursor_index() const
{
	int top = 0;
	// fileList is the entry on the first visible row, so the entries before it are those scrolled
	// off the top.
	for (fileEntry *e = fileList; e->prev; e = e->prev)
		top++;
	return top + cursorLine - LIST_FIRST_ROW;
}
