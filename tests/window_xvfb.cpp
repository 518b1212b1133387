// The window front end under a virtual X server, driven with synthetic key and mouse events
// (xdotool) and read back from the server's frame buffer: the C64 text at 2x pixel for pixel,
// the pen after a resize, the host keyboard as the C64's (typing, held keys, two at once,
// RUN/STOP+RESTORE), pause and warp, the snapshot key and the file browser, the settings menu,
// the monitor's 'x'.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/touch_typist.h"
#include "read_file.h"

namespace {

// A child process with the given environment additions; stdin from a pipe, stdout and stderr
// to files.
struct Child {
    // The value -1 means no child is running. Stop() signals only a positive pid, because kill()
    // with -1 would reach every process the user may signal.
    pid_t pid = -1;
    int input = -1;

    // The ASSERT macros leave only the function they stand in, and that function must return void.
    // A failure here is therefore recorded in the test result, not returned to the caller.
    void Start(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &out,
               const std::string &err)
    {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(pipe_fds[0], 0);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            // The child must not keep the pipe's write end, or its own copy would stop its stdin
            // from reaching end of file after the parent closes `input`.
            close(pipe_fds[1]);
            // putenv() keeps the pointer it is given, so each string is duplicated; exec then
            // replaces the whole process image, and nothing needs freeing.
            for (const std::string &v : env)
                putenv(strdup(v.c_str()));
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(strdup(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when exec fails. _exit() skips the exit handlers and stdio buffers
            // inherited from the test process, which would otherwise run and flush twice.
            _exit(127);
        }
        close(pipe_fds[0]);
        input = pipe_fds[1];
    }
    // Waiting after the signal reaps the child and makes sure it has ended before its files are
    // removed or reused. Both fields go back to -1, so the destructor's call after an explicit
    // Stop() does nothing.
    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (input >= 0)
            close(input);
        pid = -1;
        input = -1;
    }
    ~Child() { Stop(); }
};

// Pixels of the X server's screen, from the XWD file it keeps in its frame-buffer directory.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xRRGGBB
    // Rows are stored one after another: on a screen 1600 wide, (3, 2) is index 3203. There is no
    // range check, so callers must stay inside width and height.
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// The casts to unsigned char matter where char is signed: a byte of FFh would otherwise spread
// ones over the higher bytes. The caller makes sure that at + 3 is inside the string.
uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(unsigned char)s[at] << 24 | (unsigned char)s[at + 1] << 16 | (unsigned char)s[at + 2] << 8 |
           (unsigned char)s[at + 3];
}

