// Inputs: the ARM9 key scan (key register plus the ARM7's X, Y and pen bits,
// newly pressed, released, auto-repeat), the ARM7's key register and touch
// controller, the touch typist's key cells and tap timing, script parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "host/script.h"
#include "host/touch_typist.h"
#include "nds.h"

using host::ARM7;
using host::ARM9;
using host::Console;
using host::TheConsole;

namespace {

// Drives the simulated console's buttons and pen, or the typist and the script parser that feed
// such input, and compares what the program side reads with exact expected values. The key scan
// tests set both input sources first and then call scanKeys(), which also moves the virtual clock.
// The typing tests turn a character into a tap position and look the position up in a table of
// codes, or step the typist frame by frame and record the pen as a string. The fixture restarts
// the shared console before each test, so times and key states start fresh.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { TheConsole.Reset(host::ClockMode::Virtual); }
    // The selected processor outlives a test, and the touch controller test ends with the ARM7
    // selected.
    void TearDown() override { Console::SelectCpu(ARM9); }
};

TEST_F(InputTest, ScanCombinesKeyRegisterWithTheArm7Buttons)
{
    TheConsole.SetButtons(KEY_A | KEY_L | KEY_X);
    // A cleared bit means pressed. X is held too but has no bit here, so only A and L drop out of
    // 0x3FF.
    EXPECT_EQ((u16)REG_KEYINPUT, 0x3FF & ~(KEY_A | KEY_L));
    // These bits are also low when pressed, apart from bit 7, which is set while the hinge is
    // closed. Clearing bits 0 and 6 gives 0x3E.
    IPC->buttons = 0x7F & ~BIT(0) & ~BIT(6);   // as the ARM7 publishes: X down, pen down
    scanKeys();
    // The quotient is 9,975,153.46 ns. Two scans make 19,950,306.93 ns and the later check expects
    // 19,950,306, so fractions are cut off, not rounded.
    EXPECT_EQ(TheConsole.NowNanoseconds(), 9975153u);   // half a PAL frame: 273 s / 27,368
    EXPECT_EQ(keysHeld(), KEY_A | KEY_L | KEY_X | KEY_TOUCH);
    EXPECT_EQ(keysDown(), KEY_A | KEY_L | KEY_X | KEY_TOUCH);
    TheConsole.SetButtons(KEY_L);
    IPC->buttons = 0x7F | BIT(7);   // everything up, hinge closed
    scanKeys();
    EXPECT_EQ(keysHeld(), KEY_L | KEY_LID);
    // L stayed down across both scans, so it is held but not newly pressed.
    EXPECT_EQ(keysDown(), KEY_LID);
    EXPECT_EQ(keysUp(), KEY_A | KEY_X | KEY_TOUCH);
    EXPECT_EQ(TheConsole.NowNanoseconds(), 19950306u);   // a PAL frame: 273 s / 13,684
}

TEST_F(InputTest, HeldKeyRepeatsAfterThirtyScansThenEveryFifteen)
{
    // All seven low-active bits are set, as zeros would read as X, Y or the pen being down.
    IPC->buttons = 0x7F;
    TheConsole.SetButtons(KEY_DOWN);
    std::vector<int> repeats;
    // Counting from 1 makes the press itself scan 1. Stopping at 80 leaves out the next repeat,
    // due at 90.
    for (int scan = 1; scan <= 80; scan++) {
        scanKeys();
        if (keysDownRepeat() & KEY_DOWN)
            repeats.push_back(scan);
    }
    EXPECT_EQ(repeats, (std::vector<int>{1, 30, 45, 60, 75}));
}

