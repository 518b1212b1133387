// Typing through the touch keyboard: the cells of its keys and the taps that type text.
#include "host/touch_typist.h"

#include <strings.h>

#include <initializer_list>
#include <vector>

#include "host/console.h"

namespace host {

namespace {

// A key of the touch keyboard: its touch code, its cell columns and the
// upper of its two cell rows (rows counted from screen line 96).
struct Cell {
    int code;
    // Both columns belong to the key and are 8 pixels wide, numbered 0..31 across the screen:
    // RETURN with 28..31 covers pixels 224..255.
    int first, last;
    int row;
};

// Touch codes of the keys that type no character
constexpr int RUN_STOP = 0, INST_DEL = 8, RETURN = 10, CRSR_DOWN = 20, CRSR_RIGHT = 21, CTRL = 33,
              SHIFT_LOCK = 37, COMMODORE = 38, SHIFT = 39, RESTORE = 128, CLR_HOME = 147;
constexpr int F1 = 1, F3 = 3, F5 = 5, F7 = 7;

std::vector<Cell> build_layout()
{
    std::vector<Cell> cells;
    auto span = [&](int row, int code, int first, int last) { cells.push_back(Cell{code, first, last, row}); };
    // Lays keys of two columns side by side from column first on: the 14 codes of row 2 start at
    // column 2 and fill 2..29, so INST_DEL follows at 30.
    auto pairs = [&](int row, int first, std::initializer_list<int> codes) {
        for (int code : codes) {
            span(row, code, first, first + 1);
            first += 2;
        }
    };
    span(2, 149, 0, 1);
    pairs(2, 2, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 43, 45, 146, CLR_HOME});
    span(2, INST_DEL, 30, 31);
    span(4, CTRL, 0, 2);
    pairs(4, 3, {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 34, 42, 35});
    span(4, RESTORE, 29, 31);
    span(6, RUN_STOP, 0, 1);
    span(6, SHIFT_LOCK, 2, 3);
    pairs(6, 4, {65, 83, 68, 70, 71, 72, 74, 75, 76, 58, 59, 61});
    span(6, RETURN, 28, 31);
    span(8, COMMODORE, 0, 1);
    span(8, SHIFT, 2, 4);
    pairs(8, 5, {90, 88, 67, 86, 66, 78, 77, 44, 46, 47});
    // Has to come after the left SHIFT, because find_code keeps the last match.
    span(8, SHIFT, 25, 27);
    span(8, CRSR_DOWN, 28, 29);
    span(8, CRSR_RIGHT, 30, 31);
    span(10, 32, 6, 23);
    pairs(10, 24, {F1, F3, F5, F7});
    return cells;
}

const std::vector<Cell> LAYOUT = build_layout();

// Centre of the last key that carries the code (so SHIFT is the right-hand one).
bool find_code(int code, int *x, int *y)
{
    // The search runs on after a hit. SHIFT at columns 25..27 of row 8 gives x = (25 + 27 + 1) * 8
    // / 2 = 212 and y = 96 + 64 + 8 = 168. Without a match x and y keep their old values.
    bool found = false;
    for (const Cell &c : LAYOUT) {
        if (c.code != code)
            continue;
        *x = (c.first + c.last + 1) * 8 / 2;
        *y = 96 + c.row * 8 + 8;
        found = true;
    }
    return found;
}

struct Shifted {
    char c;
    int code;
};

// The code is that of the key without SHIFT: '!' is found on the key that types '1'.
const Shifted SHIFTED[] = {
    {'!', '1'}, {'"', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'&', '6'}, {'\'', '7'},
    {'(', '8'}, {')', '9'}, {'<', 44}, {'>', 46}, {'?', 47}, {'[', 58}, {']', 59},
    {TYPE_CLR, CLR_HOME}, {TYPE_CRSR_UP, CRSR_DOWN}, {TYPE_CRSR_LEFT, CRSR_RIGHT},
    {TYPE_F2, F1}, {TYPE_F4, F3}, {TYPE_F6, F5}, {TYPE_F8, F7},
};

// Layout codes and TYPE_ characters are two numberings that overlap: 20 is the code of cursor
// down, but as a character it is TYPE_DEL, which has code 8.
int unshifted_code(char c)
{
    // Both cases of a letter give the same key without SHIFT.
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    switch (c) {
    case ' ': return 32;
    case '\n': return RETURN;
    case TYPE_RETURN: return RETURN;
    case '\b': return INST_DEL;
    case TYPE_DEL: return INST_DEL;
    case '@': return 34;
    case '^': return 35;
    case '*': return 42;
    case '+': return 43;
    case ',': return 44;
    case '-': return 45;
    case '.': return 46;
    case '/': return 47;
    case ':': return 58;
    case ';': return 59;
    case '=': return 61;
    case '_': return 149;
    case TYPE_RUN_STOP: return RUN_STOP;
    case TYPE_HOME: return CLR_HOME;
    case TYPE_CRSR_DOWN: return CRSR_DOWN;
    case TYPE_CRSR_RIGHT: return CRSR_RIGHT;
    case TYPE_F1: return F1;
    case TYPE_F3: return F3;
    case TYPE_F5: return F5;
    case TYPE_F7: return F7;
    case TYPE_RESTORE: return RESTORE;
    case TYPE_CTRL: return CTRL;
    case TYPE_COMMODORE: return COMMODORE;
    }
    // Not 0, which is RUN_STOP's code.
    return -1;
}

struct KeyName {
    const char *name;
    char c;
};

const KeyName KEY_NAMES[] = {
    {"STOP", TYPE_RUN_STOP}, {"RETURN", TYPE_RETURN}, {"DEL", TYPE_DEL}, {"HOME", TYPE_HOME},
    {"CLR", TYPE_CLR}, {"DOWN", TYPE_CRSR_DOWN}, {"UP", TYPE_CRSR_UP}, {"RIGHT", TYPE_CRSR_RIGHT},
    {"LEFT", TYPE_CRSR_LEFT}, {"F1", TYPE_F1}, {"F2", TYPE_F2}, {"F3", TYPE_F3}, {"F4", TYPE_F4},
    {"F5", TYPE_F5}, {"F6", TYPE_F6}, {"F7", TYPE_F7}, {"F8", TYPE_F8},
    {"RESTORE", TYPE_RESTORE}, {"CTRL", TYPE_CTRL}, {"C=", TYPE_COMMODORE},
};

}  // namespace

