// The window front end: the C64 picture from the main engine's bitmap (or the console's own
// upper screen) beside or below the touch screen, each at an integer scale, and a status line;
// sound to the sound card; the host keyboard as the C64's, keyboard joysticks and a game
// controller as the console's buttons; the mouse on the touch screen as the pen; files dropped
// on the window or chosen in its file browser as drive 8; a settings menu; pause, warp, reset,
// snapshot, screenshot, volume. Real time.
#pragma once

#include <string>

#include "host/probes.h"

namespace host {

struct WindowOptions {
    int scale = 2;               // 1..4
    bool below = false;          // touch screen below the picture instead of beside it
    bool console_view = false;   // the console's upper screen instead of the C64 picture
    bool fullscreen = false;
    bool scale_given = false;    // the command line chose the scale (else the settings do)
    std::string settings;        // the preferences file the settings menu reads and writes
    bool default_settings = false;   // start from the defaults instead of that file's settings
    bool warp = false;           // start with warp on
    bool autostart_warp = false; // warp until the typing of the autostart has ended
    int sound = -1;              // -1 as the settings say, 0 off, 1 on
};

class WindowFrontEnd {
public:
    ~WindowFrontEnd();
    // Opens the window and the sound device; false (with the reason) when no display is available.
    bool Open(const WindowOptions &options, const ProgramProbes &probes, std::string *error);
    // Connects screens, sound and typing to the (freshly reset) console.
    void Attach();
    // Runs until the window is closed or the main program ends; the exit status.
    int Run();
    // Any thread: the main program has ended; status is the exit status.
    static void ProgramEnded(int status);
};

}  // namespace host
