/*
 * Turns a command line into one run of the emulator. LauncherMain first has the arguments parsed
 * into a Launch record, then settles the memory card directory, attaches the media and reports on
 * the ROM images, and finally hands over to either the headless or the window front end. Both
 * front ends reset the console with their own clock, redirect the programs' standard output, open
 * the monitor on what that redirection returned, install the signal handling and only then start
 * the two programs. A run that has started ends by leaving the process, so a status comes back to
 * the caller only when nothing was started. The choice of front end is kept in a global, because
 * the callback for the end of the main program takes no context.
 */
#include "host/launcher.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/autostart.h"
#include "host/console.h"
#include "host/headless.h"
#include "host/memory_card.h"
#include "host/monitor_gate.h"
#include "host/shutdown.h"
#include "host/stdout_redirect.h"
#include "host/touch_typist.h"
#include "host/window.h"

namespace host {

namespace {

// One literal joined from many pieces, so each line carries its own \n, and a backslash meant for
// the reader is doubled. It is printed with fputs and is no format string, so a percent sign would
// need no escape. The option parsers below don't read this text: a new option or a changed
// default, such as the 1500 frames of --bench, has to be altered in both places.
const char HELP[] =
    "Usage: tevro [OPTION]... [FILE]\n"
    "Runs the C64 emulator on the simulated handheld console. With FILE (a .prg, .d64, .x64,\n"
    ".t64, .p00 or LYNX file) drive 8 serves that file; once the C64 shows READY.,\n"
    "LOAD\"NAME\",8,1 is typed (NAME: the first program of a disk image or tape archive, the\n"
    "C64 name of a P00 file, else *), and RUN once the load has ended (the memory card and its\n"
    "preferences file are left unchanged). A .prg is served from a temporary directory holding\n"
    "a copy of it; files the C64 saves there are kept, and named at the end. A .crt file is a\n"
    "cartridge: the C64 starts with it in its expansion port, and what a program writes to its\n"
    "flash (EasyFlash) is saved back into the file when asked (R+RIGHT) or, with\n"
    "CartridgeSave = TRUE in the preferences, when it is taken out.\n"
    "\n"
    "  -cartcrt FILE             FILE is a cartridge (.crt), whatever its name\n"
    "  --rd DIR                  memory card directory, seen by the programs as /rd (default ./rd)\n"
    "  --headless                no window and no sound device; virtual time (see below)\n"
    "  --frames N                headless: stop after N C64 frames (19.95 ms of virtual time each);\n"
    "                            without it the run lasts until the main program ends\n"
    "  --script FILE             headless: inputs from FILE (format below)\n"
    "  --screenshot FRAME:FILE   headless: PNG of both screens stacked (256x384) at frame FRAME;\n"
    "  --screenshot FRAME:VIEW:FILE   VIEW is both, top, bottom (256x192 each) or bitmap (the\n"
    "                            first 384x256 pixels of the main engine's bitmap, unscaled);\n"
    "                            may be given more than once\n"
    "  --wav FILE                headless: the sound output, 16-bit stereo PCM at 32768 Hz (the\n"
    "                            console's mixer rate; the window plays at the sound card's rate),\n"
    "                            resampled band-limited from the 48000 Hz of the emulator's ring\n"
    "  --bench                   headless: report C64 frames per host second, the speed in percent\n"
    "                            of a real PAL C64 (50.12 frames/s) and the peak memory (default 1500 frames)\n"
    "  --monitor                 stop the C64 as soon as it runs (between two raster lines) and run\n"
    "                            the machine-code monitor on this terminal's standard input and\n"
    "                            output ('h' lists its commands); 'x' lets the C64 run on, and a line\n"
    "                            typed while it runs (Return) stops it there again; besides its\n"
    "                            commands: 'z [N]' executes one (N) instructions, 'j' steps over a\n"
    "                            JSR, 'w ADDR' sets a breakpoint ('w' lists them), 'u [ADDR]' clears\n"
    "                            one (all)\n"
    "  --scale N                 window: the C64 picture and the touch screen at N times their\n"
    "                            size, N = 1 to 4 (default: the settings' scale, 2), at most what\n"
    "                            fits the screen\n"
    "  --layout beside|below     window: the touch screen beside (default) or below the picture\n"
    "  --view c64|console        window: the C64 picture unscaled (384x256, default) or the\n"
    "                            console's own upper screen (the picture at 3/4)\n"
    "  --fullscreen              window: start in full screen\n"
    "  --verbose                 copy all the console prints to standard error (the frames-per-\n"
    "                            second line, ROM fall-backs ...); without it only messages and\n"
    "                            errors\n"
    "  -h, --help, -help         this text\n"
    "  --version                 the program's name and version\n"
    "\n"
    "The usual desktop emulator options:\n"
    "  -autostart FILE           as FILE above\n"
    "  -8 FILE ... -11 FILE      FILE as the disk, archive or program folder of drive 8 to 11\n"
    "  -keybuf TEXT              type TEXT once the C64 is READY (\\n is RETURN)\n"
    "  -warp, +warp              window: start with warp on (off)\n"
    "  -autostart-warp           window: warp until FILE's LOAD and RUN have been typed\n"
    "  -sound, +sound            window: sound on, off\n"
    "  -default                  the built-in settings, not those of the card's Tevro.fpr\n"
    "\n"
    "Virtual time: the console's clock advances 10 ms at each key scan of the main program (two\n"
    "per C64 frame) and by the time it waits, so the same script gives the same pictures and WAV.\n"
    "\n"
    "Script: one event per line, FRAME COMMAND [ARGUMENTS]; '#' starts a comment line.\n"
    "  FRAME press KEY...        hold buttons: A B X Y L R START SELECT UP DOWN LEFT RIGHT LID\n"
    "  FRAME release KEY...      let them go\n"
    "  FRAME tap X Y             pen on the lower screen at (X 0-255, Y 0-191) for 3 frames\n"
    "  FRAME pen X Y             pen down (held);  FRAME penup   pen up\n"
    "  FRAME type TEXT           type the rest of the line by tapping the touch keyboard, one key\n"
    "                            every 6 frames (SHIFT is tapped before and after a shifted key);\n"
    "                            \\n is RETURN, \\b INST/DEL, \\\\ a backslash; {NAME} taps a key\n"
    "                            without a character: {STOP} {HOME} {CLR} {RESTORE} {DEL} {RETURN}\n"
    "                            {UP} {DOWN} {LEFT} {RIGHT} {F1}-{F8}, and {CTRL} or {C=}, which\n"
    "                            stay held until the next key (e.g. {CTRL}9 is RVS ON)\n"
    "  Example:  100 type LOAD\"$\",8\\n\n"
    "            400 press L\n"
    "            405 release L\n"
    "\n"
    "Memory card: --rd DIR, else ./rd, else the rd/ directory of the source tree the program\n"
    "was built in (beside build/), else share/tevro/rd of the installation; the directory used\n"
    "is named on standard error when it is not ./rd.\n"
    "\n"
    "Window: the host keyboard is the C64's, key by key in the C64's places (shifted keys with\n"
    "Shift as on the C64): ` = left-arrow, - = +, = = -, [ = @, ] = *, ; = :, ' = ;, \\ = =,\n"
    "Insert = pound, Delete = up-arrow, Home = CLR/HOME, Backspace = INST/DEL, Esc = RUN/STOP,\n"
    "Tab = CTRL, Alt = C=, Page Up = RESTORE, F1-F8 and the cursor keys as the C64's.\n"
    "Joysticks: the numeric keypad (8 4 6 2, 7 9 1 3, 0 or 5 fire) and, when switched on in the\n"
    "settings, the cursor keys with Right Ctrl as fire; a game controller (its buttons are the\n"
    "console's: A fire, B SPACE, X the built-in program, Y up, LB/RB = L/R, START, BACK = SELECT).\n"
    "The mouse on the touch screen is the pen.\n"
    "  F9 or Pause    pause / go on            F10   warp on / off (Ctrl+W: warp while held)\n"
    "  F11, Alt+Enter full screen / window     F12   the settings menu\n"
    "  Ctrl+O         the file browser: any file as drive 8 (Shift+Return: reset and run it)\n"
    "  Ctrl+R         reset (START)            Ctrl+D the console's file browser (L)\n"
    "  Ctrl+S         save a snapshot into $XDG_DATA_HOME/tevro/snapshots (~/.local/share/...)\n"
    "  Ctrl+P, PrintScreen  PNG of the C64 picture into $XDG_PICTURES_DIR (~/Pictures)\n"
    "  Ctrl+Up/Down   volume up / down         Ctrl+M sound off / on\n"
    "  Ctrl+J         swap the joystick port (SELECT)\n"
    "  Ctrl+B         load and RUN the built-in program (X)\n"
    "  Ctrl+L         LOAD and RUN the directory line under the cursor (R+A)\n"
    "  Ctrl+T         the C64 picture / the console's upper screen\n"
    "A file dropped on the window becomes drive 8; with Shift held, the C64 is reset and it runs.\n"
    "While the console's file browser is open, the arrows, Return (A), Backspace (B), Page Up and\n"
    "Page Down (L, R) and Esc (START) work it.\n"
    "The status line shows drive 8's LED, the speed in percent of a PAL C64 and the frames\n"
    "per second, the joystick port, the modes and what the last command did.\n";

// At namespace scope because program_ended must reach it and receives nothing but the program's
// result. run_headless prepares it before the programs start.
HeadlessFrontEnd headless;
// Set by headless_option while the arguments are still being read, so its value is final only
// after the parsing loop. The checks that depend on it therefore come after that loop.
bool headless_mode;

// Handed to StartPrograms by both front ends. A result of 0 gives exit status 1, and any other
// result gives the status held by TheShutdown.
void program_ended(int result)
{
    // The main program returns 0 when its set-up failed; otherwise it ended because a quit was asked for.
    int status = result == 0 ? 1 : TheShutdown.Status();
    // Finish does not return, so the call to the window below is reached only in window mode.
    if (headless_mode) {
        // An end that was asked for passes without a word; one that nobody requested is named on
        // standard error.
        if (!TheShutdown.Requested())
            fprintf(stderr, "tevro: the main program ended\n");
        headless.Finish(status);
    }
    WindowFrontEnd::ProgramEnded(status);
}

// Checks only that another argument follows argv[i]; it doesn't look at its text or move i. A
// value may thus begin with a dash: in "-keybuf -5" the text is "-5". The caller steps over the
// value itself.
bool needs_value(int argc, char **argv, int i)
{
    if (i + 1 < argc)
        return true;
    fprintf(stderr, "tevro: %s needs a value (see --help)\n", argv[i]);
    return false;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that does not exist,
// or can't be examined, gives false.
bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The memory card when --rd is not given: ./rd, else rd/ of the source tree beside the build
// directory holding the executable, else share/tevro/rd of the installation prefix. Without
// any, ./rd all the same: the main program then says that it has no memory card.
std::string find_card()
{
    // The relative name is returned as it is, without a message, because this is the expected
    // place.
    if (is_directory("rd"))
        return "rd";
    // readlink doesn't terminate what it writes and returns its length. One byte is held back from
    // the size passed, so that the 0 stored at exe[n] always fits. A result of -1 or 0 skips the
    // search beside the executable.
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir = exe;
        // Drops the executable's name and keeps its directory without the final slash; the
        // candidates start with one. From /home/u/tevro/build/tevro comes /home/u/tevro/build, and
        // the first candidate is then /home/u/tevro/build/../rd, which is /home/u/tevro/rd. From
        // /usr/bin/tevro the second one gives /usr/share/tevro/rd.
        dir = dir.substr(0, dir.rfind('/'));
        for (const char *candidate : {"/../rd", "/../share/tevro/rd"}) {
            std::string path = dir + candidate;
            char resolved[PATH_MAX];
            // realpath removes the ".." so that the message and the returned path are readable. A
            // candidate that can't be resolved is passed over like one that doesn't exist.
            if (is_directory(path) && realpath(path.c_str(), resolved)) {
                fprintf(stderr, "tevro: memory card %s (there is no ./rd; choose one with --rd DIR)\n", resolved);
                return resolved;
            }
        }
    }
    fprintf(stderr, "tevro: no memory card: there is no ./rd and none beside the program; choose one with --rd DIR\n");
    return "rd";
}

// Each branch tests the option's name together with its value, so a bad value for a known option
// falls through to the one message at the end. On false *w is unchanged.
bool parse_window_option(const std::string &a, const std::string &v, WindowOptions *w)
{
    // Exactly one digit is accepted, so "10" and "02" are refused by their length. Subtracting '0'
    // turns the character into its number: "3" gives 3.
    if (a == "--scale" && v.size() == 1 && v[0] >= '1' && v[0] <= '4') {
        w->scale = v[0] - '0';
    } else if (a == "--layout" && (v == "beside" || v == "below")) {
        w->below = v == "below";
    } else if (a == "--view" && (v == "c64" || v == "console")) {
        w->console_view = v == "console";
    } else {
        fprintf(stderr, "tevro: %s does not take \"%s\" (see --help)\n", a.c_str(), v.c_str());
        return false;
    }
    return true;
}

// What the command line asks for.
struct Launch {
    HeadlessOptions headless;
    WindowOptions window;
    // Stays empty unless --rd was given; LauncherMain then fills it from find_card.
    std::string rd;
    // Comes from -autostart or from a bare argument. -autostart replaces an earlier name, while a
    // bare argument is taken only as long as this is empty.
    std::string file;
    std::string drives[4];   // -8 ... -11
    std::string cartridge;   // -cartcrt, or a .crt as the file to start
    // Kept as typed on the command line; keybuf_text converts its \n pairs when the media are
    // prepared.
    std::string keybuf;
    bool defaults = false;
    // Needed because --bench may stand before or after --frames: the default number of frames is
    // applied only after the loop, when it is known whether the user chose one.
    bool frames_given = false;
    bool with_monitor = false;
    bool verbose = false;
    const char *headless_only = nullptr;   // the first option given that needs --headless
    const char *window_only = nullptr;     // the first option given that is for the window
};

// The result of one front end's look at argv[i]: not its option, taken (with its value), or
// taken and wrong (the message is printed).
enum class Option { Other, Taken, Bad };

// --verbose, --fullscreen, --scale N, --layout beside|below, --view c64|console, and the usual
// desktop emulator's -warp, +warp, -autostart-warp, -sound, +sound
Option window_option(int argc, char **argv, int *i, Launch *l)
{
    std::string a = argv[*i];
    if (a == "--verbose") {
        l->verbose = true;
        return Option::Taken;
    }
    if (a == "--fullscreen" || a == "-warp" || a == "+warp" || a == "-autostart-warp" || a == "-sound" ||
        a == "+sound") {
        l->window_only = argv[*i];
        // The |= lets a later option of this group leave the flag set. Warp and sound are assigned
        // instead, so the last one wins: "-warp +warp" ends with warp off.
        l->window.fullscreen |= a == "--fullscreen";
        if (a == "-warp" || a == "+warp")
            l->window.warp = a == "-warp";
        l->window.autostart_warp |= a == "-autostart-warp";
        if (a == "-sound" || a == "+sound")
            l->window.sound = a == "-sound";
        return Option::Taken;
    }
    if (a != "--scale" && a != "--layout" && a != "--view")
        return Option::Other;
    // The value is checked before *i moves; on Bad the command line is given up, so the index no
    // longer matters.
    if (!needs_value(argc, argv, *i) || !parse_window_option(a, argv[*i + 1], &l->window))
        return Option::Bad;
    // Records that the scale was asked for, which the number alone can't show when it equals a
    // default.
    l->window.scale_given |= a == "--scale";
    // Stores the option's name and then moves *i onto the value; the loop in parse_command_line
    // steps past it.
    l->window_only = argv[(*i)++];
    return Option::Taken;
}

// -autostart FILE, -8 FILE ... -11 FILE, -keybuf TEXT, -default
Option media_option(int argc, char **argv, int *i, Launch *l)
{
    std::string a = argv[*i];
    if (a == "-default") {
        l->defaults = true;
        return Option::Taken;
    }
    // 0 means that the argument is no drive option. The whole string is compared, so "-1" isn't
    // taken for the start of "-10".
    int device = a == "-8" ? 8 : a == "-9" ? 9 : a == "-10" ? 10 : a == "-11" ? 11 : 0;
    if (!device && a != "-autostart" && a != "-keybuf" && a != "-cartcrt")
        return Option::Other;
    if (!needs_value(argc, argv, *i))
        return Option::Bad;
    std::string v = argv[++*i];
    // Device numbers 8 to 11 map to the indexes 0 to 3: "-10 work.d64" goes to drives[2]. Giving
    // the same drive twice keeps the later file.
    if (device)
        l->drives[device - 8] = v;
    else if (a == "-keybuf")
        l->keybuf = v;
    else if (a == "-cartcrt")
        l->cartridge = v;
    else
        l->file = v;
    return Option::Taken;
}

// --headless, --bench, --frames N, --script FILE, --screenshot FRAME:FILE, --wav FILE
Option headless_option(int argc, char **argv, int *i, Launch *l)
{
    std::string a = argv[*i];
    if (a == "--headless") {
        headless_mode = true;
        return Option::Taken;
    }
    if (a == "--bench") {
        l->headless.bench = true;
        l->headless_only = argv[*i];
        return Option::Taken;
    }
    if (a != "--frames" && a != "--script" && a != "--screenshot" && a != "--wav")
        return Option::Other;
    if (!needs_value(argc, argv, *i))
        return Option::Bad;
    // The name has to be noted before *i advances, since argv[*i] is the value afterwards.
    l->headless_only = argv[*i];
    std::string v = argv[++*i];
    if (a == "--frames") {
        // Digits only, because atoll would read "12x" as 12. The limit of ten characters keeps the
        // value at 9999999999 or less, well within a long long, so atoll can't overflow. "0" and
        // "000" pass the digit test and are refused by the last condition.
        if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos ||
            atoll(v.c_str()) < 1) {
            fprintf(stderr, "tevro: --frames needs a number of frames >= 1\n");
            return Option::Bad;
        }
        l->headless.frames = (u64)atoll(v.c_str());
        l->frames_given = true;
    } else if (a == "--script") {
        l->headless.script = v;
    } else if (a == "--wav") {
        l->headless.wav = v;
    } else {
        Screenshot shot;
        std::string error;
        if (!ParseScreenshot(v, &shot, &error)) {
            fprintf(stderr, "tevro: %s\n", error.c_str());
            return Option::Bad;
        }
        // Screenshots accumulate, whereas a repeated --script, --wav or --frames replaces the
        // earlier value.
        l->headless.screenshots.push_back(shot);
    }
    return Option::Taken;
}

// -keybuf's text: \n is RETURN, as in a script's type command
std::string keybuf_text(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Only the pair backslash and n is converted, and i++ skips the n. The four characters
        // a\nb become a, RETURN, b; a backslash before another character, or at the very end, is
        // copied unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

// parse_command_line's result when the programs are to be started
const int RUN = -1;

// Fills *l from the command line; RUN, or the status to exit with (after --help, --version or
// a wrong command line).
int parse_command_line(int argc, char **argv, const ProgramProbes &probes, Launch *l)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // The three parsers are tried in turn, each one only if those before it answered Other.
        // They get i by address, because taking a value moves it; on Other it is left where it
        // was, so the tests below still look at the same argument.
        Option taken = window_option(argc, argv, &i, l);
        if (taken == Option::Other)
            taken = headless_option(argc, argv, &i, l);
        if (taken == Option::Other)
            taken = media_option(argc, argv, &i, l);
        if (taken == Option::Bad)
            return 2;
        if (taken == Option::Taken)
            continue;
        // Acts at once, in the order of the arguments: "--help --scale 9" prints the text and
        // gives 0, while "--scale 9 --help" has already failed with 2.
        if (a == "--help" || a == "-h" || a == "-help") {
            fputs(HELP, stdout);
            return 0;
        } else if (a == "--version") {
            printf("%s\n", probes.version ? probes.version : "tevro");
            return 0;
        } else if (a == "--monitor") {
            l->with_monitor = true;
        } else if (a == "--rd") {
            if (!needs_value(argc, argv, i))
                return 2;
            // A plus sign or dash marks an option, so a file whose name starts with one has to be
            // given through -autostart or with a path such as ./-name. A second bare name finds
            // file already filled and ends in the error branch.
            l->rd = argv[++i];
        } else if (a[0] != '-' && a[0] != '+' && l->file.empty()) {
            l->file = a;
        } else {
            fprintf(stderr, "tevro: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    // These checks concern combinations, so they wait until all arguments are read; "--bench
    // --headless" is as good as the reverse order.
    if (l->headless_only && !headless_mode) {
        fprintf(stderr, "tevro: %s needs --headless\n", l->headless_only);
        return 2;
    }
    if (l->window_only && headless_mode) {
        fprintf(stderr, "tevro: %s is for the window, not --headless\n", l->window_only);
        return 2;
    }
    if (l->with_monitor && !probes.monitor) {
        fprintf(stderr, "tevro: this program has no monitor\n");
        return 2;
    }
    // "--bench" alone runs 1500 frames and "--bench --frames 300" runs 300. Without --bench the
    // count stays 0, which means no limit.
    if (l->headless.bench && !l->frames_given)
        l->headless.frames = 1500;
    return RUN;
}

// The command line's files as drives, the typing, the defaults; false (with the message printed)
// when a file cannot be used.
bool prepare_media(const Launch &l)
{
    std::string error;
    bool ok = true;
    // Done before anything is attached.
    if (l.defaults)
        TheAutostart.UseDefaults();
    std::string file = l.file;
    std::string cartridge = l.cartridge;
    // The ending is compared without regard to case, so GAME.CRT is a cartridge too. The length
    // test keeps the pointer from starting before the name when it is shorter than four
    // characters.
    if (file.size() >= 4 && strcasecmp(file.c_str() + file.size() - 4, ".crt") == 0) {
        if (!cartridge.empty()) {
            fprintf(stderr, "tevro: -cartcrt and a .crt file: give one of them\n");
            return false;
        }
        cartridge = file;
        // Clearing the name keeps the cartridge from also being attached to drive 8 and started as
        // a program by the steps below.
        file.clear();
    }
    if (!cartridge.empty())
        ok = TheAutostart.AttachCartridge(cartridge, &error);
    // ok ends the loop at the first failure, and each later step tests it as well, so error still
    // holds the message of the step that failed.
    for (int d = 0; d < 4 && ok; d++) {
        // The file to start becomes drive 8's medium unless -8 named one. With "-8 a.d64 b.prg"
        // the loop attaches a.d64 and leaves b.prg to the conflict check that follows.
        const std::string &medium = d == 0 && l.drives[0].empty() ? file : l.drives[d];
        if (!medium.empty())
            ok = TheAutostart.Attach(8 + d, medium, &error);
    }
    // Naming the same file both ways is accepted, but the comparison is of the text: "a.d64" and
    // "./a.d64" count as two files.
    if (ok && !file.empty() && !l.drives[0].empty() && l.drives[0] != file) {
        error = "-8 and the file to start name two files for drive 8";
        ok = false;
    }
    if (ok && !file.empty())
        TheAutostart.Start(file);
    if (ok && !l.keybuf.empty())
        TheTypist.TypeWhenReady(keybuf_text(l.keybuf));
    // Comes last, once the drives, the program to start and the text to type are known.
    if (ok)
        ok = TheAutostart.Finish(l.rd, &error);
    if (!ok) {
        // One exit for every failure after the first attachment, so that whatever was set up
        // before the error is cleaned up.
        TheAutostart.Cleanup();
        fprintf(stderr, "tevro: %s\n", error.c_str());
    }
    return ok;
}

// One line about the ROM images, where it matters: the card lacks some while the images linked
// in are placeholders, or the card holds some of them but not all (the user meant to supply
// them). The main program's own line per image is a diagnostic (--verbose).
void report_roms(const std::string &rd, bool placeholders)
{
    // The sizes are minimums: a longer file counts as present, and a shorter one is listed
    // together with the absent ones.
    static const struct {
        const char *name;
        off_t size;
    } ROMS[] = {{"Basic ROM", 8192}, {"Kernal ROM", 8192}, {"Char ROM", 4096}, {"1541 ROM", 16384}};
    std::string missing;
    int present = 0;
    for (const auto &r : ROMS) {
        struct stat st;
        if (stat((rd + "/" + r.name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= r.size)
            present++;
        else
            missing += std::string(missing.empty() ? "" : ", ") + r.name;
    }
    // Silent when all four are there, or when none is and the images built in are real ones. If
    // only Basic ROM and Kernal ROM are found, the line names "Char ROM, 1541 ROM". With
    // placeholders one missing image is enough for the message.
    if (missing.empty() || (!placeholders && present == 0))
        return;
    fprintf(stderr, "tevro: %s missing or short on the memory card %s; %s\n", missing.c_str(), rd.c_str(),
            placeholders ? "the images built in are placeholders, so the C64 will not start"
                         : "using the images built in");
}

// A writable array, because argv has the type char ** and a string literal could not be stored in
// it. The main program gets this name alone, with argc 1 and the closing null pointer; the
// launcher's own options are not passed on.
char program_name[] = "tevro";
char *program_argv[] = {program_name, nullptr};

// --monitor: the monitor talks to the terminal the programs' standard output was taken from.
void open_monitor(const Launch &l, const ProgramProbes &probes, FILE *terminal)
{
    // The stream must come from RedirectStdout, so both front ends call this after it.
    if (l.with_monitor)
        TheMonitorGate.Open(probes, terminal);
}

// Returns 2 when the front end cannot be prepared; otherwise the process ends with the run.
int run_headless(const Launch &l, int (*arm9)(int, char **), int (*arm7)(), const ProgramProbes &probes)
{
    // Must precede StartPrograms, so that the programs run on virtual time from their first
    // instruction.
    TheConsole.Reset(ClockMode::Virtual);
    FILE *report = RedirectStdout(l.verbose ? Echo::All : Echo::Messages);
    open_monitor(l, probes, report);
    std::string error;
    // A script or WAV file that can't be used is found here, while returning a status is still
    // possible because no program runs yet.
    if (!headless.Prepare(l.headless, report, &error)) {
        TheAutostart.Cleanup();
        fprintf(stderr, "tevro: %s\n", error.c_str());
        return 2;
    }
    headless.Started();
    TheShutdown.CatchSignals();
    TheConsole.StartPrograms(arm9, 1, program_argv, arm7, program_ended);
    // The main thread only waits, looking ten times a second. In the normal case program_ended
    // ends the process during this loop; the lines after it are for a main program that is still
    // running when the shutdown is overdue.
    while (!TheShutdown.Overdue())
        usleep(100000);
    fprintf(stderr, "tevro: the main program did not end; stopping without it\n");
    // Finish is declared noreturn, which is why this int function needs no return statement here.
    headless.Finish(TheShutdown.Status());
}

// Returns 1 when no window can be opened; otherwise the process ends with the window.
int run_window(const Launch &l, int (*arm9)(int, char **), int (*arm7)(), const ProgramProbes &probes)
{
    WindowFrontEnd window;
    std::string error;
    // Opened before the console is reset and the output redirected, so a machine without a display
    // gets its message and status 1 with nothing else begun.
    if (!window.Open(l.window, probes, &error)) {
        TheAutostart.Cleanup();
        fprintf(stderr, "tevro: no display available; use --headless (%s)\n", error.c_str());
        return 1;
    }
    TheConsole.Reset(ClockMode::RealTime);
    window.Attach();
    FILE *terminal = RedirectStdout(l.verbose ? Echo::All : Echo::Messages);
    open_monitor(l, probes, terminal);
    TheShutdown.CatchSignals();
    TheConsole.StartPrograms(arm9, 1, program_argv, arm7, program_ended);
    // Blocks for the life of the window. window is a local variable, so the programs must not
    // outlive this function, and leaving through _exit below ensures that.
    int status = window.Run();
    TheAutostart.Cleanup();
    // _exit doesn't flush the stdio buffers, so output still waiting would be lost without this
    // call. It also skips static destructors and atexit handlers, which is why the clean-up is
    // called by hand first.
    fflush(nullptr);
    _exit(status);
}

}  // namespace

// The order matters: the card directory must be known before it is configured, before
// prepare_media passes it on and before the settings path is built from it. Returns 0 after --help
// or --version, 2 for a wrong command line, an unusable file or a failed headless preparation, and
// 1 when no window opens.
int LauncherMain(int argc, char **argv, int (*arm9)(int, char **), int (*arm7)(), const ProgramProbes &probes)
{
    Launch l;
    int status = parse_command_line(argc, argv, probes, &l);
    if (status != RUN)
        return status;
    if (l.rd.empty())
        l.rd = find_card();
    TheMemoryCard.Configure(l.rd);
    if (!prepare_media(l))
        return 2;
    report_roms(l.rd, probes.placeholder_roms);
    // Filled in here and not by the parser, because the directory may have come from find_card.
    l.window.settings = l.rd + "/Tevro.fpr";
    l.window.default_settings = l.defaults;
    if (headless_mode)
        return run_headless(l, arm9, arm7, probes);
    return run_window(l, arm9, arm7, probes);
}

}  // namespace host
