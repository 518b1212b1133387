// The window front end: both screens (C64 picture above, touch screen
// below), sound to the sound card, host keys as buttons or typed text, the
// mouse on the lower screen as the pen. Real time.
#pragma once

#include <string>

namespace host {

class WindowFrontEnd {
public:
    ~WindowFrontEnd();
    // Opens the window and the sound device; false (with the reason) when no display is available.
    bool Open(std::string *error);
    // Connects screens, sound and typing to the (freshly reset) console.
    void Attach();
    // Runs until the window is closed or the main program ends; the exit status.
    int Run();
    // Any thread: the main program has ended; status is the exit status.
    static void ProgramEnded(int status);
};

}  // namespace host
