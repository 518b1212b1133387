// The keyboard picture and hit tables as linked into the program.
#include <gtest/gtest.h>

#include "display_layout.h"
#include "keyboard/keyboard.h"

namespace {

TEST(KeyboardData, HitTablesFollowTheTouchCodeLayout)
{
	std::vector<int> shifted = expected_hits(false), plain = expected_hits(true);
	for (int i = 0; i < 512; i++) {
		EXPECT_EQ(keyboard_Hit[i], shifted[i]) << "shifted picture, cell " << i % 32 << "," << i / 32;
		EXPECT_EQ(keyboard_Hit_Shift[i], plain[i]) << "plain picture, cell " << i % 32 << "," << i / 32;
	}
}

TEST(KeyboardData, KeyCapsSitOnTheirCells)
{
	EXPECT_EQ(keyboard_Palette[0], 0);
	for (int picture = 0; picture < 2; picture++) {
		SCOPED_TRACE(picture ? "shifted picture" : "plain picture");
		int background = picture_pixel(picture, 1, 1);
		for (const KeyRow &r : key_rows()) {
			for (const Span &s : r.spans) {
				if (r.row == 10 && s.first == 0)
					continue; // bare case left of SPACE
				SCOPED_TRACE(testing::Message() << "key with code " << s.code << " at column " << s.first);
				int x0 = s.first * 8, x1 = s.last * 8 + 7, y0 = r.row * 8;
				// The cap fills its cells up to a one-pixel gap on the right and a gap row below
				for (int x = x0; x < x1; x++) {
					EXPECT_NE(picture_pixel(picture, x, y0 + 6), background) << "x " << x;
					EXPECT_EQ(picture_pixel(picture, x, y0 + 15), background) << "x " << x;
				}
				for (int y = y0; y < y0 + 16; y++)
					EXPECT_EQ(picture_pixel(picture, x1, y), background) << "y " << y;
				// Something is written on the cap's face besides its own colour
				int face = picture_pixel(picture, x0 + 1, y0 + 1);
				bool labelled = false;
				for (int y = y0; y < y0 + 12; y++)
					for (int x = x0; x < x1; x++)
						labelled |= picture_pixel(picture, x, y) != face && picture_pixel(picture, x, y) != background;
				EXPECT_TRUE(labelled || s.code == 32) << "unlabelled key";
			}
		}
	}
}

} // namespace