// Returns false and leaves *screen as it was when the data is shorter than the 100 bytes of fixed
// header, is not 32 bits per pixel, or ends before the last row.
bool read_screen(const std::string &path, Screen *screen)
{
    std::string d = read_file(path);
    if (d.size() < 100)
        return false;
    uint32_t header = be32(d, 0), width = be32(d, 16), height = be32(d, 20), bits = be32(d, 44),
             line = be32(d, 48), colours = be32(d, 76);
    // The pixels follow the header, whose stated size includes the window name, and a colour table
    // of 12 bytes per entry.
    size_t start = header + (size_t)colours * 12;
    if (bits != 32 || d.size() < start + (size_t)line * height)
        return false;
    screen->width = (int)width;
    screen->height = (int)height;
    screen->pixels.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            // Rows are stepped by the file's own line length, which may be more than width * 4.
            // Header words are big-endian, but a pixel's bytes are taken as blue, green, red: 10h
            // 20h 30h gives 302010h.
            const unsigned char *p = (const unsigned char *)d.data() + start + (size_t)y * line + x * 4;
            screen->pixels[(size_t)y * width + x] = (uint32_t)p[2] << 16 | p[1] << 8 | p[0];
        }
    return true;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/tevro-xvfb-XXXXXX";
        work = mkdtemp(pattern);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // With -displayfd the server picks a free display number and writes it to that descriptor
        // once it is ready, so the read below also waits for start-up. The descriptor survives the
        // exec because pipe() does not mark it close-on-exec. -fbdir puts the screen in a file
        // that c64_text() reads.
        server.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                      "tcp", "-fbdir", work},
                     {}, work + "/xvfb.out", work + "/xvfb.err");
        // With the parent's write end closed, a server that dies early makes read() return 0
        // instead of blocking for good.
        close(fds[1]);
        char number[16] = {};
        ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        ASSERT_GT(n, 0) << "Xvfb did not start: " << read_file(work + "/xvfb.err");
        display = ":" + std::string(number, strcspn(number, "\n"));
        ASSERT_TRUE(CopyRoms(work + "/rd"));
        mkdir((work + "/rd/64prgs").c_str(), 0755);
        std::ofstream(work + "/rd/Tevro.fpr") << "LimitSpeed = TRUE\n";
    }
    static void TearDownTestSuite()
    {
        // The server goes first, since its frame-buffer file lives in the directory being deleted.
        server.Stop();
        system(("rm -rf " + work).c_str());
    }
    // ASSERT macros cannot be used in a function returning bool, so a missing or empty ROM is
    // reported with ADD_FAILURE and a false result, which the caller asserts on.
    static bool CopyRoms(const std::string &dir)
    {
        mkdir(dir.c_str(), 0755);
        for (const char *name : {"Basic ROM", "Kernal ROM", "Char ROM", "1541 ROM"}) {
            std::string rom = read_file(std::string(TEVRO_SHARED_DIR) + "/roms/" + name);
            if (rom.empty()) {
                ADD_FAILURE() << "ROM image " << name << " missing in " << TEVRO_SHARED_DIR << "/roms";
                return false;
            }
            std::ofstream(dir + "/" + name, std::ios::binary) << rom;
        }
        return true;
    }

    void StartTevro(const std::vector<std::string> &extra)
    {
        std::vector<std::string> args = {TEVRO, "--rd", work + "/rd"};
        args.insert(args.end(), extra.begin(), extra.end());
        tevro.Start(args,
                    {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "HOME=" + work + "/home",
                     "XDG_DATA_HOME=" + work + "/data", "XDG_PICTURES_DIR=" + work + "/pictures"},
                    work + "/tevro.out", work + "/tevro.err");
        window = xdotool("search --sync --name ^Tevro$");
        window = window.substr(0, window.find('\n'));
        ASSERT_FALSE(window.empty());
        xdotool("windowfocus --sync " + window);
    }
    void TearDown() override { tevro.Stop(); }

    std::string xdotool(const std::string &arguments)
    {
        std::string command = "DISPLAY=" + display + " timeout 20 xdotool " + arguments;
        FILE *p = popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        size_t n;
        while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        if (p)
            pclose(p);
        return out;
    }
    Geometry geometry()
    {
        std::string shell = xdotool("getwindowgeometry --shell " + window);
        Geometry g;
        sscanf(shell.c_str() + shell.find("X="), "X=%d", &g.x);
        sscanf(shell.c_str() + shell.find("Y="), "Y=%d", &g.y);
        sscanf(shell.c_str() + shell.find("WIDTH="), "WIDTH=%d", &g.width);
        sscanf(shell.c_str() + shell.find("HEIGHT="), "HEIGHT=%d", &g.height);
        return g;
    }
    void key(const std::string &name) { xdotool("key --window " + window + " " + name); }
    void key_down(const std::string &name) { xdotool("keydown --window " + window + " " + name); }
    void key_up(const std::string &name) { xdotool("keyup --window " + window + " " + name); }
    // Held long enough for the machine's key scans to see it.
    void hold(const std::string &name)
    {
        xdotool("keydown --window " + window + " " + name);
        usleep(150000);
        xdotool("keyup --window " + window + " " + name);
        usleep(150000);
    }

    // The 25 lines of C64 text in the picture at 2x (the picture at the window's top left):
    // every C64 pixel must be a 2 x 2 block of one colour and every cell a glyph of the
    // character ROM. Screen codes are shown as ASCII, reversed ones as normal.
    std::vector<std::string> c64_text(std::string *why)
    {
        Screen s;
        if (!read_screen(work + "/Xvfb_screen0", &s)) {
            *why = "no frame buffer";
            return {};
        }
        Geometry g = geometry();
        auto px = [&](int x, int y) { return s.at(g.x + x, g.y + y); };
        // The text window: where the border colour ends, seen from the picture's edges (text
        // may have the border's colour, so not from the centre).
        const int pw = 384 * 2, ph = 256 * 2;
        uint32_t border = px(2, 2);
        int left = 0, top = 0;
        while (left < pw / 2 && px(left, ph / 2) == border)
            left++;
        while (top < ph / 2 && px(pw / 2, top) == border)
            top++;
        uint32_t background = px(left, top + 2 * 8 * 24 + 15);   // the last line's first cell, empty
        std::string rom = read_file(std::string(TEVRO_SHARED_DIR) + "/roms/Char ROM");
        std::vector<std::string> lines;
        for (int row = 0; row < 25; row++) {
            std::string line;
            for (int column = 0; column < 40; column++) {
                unsigned char glyph[8] = {};
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++) {
                        int X = left + (column * 8 + x) * 2, Y = top + (row * 8 + y) * 2;
                        uint32_t c = px(X, Y);
                        if (px(X + 1, Y) != c || px(X, Y + 1) != c || px(X + 1, Y + 1) != c) {
                            *why = "pixel not doubled at " + std::to_string(X) + "," + std::to_string(Y);
                            return {};
                        }
                        if (c != background)
                            glyph[y] |= 0x80 >> x;
                    }
                int code = -1;
                for (int k = 0; k < 256 && code < 0; k++)
                    if (memcmp(rom.data() + k * 8, glyph, 8) == 0)
                        code = k & 0x7F;
                if (code < 0) {
                    *why = "no glyph at row " + std::to_string(row) + " column " + std::to_string(column);
                    return {};
                }
                line += (char)(code == 0 ? '@' : code < 27 ? 'A' + code - 1 : code < 64 ? code : '?');
            }
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
        }
        return lines;
    }
    // The whole C64 text, for failure messages
    std::string screen()
    {
        std::string why, all;
        for (const std::string &line : c64_text(&why))
            all += "|" + line + "\n";
        return all.empty() ? why : all;
    }
    // Waits up to `seconds` for the text to show `wanted` on the given line.
    bool wait_for_line(int row, const std::string &wanted, double seconds, std::string *seen)
    {
        for (int i = 0; i < seconds * 10; i++) {
            std::string why;
            std::vector<std::string> t = c64_text(&why);
            *seen = t.empty() ? why : t[row];
            if (!t.empty() && t[row] == wanted)
                return true;
            usleep(100000);
        }
        return false;
    }
    int fps_lines()
    {
        std::string err = read_file(work + "/tevro.err");
        int n = 0;
        for (size_t at = err.find("fps "); at != std::string::npos; at = err.find("fps ", at + 1))
            n++;
        return n;
    }
    int last_fps()
    {
        std::string err = read_file(work + "/tevro.err");
        size_t at = err.rfind("fps ");
        return at == std::string::npos ? 0 : atoi(err.c_str() + at + 4);
    }

    static Child server;
    static std::string work, display;
    Child tevro;
    std::string window;
};

