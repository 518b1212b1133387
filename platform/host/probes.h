// What the front ends reach of the main program from outside, without changing it: each hook is
// optional (nullptr when the program offers none) and is called on the thread that needs it.
#pragma once

#include <string>

#include "nds/types.h"

namespace host {

enum class DriveLed { Off, On, Error };

// Asked by run_until while the machine runs on.
class StopTest {
public:
    virtual ~StopTest() = default;
    // Before each instruction of the C64's processor, at pc: true stops the machine there.
    virtual bool BeforeInstruction(u16 pc) = 0;
};

// The settings of the machine that the desktop's menu changes.
struct MachineSettings {
    bool drive_processor;
    bool sid_8580;     // the 8580 instead of the 6581
    int reu;           // 0..3
    int skip_frames;   // >= 1
    bool own_limit;    // the machine's own speed limit as its preferences file says (else off)
};

struct ProgramProbes {
    const char *version = nullptr;   // name and version, for --version
    bool placeholder_roms = false;   // the ROM images linked in only say that the real ones are missing

    // ARM9's thread, inside a key scan: has the machine call hook once at the start of its next
    // raster line, outside every chip, where the monitor may run and run the machine on; false
    // while there is no machine.
    bool (*between_lines)(void (*hook)()) = nullptr;
    // ARM9's thread, in that hook: the machine-code monitor on the machine (--monitor).
    void (*monitor)() = nullptr;
    // ARM9's thread, in that hook: runs the machine on from where it stands, raster line by
    // raster line and one instruction of the C64's processor at a time, until the test says
    // stop (true) or the machine is to quit (false); a later call, or the machine's own line
    // loop, goes on inside the same line.
    bool (*run_until)(StopTest *test) = nullptr;
    u16 (*pc)() = nullptr;                  // the C64 processor's program counter
    u8 (*peek)(u16 address) = nullptr;      // a byte as the C64's processor sees it

    // Any thread, read without locking (a stale value is shown for one refresh at worst).
    DriveLed (*drive_led)() = nullptr;     // drive 8
    int (*joystick_port)() = nullptr;      // the C64 port (1 or 2) the buttons drive
    int (*skip_frames)() = nullptr;        // C64 frames per drawn frame
    // True while the machine stands still for the file browser or a button's action.
    bool (*machine_waits)() = nullptr;

    // ARM9's thread, between two raster lines (a front end posts them to the machine's tasks).
    const char *(*mount)(const char *card_path) = nullptr;   // as drive 8; why not, or nullptr
    void (*reset)() = nullptr;
    bool (*save_snapshot)(const char *card_path) = nullptr;
    void (*apply_settings)(const MachineSettings &settings) = nullptr;
    void (*set_joystick_port)(int port) = nullptr;   // the port the buttons drive, 1 or 2
    // ARM9's thread, at a frame: text into the machine's own keyboard feed; false when it
    // cannot take it (too long, a character without a key).
    bool (*feed_keyboard)(const std::string &text) = nullptr;
};

}  // namespace host
