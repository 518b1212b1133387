// Buttons on the simulated console, held and released on a schedule of C64 frames, and a
// machine whose display and file browser are in their start-up state.
#ifndef BUTTONS_FIXTURE_H
#define BUTTONS_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "C64.h"
#include "harness.h"
#include "host/console.h"

// Holds exactly `keys`: the D-pad, A, B, L, R, START and SELECT in the key register, X and Y
// in the transfer region as the second processor publishes them.
void HoldButtons(u32 keys);

// Changes the held buttons at given frame boundaries (frame 1 is the first boundary after
// construction); `each` sees every boundary before the step of that frame is applied.
// A call that waits for more than 5000 frames fails the test and ends the program.
class ButtonSchedule : public host::FrameListener {
public:
	struct Step {
		u64 frame;
		u32 keys;
	};
	explicit ButtonSchedule(std::vector<Step> steps, std::function<void(u64)> each = nullptr);
	~ButtonSchedule() override;
	void Frame(u64) override;

	u64 frames = 0;

private:
	std::vector<Step> steps;
	std::function<void(u64)> each;
};

// The file browser's user: lets L go at the second frame (the first may come before the poll
// has scanned the keys), then moves the cursor down to the entry `name` and presses A; each press
// lasts one frame and is followed by a frame with nothing held. A browser that does not return
// within 2000 frames fails the test and ends the program.
class Chooser : public host::FrameListener {
public:
	explicit Chooser(std::string name);
	~Chooser() override;
	void Frame(u64) override;

	int frames = 0;

private:
	int index_of_name() const;
	int cursor_index() const;

	std::string name;
	bool pressed = false;
};

// Nanoseconds of virtual time that `f` took
u64 VirtualTimeOf(const std::function<void()> &f);

// A machine without ROM images (its reset vector points at an empty KERNAL), on a fresh
// console and memory card, with the browser's first call made and the button state initial
class ButtonsTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	// Presses L in the call for port 1 and chooses `name` in the browser; the console output
	std::string choose(const std::string &name);

	TestCard card;
	C64 *c64 = nullptr;
};

#endif