// Static members need a definition outside the class; they are static because SetUpTestSuite()
// runs without a fixture object.
Child WindowTest::server;
std::string WindowTest::work, WindowTest::display;

TEST_F(WindowTest, ReadyScreenIsSharpAndTheMouseHitsTheKeysAfterAResize)
{
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    std::string why;
    std::vector<std::string> text = c64_text(&why);
    ASSERT_EQ(text.size(), 25u) << why;
    EXPECT_EQ(text[1], "    **** COMMODORE 64 BASIC V2 ****");
    EXPECT_EQ(text[3], " 64K RAM SYSTEM  38911 BASIC BYTES FREE");

    // Larger and of another shape: the picture keeps its aspect, letterboxed, and a click on
    // the touch screen's A still types A.
    Geometry normal = geometry();
    const int wide = 1500, high = 900;
    xdotool("windowsize --sync " + window + " " + std::to_string(wide) + " " + std::to_string(high));
    usleep(300000);
    // The smaller ratio fits both directions, and the rest is split evenly. A window of 1000 x 500
    // would scale by min(1.5, 1.8) = 1.5 to 1500 x 750, leaving ox = 0 and oy = 75.
    double scale = std::min((double)wide / normal.width, (double)high / normal.height);
    double ox = (wide - normal.width * scale) / 2, oy = (high - normal.height * scale) / 2;
    host::KeyTap a;
    ASSERT_TRUE(host::FindKeyTap('A', &a));
    int touch_x = 384 * 2;   // the touch screen beside the picture, both at 2x
    // Doubling gives the key's place in the unscaled window, and the added 1 aims at the middle of
    // the 2 x 2 block before scale and offset apply.
    int x = (int)(ox + (touch_x + a.x * 2 + 1) * scale), y = (int)(oy + (a.y * 2 + 1) * scale);
    xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    // The button event names no window and goes to whatever is under the pointer, so the move has
    // to come first.
    xdotool("mousedown 1");
    usleep(150000);
    xdotool("mouseup 1");
    usleep(300000);
    // c64_text() can only read the picture at 2x in the window's top left corner, so the normal
    // size must be back before the check.
    xdotool("windowsize --sync " + window + " " + std::to_string(normal.width) + " " + std::to_string(normal.height));
    EXPECT_TRUE(wait_for_line(6, "A", 5, &seen)) << seen;
}

