// The desktop's parts without a window: the host keyboard's queue into the C64's matrix, the
// settings in the preferences file, the name typed to load a file, the file browser's list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/c64_file_name.h"
#include "host/c64_keyboard.h"
#include "host/desktop_settings.h"
#include "host/file_chooser.h"
#include "read_file.h"

namespace {

// What the keyboard did to the machine, as "scan:key+" / "scan:key-" / "scan:NMI".
std::vector<std::string> changes;
// The tests use this global itself as their scan loop's counter, so a change reported from inside
// KeyScan is stamped with the scan under way.
unsigned scan_number;

bool record_key(int key, bool down)
{
    changes.push_back(std::to_string(scan_number) + ":" + std::to_string(key) + (down ? "+" : "-"));
    return true;
}

bool record_restore()
{
    changes.push_back(std::to_string(scan_number) + ":NMI");
    return true;
}

// One host key event; `key` is a matrix key number or `c64key::RESTORE`, which the last case sends
// through the same Press and Release.
struct KeyStep {
    bool down;
    int key;
};

// Each case queues all its steps before the first scan, so the scan numbers in `expected` come
// from the keyboard's own spacing and not from when the steps were made.
TEST(C64Keyboard, ChangesReachTheMatrixInOrderAndLastLongEnoughForTheKernal)
{
    using host::C64Keyboard;
    constexpr unsigned H = C64Keyboard::HOLD_SCANS;
    struct Case {
        const char *what;
        std::vector<KeyStep> steps;   // all between two scans
        std::vector<std::string> expected;
    };
    // With H as the hold time, a tap goes down in scan 1 and up in scan 1 + H. A different key may
    // go down in that same scan, but the same key must also stay up for H scans, so its second
    // press lands at 1 + 2 * H. Where a key is never fully released, no "-" entry may appear.
    const Case CASES[] = {
        {.what = "a quick tap is held for the hold time",
         .steps = {{true, 10}, {false, 10}},
         .expected = {"1:10+", std::to_string(1 + H) + ":10-"}},
        {.what = "the next key waits for the one before to go up",
         .steps = {{true, 10}, {false, 10}, {true, 28}, {false, 28}},
         .expected = {"1:10+", std::to_string(1 + H) + ":10-", std::to_string(1 + H) + ":28+",
                      std::to_string(1 + 2 * H) + ":28-"}},
        {.what = "a key typed twice is seen up in between",
         .steps = {{true, 42}, {false, 42}, {true, 42}, {false, 42}},
         .expected = {"1:42+", std::to_string(1 + H) + ":42-", std::to_string(1 + 2 * H) + ":42+",
                      std::to_string(1 + 3 * H) + ":42-"}},
        {.what = "two keys held at once (SHIFT and 2)",
         .steps = {{true, 15}, {true, 59}},
         .expected = {"1:15+", "1:59+"}},
        {.what = "a key held by two host keys goes up with the last",
         .steps = {{true, 0}, {true, 0}, {false, 0}},
         .expected = {"1:0+"}},
        {.what = "RESTORE pulls the NMI line once, outside the matrix",
         .steps = {{true, 63}, {true, host::c64key::RESTORE}, {false, host::c64key::RESTORE}},
         .expected = {"1:63+", "1:NMI"}},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.what);
        C64Keyboard keyboard;
        C64Keyboard::Machine machine;
        machine.key = record_key;
        machine.restore = record_restore;
        keyboard.SetMachine(machine);
        changes.clear();
        for (const KeyStep &s : c.steps)
            s.down ? keyboard.Press(s.key) : keyboard.Release(s.key);
        // The latest expected change is at 1 + 3 * H; the further H scans give an unwanted extra
        // change time to show up in the exact comparison.
        for (scan_number = 1; scan_number <= 1 + 4 * H; scan_number++)
            keyboard.KeyScan();
        EXPECT_EQ(changes, c.expected);
    }
}