TEST_F(InputTest, Arm7KeyRegisterAndTouchController)
{
    Console::SelectCpu(ARM7);
    EXPECT_EQ((u16)REG_KEYXY, 0x7F);
    TheConsole.SetButtons(KEY_Y | KEY_LID);
    TheConsole.SetPen(true, 120, 150);
    // Y clears bit 1 and the pen clears bit 6, while the closed lid sets bit 7: 0x7F becomes 0x3D,
    // then 0xBD.
    EXPECT_EQ((u16)REG_KEYXY, (0x7F & ~BIT(1) & ~BIT(6)) | BIT(7));
    touchPosition t = touchReadXY();
    EXPECT_EQ(t.px, 120);
    EXPECT_EQ(t.py, 150);
    // The raw readings only have to be nonzero with the pen down; the pixel position must match
    // exactly.
    EXPECT_NE(t.x, 0);
    EXPECT_NE(t.y, 0);
    TheConsole.SetPen(false, 0, 0);
    t = touchReadXY();
    // The OR is zero only if every one of the six fields is zero.
    EXPECT_EQ(t.x | t.y | t.px | t.py | t.z1 | t.z2, 0);
}

// Touch codes per cell column for cell rows 2, 4, 6, 8 and 10 (each key two rows high).
const int HIT[5][32] = {
    {149, 149, 49, 49, 50, 50, 51, 51, 52, 52, 53, 53, 54, 54, 55, 55, 56, 56, 57, 57, 48, 48, 43, 43, 45, 45,
     146, 146, 147, 147, 8, 8},
    {33, 33, 33, 81, 81, 87, 87, 69, 69, 82, 82, 84, 84, 89, 89, 85, 85, 73, 73, 79, 79, 80, 80, 34, 34, 42, 42,
     35, 35, 128, 128, 128},
    {0, 0, 37, 37, 65, 65, 83, 83, 68, 68, 70, 70, 71, 71, 72, 72, 74, 74, 75, 75, 76, 76, 58, 58, 59, 59, 61, 61,
     10, 10, 10, 10},
    {38, 38, 39, 39, 39, 90, 90, 88, 88, 67, 67, 86, 86, 66, 66, 78, 78, 77, 77, 44, 44, 46, 46, 47, 47, 39, 39,
     39, 20, 20, 21, 21},
    {255, 255, 255, 255, 255, 255, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 1, 1, 3,
     3, 5, 5, 7, 7},
};

// Turns a screen position into the code of the key under it. Cells are 8 pixels wide and high,
// counted from y = 96, and two cell rows share one table row. For example (36, 148) is column 4,
// row 6, so HIT[2][4] gives 65, the A key.
int code_at(int x, int y)
{
    int column = x / 8, row = (y - 96) / 8;
    EXPECT_GE(column, 1);
    EXPECT_LE(column, 31);
    EXPECT_GE(row, 2);
    EXPECT_LE(row, 11);
    return HIT[(row - 2) / 2][column];
}

