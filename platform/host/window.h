// The window front end: the C64 picture from the main engine's bitmap (or the console's own
// upper screen) beside or below the touch screen, each at an integer scale, and a status line;
// sound to the sound card; host keys and a game controller as buttons, or typed text; the mouse
// on the touch screen as the pen; pause, warp, reset, snapshot, screenshot, volume. Real time.
#pragma once

#include <string>

#include "host/probes.h"

namespace host {

struct WindowOptions {
    int scale = 2;               // 1..4
    bool below = false;          // touch screen below the picture instead of beside it
    bool console_view = false;   // the console's upper screen instead of the C64 picture
    bool fullscreen = false;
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
