#include "host/launcher.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "host/autostart.h"
#include "host/console.h"
#include "host/headless.h"
#include "host/memory_card.h"
#include "host/monitor_gate.h"
#include "host/shutdown.h"
#include "host/stdout_redirect.h"
#include "host/window.h"

namespace host {

namespace {

const char HELP[] =
    "Usage: tevro [OPTION]... [FILE]\n"
    "Runs the C64 emulator on the simulated handheld console. With FILE (a .prg, .d64, .x64,\n"
    ".t64, .p00 or LYNX file) drive 8 serves that file and, once the C64 has started,\n"
    "LOAD\"*\",8,1 and RUN are typed on the touch keyboard (the memory card and its\n"
    "preferences file are left unchanged). A .prg is served from a temporary directory\n"
    "holding a copy of it; files the C64 saves there are kept, and named at the end.\n"
    "\n"
    "  --rd DIR                  memory card directory, seen by the programs as /rd (default ./rd)\n"
    "  --headless                no window and no sound device; virtual time (see below)\n"
    "  --frames N                headless: stop after N C64 frames (20 ms of virtual time each);\n"
    "                            without it the run lasts until the main program ends\n"
    "  --script FILE             headless: inputs from FILE (format below)\n"
    "  --screenshot FRAME:FILE   headless: PNG of both screens stacked (256x384) at frame FRAME;\n"
    "  --screenshot FRAME:VIEW:FILE   VIEW is both, top, bottom (256x192 each) or bitmap (the\n"
    "                            first 384x256 pixels of the main engine's bitmap, unscaled);\n"
    "                            may be given more than once\n"
    "  --wav FILE                headless: the sound output, 16-bit stereo PCM at 32768 Hz (the\n"
    "                            console's mixer rate; the window plays at the sound card's rate),\n"
    "                            resampled band-limited from the 12288 Hz of the emulator's ring\n"
    "  --bench                   headless: report C64 frames per host second, the speed in percent\n"
    "                            of a real PAL C64 (50 frames/s) and the peak memory (default 1500 frames)\n"
    "  --monitor                 stop the C64 as soon as it runs (between two raster lines) and run\n"
    "                            the machine-code monitor on this terminal's standard input and\n"
    "                            output ('h' lists its commands); 'x' lets the C64 run on, and a line\n"
    "                            typed while it runs (Return) stops it there again\n"
    "  --help                    this text\n"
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
    "Window keys: arrows = D-pad, Z X A S = A B X Y, Q W = L R, Return = START,\n"
    "right Shift = SELECT; F12 switches the keyboard to typing into the C64 (arrows stay the\n"
    "D-pad) and back. The mouse on the lower screen is the pen.\n";

HeadlessFrontEnd headless;
bool headless_mode;

void program_ended(int result)
{
    // The main program returns 0 when its set-up failed; otherwise it ended because a quit was asked for.
    int status = result == 0 ? 1 : TheShutdown.Status();
    if (headless_mode) {
        if (!TheShutdown.Requested())
            fprintf(stderr, "tevro: the main program ended\n");
        headless.Finish(status);
    }
    WindowFrontEnd::ProgramEnded(status);
}

bool needs_value(int argc, char **argv, int i)
{
    if (i + 1 < argc)
        return true;
    fprintf(stderr, "tevro: %s needs a value (see --help)\n", argv[i]);
    return false;
}

}  // namespace

int LauncherMain(int argc, char **argv, int (*arm9)(int, char **), int (*arm7)(), void (*monitor)())
{
    HeadlessOptions options;
    std::string rd = "rd";
    std::string file;
    bool frames_given = false;
    bool with_monitor = false;
    const char *headless_only = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            fputs(HELP, stdout);
            return 0;
        } else if (a == "--headless") {
            headless_mode = true;
        } else if (a == "--monitor") {
            with_monitor = true;
        } else if (a == "--bench") {
            options.bench = true;
            headless_only = argv[i];
        } else if (a == "--rd" || a == "--frames" || a == "--script" || a == "--screenshot" || a == "--wav") {
            if (!needs_value(argc, argv, i))
                return 2;
            std::string v = argv[++i];
            if (a == "--rd") {
                rd = v;
                continue;
            }
            headless_only = argv[i - 1];
            if (a == "--frames") {
                if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos ||
                    atoll(v.c_str()) < 1) {
                    fprintf(stderr, "tevro: --frames needs a number of frames >= 1\n");
                    return 2;
                }
                options.frames = (u64)atoll(v.c_str());
                frames_given = true;
            } else if (a == "--script") {
                options.script = v;
            } else if (a == "--wav") {
                options.wav = v;
            } else {
                Screenshot shot;
                std::string error;
                if (!ParseScreenshot(v, &shot, &error)) {
                    fprintf(stderr, "tevro: %s\n", error.c_str());
                    return 2;
                }
                options.screenshots.push_back(shot);
            }
        } else if (a.compare(0, 2, "--") != 0 && file.empty()) {
            file = a;
        } else {
            fprintf(stderr, "tevro: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (headless_only && !headless_mode) {
        fprintf(stderr, "tevro: %s needs --headless\n", headless_only);
        return 2;
    }
    if (with_monitor && !monitor) {
        fprintf(stderr, "tevro: this program has no monitor\n");
        return 2;
    }
    if (options.bench && !frames_given)
        options.frames = 1500;

    TheMemoryCard.Configure(rd);
    if (!file.empty()) {
        std::string error;
        if (!TheAutostart.Prepare(file, rd, &error)) {
            TheAutostart.Cleanup();
            fprintf(stderr, "tevro: %s\n", error.c_str());
            return 2;
        }
    }
    static char program_name[] = "tevro";
    static char *program_argv[] = {program_name, nullptr};

    if (headless_mode) {
        TheConsole.Reset(ClockMode::Virtual);
        FILE *report = RedirectStdout();
        if (with_monitor)
            TheMonitorGate.Open(monitor, report);
        std::string error;
        if (!headless.Prepare(options, report, &error)) {
            TheAutostart.Cleanup();
            fprintf(stderr, "tevro: %s\n", error.c_str());
            return 2;
        }
        headless.Started();
        TheShutdown.CatchSignals();
        TheConsole.StartPrograms(arm9, 1, program_argv, arm7, program_ended);
        while (!TheShutdown.Overdue())
            usleep(100000);
        fprintf(stderr, "tevro: the main program did not end; stopping without it\n");
        headless.Finish(TheShutdown.Status());
    }

    WindowFrontEnd window;
    std::string error;
    if (!window.Open(&error)) {
        TheAutostart.Cleanup();
        fprintf(stderr, "tevro: no display available (%s); use --headless to run without a window\n",
                error.c_str());
        return 1;
    }
    TheConsole.Reset(ClockMode::RealTime);
    window.Attach();
    FILE *terminal = RedirectStdout();
    if (with_monitor)
        TheMonitorGate.Open(monitor, terminal);
    TheShutdown.CatchSignals();
    TheConsole.StartPrograms(arm9, 1, program_argv, arm7, program_ended);
    int status = window.Run();
    TheAutostart.Cleanup();
    fflush(nullptr);
    _exit(status);
}

}  // namespace host
