// Types text into the C64 by tapping the touch keyboard: each character
// becomes a tap (pen down, then up) on its key's cell of the lower screen;
// a character that needs SHIFT is typed as SHIFT, key, SHIFT, because the
// keyboard's SHIFT cells switch the picture until tapped again.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "nds/types.h"

namespace host {

class Console;

// Lower-screen pixel of a key and whether it needs SHIFT.
struct KeyTap {
    int x, y;
    bool shift;
};

// Keys that type no printable character, as the characters Type and FindKeyTap
// take: control codes below 32 (so no byte of UTF-8 text is one of them), the
// C64's PETSCII code where it has one there. A key that needs SHIFT (CLR, cursor
// up and left, F2-F8) is typed with SHIFT.
constexpr char TYPE_RESTORE = 1;            // the NMI key
constexpr char TYPE_CTRL = 2;               // held until the next key has been typed
constexpr char TYPE_RUN_STOP = 3;
constexpr char TYPE_COMMODORE = 4;          // C=, held until the next key has been typed
constexpr char TYPE_CLR = 12;               // SHIFT + CLR/HOME
constexpr char TYPE_RETURN = 13;            // also '\n'
constexpr char TYPE_CRSR_DOWN = 17;
constexpr char TYPE_HOME = 19;              // CLR/HOME
constexpr char TYPE_DEL = 20;               // INST/DEL, also '\b'
constexpr char TYPE_F1 = 21;
constexpr char TYPE_F2 = 22;
constexpr char TYPE_F3 = 23;
constexpr char TYPE_F4 = 24;
constexpr char TYPE_F5 = 25;
constexpr char TYPE_F6 = 26;
constexpr char TYPE_F7 = 27;
constexpr char TYPE_F8 = 28;
constexpr char TYPE_CRSR_RIGHT = 29;
constexpr char TYPE_CRSR_UP = 30;
constexpr char TYPE_CRSR_LEFT = 31;

// The cell of the key that types c ('_' = left arrow, '^' = up arrow, and the
// TYPE_ characters above); false for characters without one.
bool FindKeyTap(char c, KeyTap *tap);
// The TYPE_ character of a key name (case-insensitive): STOP RETURN DEL HOME
// CLR DOWN UP RIGHT LEFT F1-F8 RESTORE CTRL C=; false for other names.
bool KeyByName(const std::string &name, char *c);
// Centre of the SHIFT cell.
KeyTap ShiftTap();

class TouchTypist {
public:
    static constexpr int DOWN_FRAMES = 3;   // C64 frames the pen is held
    static constexpr int UP_FRAMES = 3;     // and then lifted

    // Any thread.
    void Type(const std::string &text);
    void Tap(int x, int y);
    // Leaves the pen up for the given number of frames before what follows.
    void Wait(int frames);
    // Types the text once nothing else is being typed and the ready probe reports that the C64
    // waits for a command; such texts wait apart, so that other typing goes ahead of them.
    void TypeWhenReady(const std::string &text);
    bool Busy();

    // Asked once per frame while a text waits for the C64; without a probe it is typed at once.
    void SetReadyProbe(bool (*probe)()) { ready = probe; }
    // Where the texts typed when ready go instead of taps, when set: the machine's own keyboard
    // feed (a character per frame), called in Frame; false for a text it cannot take.
    void SetFeeder(bool (*feed)(const std::string &text)) { feeder = feed; }

    // Once per C64 frame on the ARM9's side: moves the pen.
    void Frame(Console &console);

private:
    struct Step {
        bool down;
        int x, y;
        int frames;
    };
    void tap_locked(int x, int y);
    void type_locked(const std::string &text);

    std::mutex mutex;
    std::deque<Step> steps;
    std::deque<std::string> when_ready;
    int remaining = 0;
    bool holding = false;
    bool (*ready)() = nullptr;
    bool (*feeder)(const std::string &) = nullptr;
};

// The typist of the front end in use.
extern TouchTypist TheTypist;

}  // namespace host