TEST_F(InputTest, TypedCharactersLandOnTheirKeys)
{
    struct Case {
        char character;
        int code;
        bool shift;
    };
    // Characters on the same key share a code and differ in shift: '4' would be 52 without it, '$'
    // is 52 with it. Letters need no shift in either case.
    static const Case CASES[] = {
        {.character = 'A', .code = 65, .shift = false},
        {.character = 'z', .code = 90, .shift = false},
        {.character = 'G', .code = 71, .shift = false},
        {.character = '0', .code = 48, .shift = false},
        {.character = '9', .code = 57, .shift = false},
        {.character = ' ', .code = 32, .shift = false},
        {.character = '\n', .code = 10, .shift = false},
        {.character = '\b', .code = 8, .shift = false},
        {.character = '$', .code = 52, .shift = true},
        {.character = '"', .code = 50, .shift = true},
        {.character = '!', .code = 49, .shift = true},
        {.character = ',', .code = 44, .shift = false},
        {.character = '<', .code = 44, .shift = true},
        {.character = '?', .code = 47, .shift = true},
        {.character = '@', .code = 34, .shift = false},
        {.character = '*', .code = 42, .shift = false},
        {.character = '+', .code = 43, .shift = false},
        {.character = '-', .code = 45, .shift = false},
        {.character = '=', .code = 61, .shift = false},
        {.character = ':', .code = 58, .shift = false},
        {.character = '[', .code = 58, .shift = true},
        {.character = ';', .code = 59, .shift = false},
        {.character = '^', .code = 35, .shift = false},
        {.character = '_', .code = 149, .shift = false},
        // Keys without a character
        {.character = host::TYPE_RUN_STOP, .code = 0, .shift = false},
        {.character = host::TYPE_RETURN, .code = 10, .shift = false},
        {.character = host::TYPE_DEL, .code = 8, .shift = false},
        {.character = host::TYPE_HOME, .code = 147, .shift = false},
        {.character = host::TYPE_CLR, .code = 147, .shift = true},
        {.character = host::TYPE_CRSR_DOWN, .code = 20, .shift = false},
        {.character = host::TYPE_CRSR_UP, .code = 20, .shift = true},
        {.character = host::TYPE_CRSR_RIGHT, .code = 21, .shift = false},
        {.character = host::TYPE_CRSR_LEFT, .code = 21, .shift = true},
        {.character = host::TYPE_F1, .code = 1, .shift = false},
        {.character = host::TYPE_F2, .code = 1, .shift = true},
        {.character = host::TYPE_F3, .code = 3, .shift = false},
        {.character = host::TYPE_F4, .code = 3, .shift = true},
        {.character = host::TYPE_F5, .code = 5, .shift = false},
        {.character = host::TYPE_F6, .code = 5, .shift = true},
        {.character = host::TYPE_F7, .code = 7, .shift = false},
        {.character = host::TYPE_F8, .code = 7, .shift = true},
        {.character = host::TYPE_RESTORE, .code = 128, .shift = false},
        {.character = host::TYPE_CTRL, .code = 33, .shift = false},
        {.character = host::TYPE_COMMODORE, .code = 38, .shift = false},
    };
    for (const Case &c : CASES) {
        host::KeyTap tap;
        // Stops the test on failure, because the lines below use the position stored in tap.
        ASSERT_TRUE(host::FindKeyTap(c.character, &tap)) << c.character;
        EXPECT_EQ(code_at(tap.x, tap.y), c.code) << c.character;
        EXPECT_EQ(tap.shift, c.shift) << c.character;
    }
    host::KeyTap shift = host::ShiftTap();
    // Code 39 stands at columns 2 to 4 and again at 25 to 27 of its row, so either place passes.
    EXPECT_EQ(code_at(shift.x, shift.y), 39);
    host::KeyTap none;
    EXPECT_FALSE(host::FindKeyTap('~', &none));
    EXPECT_FALSE(host::FindKeyTap('\t', &none));
    // An int counter can reach 256 and end the loop. Since all these bytes must be refused, the
    // TYPE_ constants accepted above have to lie below 128.
    for (int byte = 128; byte < 256; byte++)   // the bytes of UTF-8 text beyond ASCII
        EXPECT_FALSE(host::FindKeyTap((char)byte, &none)) << byte;
}

TEST_F(InputTest, ShiftedCharacterIsTypedAsShiftKeyShift)
{
    host::TouchTypist typist;
    typist.Type("\"");
    host::KeyTap key, shift = host::ShiftTap();
    host::FindKeyTap('"', &key);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 20; frame++) {
        typist.Frame(TheConsole);
        std::string s = "-";
        // Records S for the shift position, K for the quote's key, ? for anywhere else and - for
        // pen up.
        if (TheConsole.PenDown())
            s = TheConsole.PenX() == key.x && TheConsole.PenY() == key.y ? "K"
                : TheConsole.PenX() == shift.x && TheConsole.PenY() == shift.y ? "S" : "?";
        seen.push_back(s);
    }
    std::string timeline;
    for (const std::string &s : seen)
        timeline += s;
    // Each tap holds the pen for three frames and lifts it for three: shift at frames 0 to 2, the
    // key at 6 to 8, shift again at 12 to 14.
    EXPECT_EQ(timeline, "SSS---KKK---SSS-----");
    EXPECT_FALSE(typist.Busy());
}

