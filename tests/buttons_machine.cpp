// The X button in a whole machine with the real ROM images: the built-in program is typed
// into running and shows its titles, colours and a moving sprite in the frame buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <nds.h>

#include "Display.h"
#include "buttons_fixture.h"

namespace {

// Pixels of one colour in the frame buffer, and their mean column and line
int count_colour(int colour, double *mean_x, double *mean_y)
{
	int n = 0;
	double sx = 0, sy = 0;
	for (int y = 0; y < DISPLAY_Y; y++)
		for (int x = 0; x < DISPLAY_X; x++)
			if (bufmem[y * BITMAP_MOD + x] == colour) {
				n++;
				sx += x;
				sy += y;
			}
	*mean_x = n ? sx / n : 0;
	*mean_y = n ? sy / n : 0;
	return n;
}

TEST(ButtonsMachine, XStartsTheBuiltInProgram)
{
	TestCard card;
	ASSERT_TRUE(ResetFrontEnd());
	RunningC64 machine;
	ASSERT_TRUE(machine.roms_loaded());
	ASSERT_TRUE(machine.WaitForText("READY.", 300));
	current_joystick = 1;

	HoldButtons(KEY_X);
	ButtonSchedule release({ { 3, 0 } });
	ASSERT_TRUE(machine.WaitForText("TEVRO PRESENTS", 100)) << machine.ScreenText();
	std::string screen = machine.ScreenText();
	EXPECT_NE(screen.find("A COMMODORE 64 ON TWO"), std::string::npos) << screen;
	EXPECT_NE(screen.find("SCREENS, IN COLOUR"), std::string::npos) << screen;
	EXPECT_EQ(screen.find("READY."), std::string::npos) << "the program keeps running\n" << screen;

	// The ball (light red) moves; the border changes colour; the second title line cycles colours
	std::set<int> borders;
	std::set<int> title_colours;
	double x0, y0, x1, y1;
	// The program turns the sprite on a frame after the titles
	machine.RunFrames(2);
	int ball0 = count_colour(10, &x0, &y0);
	for (int i = 0; i < 50; i++) {
		machine.RunFrames(1);
		borders.insert(bufmem[0]);
		for (int col = 6; col < 27; col++)
			title_colours.insert(machine.c64->Color[40 * 11 + col] & 15);
	}
	int ball1 = count_colour(10, &x1, &y1);
	EXPECT_GT(ball0, 200);
	EXPECT_GT(ball1, 200);
	EXPECT_GT(std::abs(x1 - x0) + std::abs(y1 - y0), 20.0) << "the ball stays at " << x0 << ", " << y0;
	EXPECT_GE(borders.size(), 4u);
	EXPECT_EQ(title_colours.size(), 8u);
	EXPECT_EQ(bufmem[(35 + 12 * 8) * BITMAP_MOD + 40], 0) << "black background";
}

} // namespace
