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

// The cell of the key that types c ('\n' = RETURN, '\b' = INST/DEL,
// '_' = left arrow, '^' = up arrow); false for characters without one.
bool FindKeyTap(char c, KeyTap *tap);
// Centre of the SHIFT cell.
KeyTap ShiftTap();

// Touch codes of keys that type no character.
enum TouchCode {
    TOUCH_F1 = 1, TOUCH_F3 = 3, TOUCH_F5 = 5, TOUCH_F7 = 7,
    TOUCH_RUN_STOP = 19, TOUCH_CURSOR_DOWN = 20, TOUCH_CURSOR_RIGHT = 21,
};

class TouchTypist {
public:
    static constexpr int DOWN_FRAMES = 3;   // C64 frames the pen is held
    static constexpr int UP_FRAMES = 3;     // and then lifted

    // Any thread.
    void Type(const std::string &text);
    // Taps the key with the touch code, with SHIFT before and after when shift is set.
    void TypeKey(int code, bool shift);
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
    void type_locked(const KeyTap &tap);

    std::mutex mutex;
    std::deque<Step> steps;
    int remaining = 0;
    bool holding = false;
};

// The typist of the front end in use.
extern TouchTypist TheTypist;

}  // namespace host
