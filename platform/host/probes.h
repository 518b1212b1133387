// What the front ends read of the main program from outside, without changing it: each hook is
// optional (nullptr when the program offers none) and is called on the thread that needs it.
#pragma once

namespace host {

enum class DriveLed { Off, On, Error };

struct ProgramProbes {
    const char *version = nullptr;   // name and version, for --version
    // ARM9's thread, inside a key scan: the machine-code monitor on the machine (--monitor).
    void (*monitor)() = nullptr;
    // Any thread, read without locking (a stale value is shown for one refresh at worst).
    DriveLed (*drive_led)() = nullptr;     // drive 8
    int (*joystick_port)() = nullptr;      // the C64 port (1 or 2) the buttons drive
    int (*skip_frames)() = nullptr;        // C64 frames per drawn frame
};

}  // namespace host