// Looks for a key without SHIFT first and searches SHIFTED only when there is none. On false the
// tap is left as it was.
bool FindKeyTap(char c, KeyTap *tap)
{
    int code = unshifted_code(c);
    bool shift = false;
    if (code < 0) {
        for (const Shifted &s : SHIFTED)
            if (s.c == c) {
                code = s.code;
                shift = true;
            }
    }
    if (code < 0 || !find_code(code, &tap->x, &tap->y))
        return false;
    tap->shift = shift;
    return true;
}

bool KeyByName(const std::string &name, char *c)
{
    for (const KeyName &k : KEY_NAMES)
        if (strcasecmp(k.name, name.c_str()) == 0) {
            *c = k.c;
            return true;
        }
    return false;
}

KeyTap ShiftTap()
{
    KeyTap t = {0, 0, false};
    find_code(SHIFT, &t.x, &t.y);
    return t;
}

TouchTypist TheTypist;

// The _locked methods expect the caller to hold the mutex, which one thread cannot lock twice.
void TouchTypist::tap_locked(int x, int y)
{
    steps.push_back(Step{true, x, y, DOWN_FRAMES});
    steps.push_back(Step{false, x, y, UP_FRAMES});
}

void TouchTypist::Type(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    type_locked(text);
}

// A shifted character becomes three taps, six steps of 3 frames or 18 frames in all; the second
// SHIFT tap switches the keyboard back. Characters without a key are skipped.
void TouchTypist::type_locked(const std::string &text)
{
    KeyTap shift = ShiftTap();
    for (char c : text) {
        KeyTap t;
        if (!FindKeyTap(c, &t))
            continue;
        if (t.shift)
            tap_locked(shift.x, shift.y);
        tap_locked(t.x, t.y);
        if (t.shift)
            tap_locked(shift.x, shift.y);
    }
}

void TouchTypist::Tap(int x, int y)
{
    std::lock_guard<std::mutex> lock(mutex);
    tap_locked(x, y);
}

void TouchTypist::Wait(int frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    steps.push_back(Step{false, 0, 0, frames});
}

void TouchTypist::TypeWhenReady(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    when_ready.push_back(text);
}

// Frame takes a step off the queue when it begins, so remaining has to be asked too while the last
// step still runs.
bool TouchTypist::Busy()
{
    std::lock_guard<std::mutex> lock(mutex);
    return remaining > 0 || !steps.empty() || !when_ready.empty();
}

// Begins at most one step per call. A step of 3 frames sets remaining to 3; the next two calls
// only count down, and the third reaches 0 and begins the following step. The ready probe and the
// feeder run with the mutex held, so they must not call back into the typist's locking methods.
void TouchTypist::Frame(Console &console)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (remaining > 0 && --remaining > 0)
        return;
    // One waiting text at a time, and only with no steps left; if the feeder refuses it, it is
    // typed by taps.
    if (steps.empty() && !when_ready.empty() && (!ready || ready())) {
        if (!feeder || !feeder(when_ready.front()))
            type_locked(when_ready.front());
        when_ready.pop_front();
    }
    // An idle typist that holds nothing leaves the pen alone, so the mouse can use it.
    if (steps.empty()) {
        if (holding)
            console.SetPen(false, 0, 0);
        holding = false;
        return;
    }
    Step s = steps.front();
    steps.pop_front();
    console.SetPen(s.down, s.x, s.y);
    holding = s.down;
    remaining = s.frames;
}

}  // namespace host