// ReleaseAll comes right after scan 1, yet the keys go up only at 1 + HOLD_SCANS: losing the focus
// does not cut the hold time short. No restore callback is set, as RESTORE is not pressed here.
TEST(C64Keyboard, LosingTheFocusLetsGoOfEveryKey)
{
    host::C64Keyboard keyboard;
    host::C64Keyboard::Machine machine;
    machine.key = record_key;
    keyboard.SetMachine(machine);
    changes.clear();
    scan_number = 1;
    keyboard.Press(15);
    keyboard.Press(10);
    keyboard.KeyScan();
    keyboard.ReleaseAll();
    keyboard.Release(10);   // the host's own release after the focus came back: nothing more
    // Scans 2 to 11 run here, so the releases are seen only while HOLD_SCANS is at most 10.
    for (scan_number = 2; scan_number < 12; scan_number++)
        keyboard.KeyScan();
    std::string up = std::to_string(1 + host::C64Keyboard::HOLD_SCANS);
    EXPECT_EQ(changes, (std::vector<std::string>{"1:15+", "1:10+", up + ":10-", up + ":15-"}));
}

// Gives each test an empty directory of its own. It is cleared before a test and not after, so the
// files of a run stay there until that test runs again.
class DesktopFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One directory per test: ctest runs them side by side
        dir = ::testing::TempDir() + "desktop_test_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/sub").c_str()), 0);
    }
    void write(const std::string &name, const std::string &bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the code under test opens it.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir;
};

