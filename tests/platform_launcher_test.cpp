// The launcher with stand-in programs: headless runs are repeatable byte for
// byte (screenshots and WAV), follow the script, and the window front end
// without a display says so and fails cleanly.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "read_file.h"
#include "run_command.h"

namespace {

// Runs the launcher as a child process through a shell and judges it from outside, by exit status,
// captured output and the files it leaves. SetUp gives each test its own directory with an rd
// subdirectory for the card and a script.txt for the input; headless() builds arguments that point
// into it, run() executes them and TearDown deletes the tree. The statuses expected are 0 for
// success, 2 for a refused option, script or missing file, and 1 when no display can be opened.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The environment text comes before the program on the shell line, so it may be an assignment or a
// whole env command. Nothing is quoted here: a path with a space has to arrive already escaped.
RunResult run(const std::string &arguments, const std::string &environment = "")
{
    return RunCommand(environment + " " STANDIN_TEVRO " " + arguments);
}

// Reads a big-endian number, the byte order of PNG: 00 00 01 80 gives 384. The unsigned char casts
// keep bytes from 0x80 up from being sign-extended, and the first byte is widened before its shift
// by 24 because an int could overflow. The caller must ensure that at + 3 lies inside the string.
u_int32_t be32(const std::string &s, size_t at)
{
    return (u_int32_t)(unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 |
           (unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A directory of this run's own: test runs of several builds may overlap
        std::string templ = ::testing::TempDir() + "launcher_test_XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer.
        dir = mkdtemp(&templ[0]);
        system(("mkdir -p " + dir + "/rd").c_str());
        // The leading numbers are not in ascending order and the button appears in both cases, so
        // every scripted run covers these too.
        write_file(dir + "/script.txt",
                   "# press A for a while, tap the lower screen\n"
                   "10 press A\n"
                   "40 release a\n"
                   "20 pen 100 50\n"
                   "30 penup\n");
    }
    // The tag keeps the outputs of several runs apart, while all of them share one card directory
    // and one script.
    std::string headless(const std::string &tag)
    {
        // --verbose: the console's drawing on the text console reaches standard error too
        return "--headless --verbose --rd " + dir + "/rd --frames 60 --script " + dir + "/script.txt" +
               " --screenshot 25:" + dir + "/" + tag + "_both.png" +
               " --screenshot 25:bitmap:" + dir + "/" + tag + "_bitmap.png" +
               " --screenshot 50:top:" + dir + "/" + tag + "_top.png" +
               " --wav " + dir + "/" + tag + ".wav";
    }
    void TearDown() override { system(("rm -rf " + dir).c_str()); }
    std::string dir;
};

TEST_F(LauncherTest, HeadlessRunsAreRepeatableAndFollowTheScript)
{
    RunResult first = run(headless("a"));
    RunResult second = run(headless("b"));
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(first.output.find("stand-in ready"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("frame 50 replies"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("\x1b"), std::string::npos);   // escapes are not copied to stderr

    for (const char *name : {"_both.png", "_bitmap.png", "_top.png", ".wav"}) {
        std::string a = read_file(dir + "/a" + name), b = read_file(dir + "/b" + name);
        // Two empty files would also compare equal. 44 bytes is the length of a plain WAV header,
        // so the recording must hold samples too.
        ASSERT_GT(a.size(), 44u) << name;
        EXPECT_TRUE(a == b) << name;
    }
    std::string both = read_file(dir + "/a_both.png"), bitmap = read_file(dir + "/a_bitmap.png");
    // After the 8-byte signature come the length and type of the first chunk, 4 bytes each, which
    // puts the width at offset 16 and the height at 20. 256 x 384 is two 256 x 192 screens, one
    // above the other.
    EXPECT_EQ(both.compare(1, 3, "PNG"), 0);
    EXPECT_EQ(be32(both, 16), 256u);
    EXPECT_EQ(be32(both, 20), 384u);
    EXPECT_EQ(be32(bitmap, 16), 384u);
    EXPECT_EQ(be32(bitmap, 20), 256u);

    // 60 PAL frames (273 / 13,684 s each) at 32768 Hz, 4 bytes per stereo frame, and not silent.
    std::string wav = read_file(dir + "/a.wav");
    // This comes to about 39,223.9 stereo frames, so 39,224 frames or 156,940 bytes fit. The loop
    // above has already ensured more than 44 bytes; with fewer, the unsigned subtraction would
    // wrap.
    EXPECT_NEAR((double)(wav.size() - 44) / 4, 60 * 32768 * 273 / 13684.0, 1.0);
    EXPECT_EQ(wav.size() % 4, 0u);
    EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos);
}

TEST_F(LauncherTest, ScriptChangesThePicture)
{
    ASSERT_EQ(run(headless("a")).status, 0);
    ASSERT_EQ(run(headless("b")).status, 0);
    // headless() names the same script file each time, so emptying it is enough to change the
    // input. Runs a and b must match first, or a difference in c would prove nothing. Without the
    // script A is not held, and the square is drawn with 50 instead of 200.
    write_file(dir + "/script.txt", "");
    ASSERT_EQ(run(headless("c")).status, 0);
    EXPECT_TRUE(read_file(dir + "/a_bitmap.png") == read_file(dir + "/b_bitmap.png"));
    EXPECT_FALSE(read_file(dir + "/c_bitmap.png") == read_file(dir + "/a_bitmap.png"));
}

TEST_F(LauncherTest, BadOptionsAndScriptsAreRefused)
{
    static const char *const CASES[] = {
        "--frames 10",                              // needs --headless
        "--headless --frames x",
        "--headless --screenshot 0:x.png",
        "--headless --screenshot 5:",
        "--headless --bogus",
        "--headless -autostart",                    // needs a file
        "--headless -8",
        "--headless -keybuf",
        "--headless -warp",                         // for the window
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run names every argument list that was
    // wrongly accepted.
    for (const char *args : CASES) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    }
    // The command line itself is well formed here, so status 2 has to come from the script, and
    // the message must name the line, counted from 1.
    write_file(dir + "/bad.txt", "5 press Q\n");
    RunResult r = run("--headless --frames 5 --script " + dir + "/bad.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("line 1"), std::string::npos) << r.output;
}

TEST_F(LauncherTest, HelpDocumentsTheOptions)
{
    for (const char *help : {"--help", "-help"}) {
        RunResult r = run(help);
        EXPECT_EQ(r.status, 0);
        for (const char *word : {"--headless", "--frames", "--script", "--screenshot", "bitmap", "--wav", "32768",
                                 "--bench", "--rd", "type", "-autostart FILE", "-8 FILE", "-keybuf TEXT", "-warp",
                                 "-autostart-warp", "+sound", "-default", "Page Up = RESTORE"})
            EXPECT_NE(r.output.find(word), std::string::npos) << help << ": " << word;
    }
}

TEST_F(LauncherTest, BenchReportsSpeedAndMemory)
{
    // Only the fixed words of the report are compared, as speed and memory differ between
    // machines.
    RunResult r = run("--headless --bench --frames 20 --rd " + dir + "/rd");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("20 frames in"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("of a PAL C64, peak memory"), std::string::npos) << r.output;
}

TEST_F(LauncherTest, FileOnTheCommandLineBecomesDrive8)
{
    // The stored drive 8 names a file that does not exist. The program prints a drive only when
    // stat succeeds, so a drive line can only come from the command line's file.
    write_file(dir + "/rd/Tevro.fpr", "SkipFrames = 2\nDrivePath8 = /rd/old\n");
    // 174,848 bytes is 683 sectors of 256 bytes, the size of a plain 35-track D64 image.
    write_file(dir + "/game.d64", std::string(174848, 'x'));
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x08 escape. The first two bytes are the load address 0x0801, low byte first.
    write_file(dir + "/my game.prg", "\x01\x08" "abc");
    std::string tmp = dir + "/tmp";
    system(("mkdir -p " + tmp).c_str());
    struct Case {
        const char *option;   // before the file: none, or the usual desktop emulator's
        const char *file;
        const char *drive;
    };
    // The doubled backslash leaves one for the shell, which keeps the space inside the argument.
    // No size is expected for the directory, since that depends on the host's file system.
    static const Case CASES[] = {
        {.option = "", .file = "/game.d64", .drive = "drive 8 /rd/.autostart.d64: 174848 bytes"},
        // a directory holding the program
        {.option = "", .file = "/my\\ game.prg", .drive = "drive 8 /rd/.autostart: "},
        {.option = "-autostart ", .file = "/game.d64", .drive = "drive 8 /rd/.autostart.d64: 174848 bytes"},
        {.option = "-9 ", .file = "/game.d64", .drive = "drive 9 /rd/.autostart.d64: 174848 bytes"},
    };
    for (const Case &c : CASES) {
        // TMPDIR points into the test's own directory so that leftovers can be counted below.
        RunResult r = run("--headless --frames 5 --rd " + dir + "/rd " + c.option + dir + c.file, "TMPDIR=" + tmp);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.drive), std::string::npos) << c.option << r.output;
    }
    EXPECT_EQ(read_file(dir + "/rd/Tevro.fpr"), "SkipFrames = 2\nDrivePath8 = /rd/old\n");
    DIR *d = opendir(tmp.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (readdir(d))
        entries++;
    closedir(d);
    EXPECT_EQ(entries, 2);   // only . and ..: the temporary files are gone
    EXPECT_EQ(run("--headless --frames 5 --rd " + dir + "/rd " + dir + "/missing.d64").status, 2);
}

TEST_F(LauncherTest, DefaultLeavesTheCardsPreferencesUnread)
{
    write_file(dir + "/rd/Tevro.fpr", "DrivePath8 = /rd/disk.d64\n");
    write_file(dir + "/rd/disk.d64", std::string(174848, 'x'));
    std::string tmp = dir + "/tmp";
    system(("mkdir -p " + tmp).c_str());
    // The run without -default shows that these preferences do produce a drive line; only then
    // does its absence in the second run mean anything.
    RunResult normal = run("--headless --frames 5 --rd " + dir + "/rd", "TMPDIR=" + tmp);
    EXPECT_NE(normal.output.find("drive 8 /rd/disk.d64"), std::string::npos) << normal.output;
    RunResult defaults = run("--headless --frames 5 -default --rd " + dir + "/rd", "TMPDIR=" + tmp);
    EXPECT_EQ(defaults.status, 0) << defaults.output;
    EXPECT_EQ(defaults.output.find("drive 8"), std::string::npos) << defaults.output;
    EXPECT_EQ(read_file(dir + "/rd/Tevro.fpr"), "DrivePath8 = /rd/disk.d64\n");
}

TEST_F(LauncherTest, WindowWithoutDisplayFailsWithAHint)
{
    // The user's choice of driver fails to open; without a choice SDL falls back to a driver
    // that shows nothing, which is no display either.
    for (const char *driver : {"SDL_VIDEODRIVER=x11", "-u SDL_VIDEODRIVER"}) {
        // The driver text completes the env command, either as an assignment or as one more
        // variable to unset.
        RunResult r = run("--rd " + dir + "/rd", std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + driver);
        EXPECT_EQ(r.status, 1) << driver;
        EXPECT_NE(r.output.find("tevro: no display available; use --headless"), std::string::npos) << r.output;
        // The first and last match coincide, so the message appears once. If it were absent both
        // would be npos and equal, which the check above rules out.
        EXPECT_EQ(r.output.find("tevro:"), r.output.rfind("tevro:")) << r.output;
    }
}

}  // namespace