TEST_F(WindowTest, PauseStopsTheFramesAndWarpRaisesThem)
{
    StartTevro({"--verbose"});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    usleep(2500000);   // a whole second of the machine's own count
    EXPECT_GE(last_fps(), 45);
    EXPECT_LE(last_fps(), 51);

    key("F9");
    usleep(500000);
    // The half second before this lets a count already under way reach the log, so it is not
    // mistaken for a frame during the pause.
    int before = fps_lines();
    usleep(2500000);
    EXPECT_EQ(fps_lines(), before) << "frames counted while paused";
    key("F9");
    usleep(2500000);
    EXPECT_GT(fps_lines(), before) << "no frames after the pause";

    key("F10");
    // Long enough for a full count at the new speed to replace the last line, which is the one
    // last_fps() reads.
    usleep(2500000);
    EXPECT_GT(last_fps(), 200) << "warp";
    key("F10");
    usleep(2500000);
    EXPECT_LE(last_fps(), 51) << "after warp";
}

TEST_F(WindowTest, SnapshotKeyWritesASnapshotThatTheBrowserLoadsBack)
{
    std::string snapshot = work + "/data/tevro/snapshots/snapshot-001.fss";
    unlink(snapshot.c_str());
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    key("h e l l o");
    ASSERT_TRUE(wait_for_line(6, "HELLO", 10, &seen)) << seen;
    key("ctrl+s");
    struct stat st;
    for (int i = 0; i < 50 && stat(snapshot.c_str(), &st) != 0; i++)
        usleep(100000);
    ASSERT_EQ(stat(snapshot.c_str(), &st), 0) << "no snapshot written";

    key("ctrl+r");
    ASSERT_TRUE(wait_for_line(6, "", 10, &seen)) << "not reset: " << seen;
    // The window's file browser offers the recent files first: Return loads the snapshot.
    key("ctrl+o");
    usleep(300000);
    key("Return");
    EXPECT_TRUE(wait_for_line(6, "HELLO", 10, &seen)) << "snapshot not loaded: " << seen;
    unlink(snapshot.c_str());
}

TEST_F(WindowTest, TheConsoleBrowserTakesTheArrowsAndReturn)
{
    // A folder on the card with a program: the browser starts in drive 8's directory, Backspace
    // (B) goes up to the card, where the list is ".", "..", "64prgs" and "games"; Return (A)
    // opens the folder, where the program follows "." and "..", and on it mounts the program's
    // folder as drive 8, which is then listed.
    mkdir((work + "/rd/games").c_str(), 0755);
    std::ofstream(work + "/rd/games/hi.prg", std::ios::binary)
        << std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x4f\x4b\x22\x00\x00\x00", 14);
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    key("ctrl+d");
    usleep(500000);
    hold("BackSpace");
    for (int i = 0; i < 3; i++)
        hold("Down");
    hold("Return");
    for (int i = 0; i < 2; i++)
        hold("Down");
    hold("Return");
    bool listed = false;
    for (int i = 0; i < 100 && !listed; i++) {
        std::string why;
        for (const std::string &line : c64_text(&why))
            listed |= line.find("\"HI.PRG\"") != std::string::npos;
        usleep(100000);
    }
    EXPECT_TRUE(listed) << "the folder was not listed:\n" << screen();
    system(("rm -rf " + work + "/rd/games").c_str());
}

TEST_F(WindowTest, TheFileBrowserRunsAFileFromAnywhere)
{
    // A program outside the card, among the recent files: Shift+Return resets the C64, loads
    // the program from drive 8 and runs it
    std::string program = work + "/elsewhere/hi.prg";
    mkdir((work + "/elsewhere").c_str(), 0755);
    std::ofstream(program, std::ios::binary)
        << std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x4f\x4b\x22\x00\x00\x00", 14);
    system(("mkdir -p " + work + "/data/tevro").c_str());
    std::ofstream(work + "/data/tevro/recent") << program << "\n";
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    key("ctrl+o");
    usleep(300000);
    key("shift+Return");
    bool ran = false;
    for (int i = 0; i < 300 && !ran; i++) {
        std::string why;
        for (const std::string &line : c64_text(&why))
            ran |= line == "OK";
        usleep(100000);
    }
    EXPECT_TRUE(ran) << screen();
}

// The host keyboard is the C64's, by position: the C64's * is right of its @, so on ] (right of [).
TEST_F(WindowTest, TypingAtReadyRunsACommand)
{
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    key("p r i n t space 6 bracketright 7 Return");
    EXPECT_TRUE(wait_for_line(6, "PRINT 6*7", 5, &seen)) << seen;
    EXPECT_TRUE(wait_for_line(7, " 42", 5, &seen)) << seen;
}

