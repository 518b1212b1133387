// The text console: cursor positioning, clearing and scrolling as the file
// browser and the messages use them, and the map entries it writes.
#include <gtest/gtest.h>

#include <string>

#include "host/console.h"
#include "nds.h"

using host::TheConsole;

namespace {

// Feeds strings with escape sequences to the text console and checks the outcome at two levels:
// the characters it reports for a row, and the map entries and font tiles it leaves in video
// memory. Each test starts from a reset console on the sub engine. The banks must be mapped before
// the console is initialised, since its map and tiles lie in video memory.
class TextConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheConsole.Reset(host::ClockMode::Virtual);
        vramSetMainBanks(VRAM_A_MAIN_BG, VRAM_B_MAIN_BG, VRAM_C_SUB_BG, VRAM_D_LCD);
        map = BG_MAP_RAM_SUB(31);
        consoleInitDefault(map, BG_TILE_RAM_SUB(0), 16);
    }
    void write(const std::string &s) { TheConsole.text.Write(s.data(), s.size()); }
    // Trailing blanks are cut so that expected strings stay short; leading ones remain and so
    // check the column.
    std::string row(int r)
    {
        std::string s;
        for (int c = 0; c < 32; c++)
            s += TheConsole.text.CharAt(r, c);
        size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
    u16 *map;
};

TEST_F(TextConsoleTest, BrowserLayoutSequences)
{
    // Rows and columns count from 0: column 10 leaves ten blanks before the text.
    write("\x1b[4;10HLoad File");
    for (int r = 6; r <= 20; r++)
        write("\x1b[" + std::to_string(r) + ";4H" + "entry" + std::to_string(r) + "\x1b[K");
    write("\x1b[8;1H->");
    EXPECT_EQ(row(4), "          Load File");
    EXPECT_EQ(row(6), "    entry6");
    EXPECT_EQ(row(8), " -> entry8");
    EXPECT_EQ(row(20), "    entry20");
    EXPECT_EQ(TheConsole.text.Row(), 8);
    EXPECT_EQ(TheConsole.text.Column(), 3);

    write("\x1b[8;1H  ");   // blank the old cursor
    EXPECT_EQ(row(8), "    entry8");

    write("\x1b[10;4Hlong name here\x1b[10;4Hshort\x1b[K");   // clear to end of line
    EXPECT_EQ(row(10), "    short");
    EXPECT_EQ(row(11), "    entry11");

    write("\x1b[6;0H\x1b[0JLoading x ... ");   // clear from row 6 to the end
    EXPECT_EQ(row(4), "          Load File");
    EXPECT_EQ(row(6), "Loading x ...");
    for (int r = 7; r < 24; r++)
        EXPECT_EQ(row(r), "") << r;
}

TEST_F(TextConsoleTest, MapEntriesUseTheFontTilesInPaletteBank15)
{
    write("\x1b[2;3HA");
    // The character code is the tile number, and the top four bits choose palette bank 15.
    EXPECT_EQ(map[2 * 32 + 3], 0xF000 | 'A');
    EXPECT_EQ(map[2 * 32 + 4], 0xF000 | ' ');
    const u8 *tiles = (const u8 *)BG_TILE_RAM_SUB(0);
    int lit = 0;
    for (int i = 0; i < 32; i++) {
        u8 b = tiles['A' * 32 + i];
        // Each byte holds two pixels. A lit one has colour 15, which in bank 15 is palette entry
        // 15 * 16 + 15 = 255.
        lit += ((b & 15) == 15) + ((b >> 4) == 15);
        EXPECT_TRUE((b & 15) == 0 || (b & 15) == 15);
    }
    EXPECT_GT(lit, 10);
}

TEST_F(TextConsoleTest, NewlinesWrapAndScroll)
{
    for (int i = 0; i < 24; i++)
        write("line " + std::to_string(i) + "\n");
    EXPECT_EQ(row(0), "line 1");
    EXPECT_EQ(row(22), "line 23");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(map[0], 0xF000 | 'l');

    // Clearing the screen also moves the cursor home, as the next text lands on row 0.
    write("\x1b[2J");
    EXPECT_EQ(row(0), "");
    write(std::string(32, 'x') + "y");   // the 33rd character starts the next line
    EXPECT_EQ(row(0), std::string(32, 'x'));
    EXPECT_EQ(row(1), "y");
    // The position 99;99 clamps to row 23, column 31. Filling that last cell does not scroll yet,
    // so the other rows stay in place.
    write("\rz\x1b[5;0Ha\x1b[5mb\x1b[99;99Hq");   // unknown sequences are dropped; positions clamp
    EXPECT_EQ(row(1), "z");
    EXPECT_EQ(row(5), "ab");
    EXPECT_EQ(row(23), std::string(31, ' ') + "q");
}

TEST_F(TextConsoleTest, ConsoleOutsideVideoMemoryIsRefused)
{
    static u16 elsewhere[32 * 32];
    consoleInitDefault(elsewhere, BG_TILE_RAM_SUB(0), 16);
    write("A");
    EXPECT_EQ(elsewhere[0], 0);
    EXPECT_EQ(map[0], 0xF000 | 'A');   // the earlier console stays
}

}  // namespace