// Text for the C64 at READY waits for the probe and lets other typing go ahead
bool c64_is_ready = false;

TEST_F(InputTest, TextWaitsForTheReadyProbeAndOtherTypingGoesAhead)
{
    host::TouchTypist typist;
    // The lambda captures nothing and reads the global flag, so the loop below can change the
    // answer between frames.
    typist.SetReadyProbe([] { return c64_is_ready; });
    c64_is_ready = false;
    typist.TypeWhenReady("1");
    typist.Type("2");
    host::KeyTap one, two;
    host::FindKeyTap('1', &one);
    host::FindKeyTap('2', &two);
    std::string timeline;
    for (int frame = 0; frame < 20; frame++) {
        // Set before Frame() runs, so the probe already answers true in frame 10.
        c64_is_ready = frame >= 10;
        typist.Frame(TheConsole);
        timeline += !TheConsole.PenDown() ? '-' : TheConsole.PenX() == one.x && TheConsole.PenY() == one.y ? '1'
                    : TheConsole.PenX() == two.x && TheConsole.PenY() == two.y ? '2' : '?';
    }
    // The 2 was queued second but is typed at once, while the 1 starts in frame 10, the first
    // ready one.
    EXPECT_EQ(timeline, "222-------111-------");
    EXPECT_FALSE(typist.Busy());
}

TEST_F(InputTest, ScriptParsing)
{
    std::vector<host::ScriptEvent> events;
    std::string error;
    // The comment and the blank line yield no events, so nine lines give seven. The script also
    // mixes key name case, a carriage return before a line end, and lines out of frame order.
    ASSERT_TRUE(host::ParseScript("# comment\n"
                                  "20 release a\n"
                                  "\n"
                                  "10 press A start\r\n"
                                  "10 tap 12 150\n"
                                  "15 type LOAD\"$\",8\\n\n"
                                  "15 type {clr}{C=}A{F8}{RESTORE}\n"
                                  "16 pen 0 191\n"
                                  "17 penup\n",
                                  &events, &error))
        << error;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, host::ScriptEvent::Press);   // sorted by frame, stable
    EXPECT_EQ(events[0].keys, KEY_A | KEY_START);
    EXPECT_EQ(events[1].kind, host::ScriptEvent::Tap);
    EXPECT_EQ(events[1].x, 12);
    // The script holds a backslash and an n here, which the parser turns into a real line feed.
    EXPECT_EQ(events[2].text, "LOAD\"$\",8\n");
    // Names in braces become single TYPE_ characters, in lower case too, and the plain A between
    // them is kept.
    EXPECT_EQ(events[3].text, std::string({host::TYPE_CLR, host::TYPE_COMMODORE, 'A', host::TYPE_F8, host::TYPE_RESTORE}));
    EXPECT_EQ(events[4].y, 191);
    EXPECT_EQ(events[5].kind, host::ScriptEvent::PenUp);
    // The release came first in the script but has the highest frame, so it sorts last.
    EXPECT_EQ(events[6].frame, 20u);

    // In order: a frame that is no number, a missing key, an unknown key, x beyond 255, a missing
    // y, an unknown command, a negative frame, an unknown name in braces and an unclosed brace.
    static const char *const BAD[] = {"x press A\n", "5 press\n", "5 press Q\n", "5 tap 256 0\n",
                                      "5 tap 1\n", "5 jump\n", "-5 penup\n", "5 type {HOM}\n",
                                      "5 type A{HOME\n"};
    for (const char *bad : BAD) {
        EXPECT_FALSE(host::ParseScript(bad, &events, &error)) << bad;
        // Compares only the start of the message, so the wording after the line number is free to
        // change.
        EXPECT_EQ(error.compare(0, 6, "line 1"), 0) << error;
    }
}

}  // namespace