TEST_F(WindowTest, KeysAreHeldAndSeveralAtOnce)
{
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    // Every key repeats while held (POKE 650,128); A held for a second and a half repeats, and
    // SHIFT held with 2 gives the quote, as on the C64's keyboard.
    key("p o k e 6 5 0 comma 1 2 8 Return");
    ASSERT_TRUE(wait_for_line(8, "READY.", 5, &seen)) << screen();
    key_down("a");
    usleep(1500000);
    key_up("a");
    key_down("Shift_L");
    usleep(100000);
    key("2");
    usleep(100000);
    key_up("Shift_L");
    std::string why;
    for (int i = 0; i < 50; i++) {
        std::vector<std::string> t = c64_text(&why);
        seen = t.empty() ? why : t[9];
        if (!seen.empty() && seen.back() == '"')
            break;
        usleep(100000);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), '"') << screen();
    EXPECT_GE(seen.find_first_not_of('A'), 5u) << "A did not repeat: " << seen;
    EXPECT_EQ(seen.find_first_not_of('A'), seen.size() - 1) << seen;
}

TEST_F(WindowTest, TheKeypadIsAJoystickInPortTwo)
{
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    // A program prints port 2 ($DC00) again and again; up and fire held on the keypad clear
    // its bits 0 and 4. (Typing while they are held would not do: port 2's lines are the
    // keyboard's rows, so a held joystick makes the C64 see other keys, as on the real one.)
    key("1 0 space p r i n t space p e e k shift+8 5 6 3 2 0 shift+9 semicolon g o t o 1 0 Return r u n Return");
    ASSERT_TRUE(wait_for_line(24, " 127", 5, &seen)) << screen();
    key_down("KP_8");
    key_down("KP_0");
    EXPECT_TRUE(wait_for_line(24, " 110", 5, &seen)) << screen();
    key_up("KP_0");
    key_up("KP_8");
    EXPECT_TRUE(wait_for_line(24, " 127", 5, &seen)) << screen();
}

TEST_F(WindowTest, RunStopAndRestoreGiveAWarmStart)
{
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    key("h e l l o");
    ASSERT_TRUE(wait_for_line(6, "HELLO", 5, &seen)) << seen;
    // As on the C64, RESTORE that comes while the KERNAL scans the keyboard misses RUN/STOP: a
    // user presses it again
    key_down("Escape");
    usleep(100000);
    for (int i = 0; i < 3 && !wait_for_line(1, "READY.", 0.5, &seen); i++)
        key("Prior");
    key_up("Escape");
    // The warm start clears the screen and says READY. at the top
    EXPECT_TRUE(wait_for_line(1, "READY.", 5, &seen)) << screen();
    EXPECT_TRUE(wait_for_line(6, "", 1, &seen)) << screen();
}

TEST_F(WindowTest, SettingsMenuChangesAndSavesASetting)
{
    std::string prefs = work + "/rd/Tevro.fpr";
    StartTevro({});
    std::string seen;
    ASSERT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    // The fourth row is the joystick port, 2 at first; Return steps it to 1
    key("F12");
    key("Down Down Down Return Escape");
    bool saved = false;
    for (int i = 0; i < 30 && !saved; i++, usleep(100000))
        saved = read_file(prefs).find("WindowJoystickPort = 1\n") != std::string::npos;
    EXPECT_TRUE(saved) << read_file(prefs);
    EXPECT_NE(read_file(prefs).find("LimitSpeed = TRUE\n"), std::string::npos) << "other lines lost";
    // Closed, the keyboard types into the C64 again
    key("a");
    EXPECT_TRUE(wait_for_line(6, "A", 5, &seen)) << seen;
    std::ofstream(prefs) << "LimitSpeed = TRUE\n";
}

TEST_F(WindowTest, AScaleTooLargeForTheScreenIsClamped)
{
    // At 4x the window would be 2560 pixels wide; on the 1600-pixel screen 2x is the largest
    StartTevro({"--scale", "4"});
    std::string seen;
    EXPECT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
    EXPECT_EQ(geometry().width, (384 + 256) * 2);
    EXPECT_NE(read_file(work + "/tevro.err").find("does not fit the screen at scale 4; scale 2"), std::string::npos)
        << read_file(work + "/tevro.err");
}

TEST_F(WindowTest, MonitorLetsTheMachineRunOn)
{
    StartTevro({"--monitor"});
    usleep(1000000);
    // The command travels through the pipe that Start() put on the child's stdin.
    ASSERT_EQ(write(tevro.input, "x\n", 2), 2);
    std::string seen;
    EXPECT_TRUE(wait_for_line(5, "READY.", 15, &seen)) << seen;
}

}  // namespace
