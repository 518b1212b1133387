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
// take: the C64's PETSCII code of the key where it has one (a code that needs
// SHIFT, such as CLR or cursor up, is typed with SHIFT), otherwise a code of
// this console's own.
constexpr char TYPE_RUN_STOP = 3;
constexpr char TYPE_RETURN = 13;            // also '\n'
constexpr char TYPE_DEL = 20;               // INST/DEL, also '\b'
constexpr char TYPE_HOME = 19;              // CLR/HOME
constexpr char TYPE_CLR = (char)147;        // SHIFT + CLR/HOME
constexpr char TYPE_CRSR_DOWN = 17;
constexpr char TYPE_CRSR_UP = (char)145;
constexpr char TYPE_CRSR_RIGHT = 29;
constexpr char TYPE_CRSR_LEFT = (char)157;
constexpr char TYPE_F1 = (char)133;
constexpr char TYPE_F3 = (char)134;
constexpr char TYPE_F5 = (char)135;
constexpr char TYPE_F7 = (char)136;
constexpr char TYPE_F2 = (char)137;         // the even ones are SHIFT + F1, F3, F5, F7
constexpr char TYPE_F4 = (char)138;
constexpr char TYPE_F6 = (char)139;
constexpr char TYPE_F8 = (char)140;
constexpr char TYPE_RESTORE = 1;            // the NMI key
constexpr char TYPE_CTRL = 2;               // held until the next key has been typed
constexpr char TYPE_COMMODORE = 4;          // C=, held until the next key has been typed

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
    bool Busy();

    // Once per C64 frame on the ARM9's side: moves the pen.
    void Frame(Console &console);

private:
    struct Step {
        bool down;
        int x, y;
        int frames;
    };
    void tap_locked(int x, int y);

    std::mutex mutex;
    std::deque<Step> steps;
    int remaining = 0;
    bool holding = false;
};

// The typist of the front end in use.
extern TouchTypist TheTypist;

}  // namespace host