TEST_F(DesktopFiles, SettingsReplaceTheirLinesAndKeepTheOthers)
{
    // Holds one line the settings do not own (DrivePath8) and two values that cannot be taken as
    // they are, so that loading and saving are both put to work.
    write("Tevro.fpr", "SkipFrames = 3\nDrivePath8 = /rd/64prgs\nREUSize = 1024K\nWindowScale = 9\n");
    host::DesktopSettings s;
    host::LoadDesktopSettings(dir + "/Tevro.fpr", &s);
    EXPECT_EQ(s.skip_frames, 3);
    EXPECT_EQ(s.reu, 0);     // not a size: none, as the machine reads it
    EXPECT_EQ(s.scale, 4);   // brought into range

    s.drive_processor = true;
    s.joystick_port = 1;
    std::string error;
    ASSERT_TRUE(host::SaveDesktopSettings(dir + "/Tevro.fpr", s, &error)) << error;
    std::string file = read_file(dir + "/Tevro.fpr");
    // Position 0 means the four lines keep their order and places, with the corrected values
    // written over the old ones. Emul1541Proc had no line before, so it may stand anywhere in the
    // file.
    EXPECT_EQ(file.find("SkipFrames = 3\nDrivePath8 = /rd/64prgs\nREUSize = NONE\nWindowScale = 4\n"), 0u) << file;
    EXPECT_NE(file.find("Emul1541Proc = TRUE\n"), std::string::npos) << file;
    host::DesktopSettings back;
    host::LoadDesktopSettings(dir + "/Tevro.fpr", &back);
    EXPECT_TRUE(back == s);

    // The directory `missing` does not exist, so the file cannot be created and the save must
    // report it.
    EXPECT_FALSE(host::SaveDesktopSettings(dir + "/missing/Tevro.fpr", s, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// A step forward must change the text shown in the row, and a step back must restore the whole
// struct, which also catches a row that disturbs another setting.
TEST_F(DesktopFiles, EverySettingStepsRoundAndBack)
{
    host::DesktopSettings start;
    size_t rows = host::SettingRows(start).size();
    for (size_t row = 0; row < rows; row++) {
        SCOPED_TRACE(host::SettingRows(start)[row].label);
        host::DesktopSettings s = start;
        host::ChangeSetting(&s, (int)row, 1);
        EXPECT_NE(host::SettingRows(s)[row].value, host::SettingRows(start)[row].value);
        host::ChangeSetting(&s, (int)row, -1);
        EXPECT_TRUE(s == start);
    }
}

// A D64 whose directory's first used entry (in its second slot) names the program
std::string d64_with(const std::string &name)
{
    std::string d(174848, '\0');
    // The 17 tracks before the directory track have 21 sectors each, which makes 357 sectors of
    // 256 bytes. One more sector skips the track's first, and 32 bytes skip the first slot: 91392
    // + 256 + 32 = 91680.
    size_t entry = 357 * 256 + 256 + 32;
    d[entry + 2] = (char)0x82;   // PRG, closed
    // The name field is 16 bytes, filled up with 0xa0. `name` must not be longer than 16
    // characters, or the unsigned subtraction wraps round.
    std::string padded = name + std::string(16 - name.size(), (char)0xa0);
    d.replace(entry + 5, 16, padded);
    return d;
}

TEST_F(DesktopFiles, TheLoadCommandNamesTheFirstProgramWhereTheFormatKeepsOne)
{
    std::string t64(0x40 + 32, '\0');
    t64.replace(0, 3, "C64");
    t64[0x22] = 1;
    t64[0x40] = 1;
    // The name starts 0x10 into the entry at 0x40 and is padded with spaces; the command must drop
    // those at the end but keep the one between the words.
    t64.replace(0x50, 16, "TAPE GAME       ");
    struct Case {
        const char *file;
        std::string bytes;
        const char *command;
    };
    // The X64 image is a D64 moved along by 64 bytes. The P00 string needs its explicit length
    // because it contains zero bytes. In e.d64 the quote would end the typed name early, and
    // f.d64, at 1000 bytes, ends long before the directory at 91392.
    const Case CASES[] = {
        {.file = "a.d64", .bytes = d64_with("ELITE"), .command = "LOAD\"ELITE\",8,1\n"},
        {.file = "b.x64", .bytes = std::string(64, 'h') + d64_with("X GAME"), .command = "LOAD\"X GAME\",8,1\n"},
        {.file = "c.t64", .bytes = t64, .command = "LOAD\"TAPE GAME\",8,1\n"},
        {.file = "d.p00", .bytes = std::string("C64File\0HELLO\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x08", 28),
         .command = "LOAD\"HELLO\",8,1\n"},
        // what cannot be typed, or no name at all: the first file
        {.file = "e.d64", .bytes = d64_with("A\"B"), .command = "LOAD\"*\",8,1\n"},
        {.file = "f.d64", .bytes = std::string(1000, '\0'), .command = "LOAD\"*\",8,1\n"},
        {.file = "g.prg", .bytes = "\x01\x08", .command = "LOAD\"*\",8,1\n"},
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.file);
        write(c.file, c.bytes);
        EXPECT_EQ(host::LoadCommandFor(dir + "/" + c.file), c.command);
    }
}

TEST_F(DesktopFiles, TheBrowserOffersRecentFilesThenFoldersThenUsableFiles)
{
    // The list must leave out notes.txt, README and .hidden.prg, while a.D64 shows that the case
    // of the extension does not matter.
    for (const char *name : {"b.prg", "a.D64", "notes.txt", "game.lnx", "README", ".hidden.prg"})
        write(name, "x");
    host::RecentFiles recent;
    // SetUp emptied the directory, so there is no such file yet and the list starts empty.
    recent.Load(dir + "/recent");
    recent.Add(dir + "/gone.d64");
    recent.Add(dir + "/b.prg");
    recent.Add(dir + "/b.prg");
    // A second object reads the file back, and nothing asked the first to save, so Add must have
    // written it. The newest path comes first, and b.prg, added twice, is kept once.
    host::RecentFiles again;
    again.Load(dir + "/recent");
    EXPECT_EQ(again.Paths(), (std::vector<std::string>{dir + "/b.prg", dir + "/gone.d64"}));

    std::vector<std::string> labels;
    // gone.d64 was never created: it stays among the stored paths but is not offered. b.prg
    // appears twice, as a recent file and in its folder.
    for (const host::ChooserEntry &e : host::ListFolder(dir, again.Paths()))
        labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"recent: b.prg", "..", "sub/", "a.D64", "b.prg", "game.lnx"}));
}

}  // namespace
