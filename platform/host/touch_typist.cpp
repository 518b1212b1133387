#include "host/touch_typist.h"

#include <initializer_list>
#include <vector>

#include "host/console.h"

namespace host {

namespace {

// A key of the touch keyboard: its touch code, its cell columns and the
// upper of its two cell rows (rows counted from screen line 96).
struct Cell {
    int code;
    int first, last;
    int row;
};

std::vector<Cell> build_layout()
{
    std::vector<Cell> cells;
    auto span = [&](int row, int code, int first, int last) { cells.push_back(Cell{code, first, last, row}); };
    auto pairs = [&](int row, int first, std::initializer_list<int> codes) {
        for (int code : codes) {
            span(row, code, first, first + 1);
            first += 2;
        }
    };
    span(2, 149, 0, 1);
    pairs(2, 2, {49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 43, 45, 146, 71});
    span(2, 8, 30, 31);
    span(4, 33, 0, 2);
    pairs(4, 3, {81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 34, 42, 35});
    span(4, 19, 29, 31);
    span(6, 0, 0, 1);
    span(6, 37, 2, 3);
    pairs(6, 4, {65, 83, 68, 70, 71, 72, 74, 75, 76, 58, 59, 61});
    span(6, 10, 28, 31);
    span(8, 38, 0, 1);
    span(8, 39, 2, 4);
    pairs(8, 5, {90, 88, 67, 86, 66, 78, 77, 44, 46, 47});
    span(8, 39, 25, 27);
    span(8, 20, 28, 29);
    span(8, 21, 30, 31);
    span(10, 0, 0, 5);
    span(10, 32, 6, 23);
    span(10, 1, 24, 25);
    span(10, 3, 26, 27);
    span(10, 5, 28, 29);
    span(10, 7, 30, 31);
    return cells;
}

const std::vector<Cell> LAYOUT = build_layout();

// Centre of the last key that carries the code (so letter G is its own key
// and SHIFT the right-hand one).
bool find_code(int code, int *x, int *y)
{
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

const Shifted SHIFTED[] = {
    {'!', '1'}, {'"', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'&', '6'}, {'\'', '7'},
    {'(', '8'}, {')', '9'}, {'<', 44}, {'>', 46}, {'?', 47}, {'[', 58}, {']', 59},
};

int unshifted_code(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    switch (c) {
    case ' ': return 32;
    case '\n': return 10;
    case '\r': return 10;
    case '\b': return 8;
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
    }
    return -1;
}

}  // namespace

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

KeyTap ShiftTap()
{
    KeyTap t = {0, 0, false};
    find_code(39, &t.x, &t.y);
    return t;
}

TouchTypist TheTypist;

void TouchTypist::tap_locked(int x, int y)
{
    steps.push_back(Step{true, x, y, DOWN_FRAMES});
    steps.push_back(Step{false, x, y, UP_FRAMES});
}

void TouchTypist::type_locked(const KeyTap &t)
{
    KeyTap shift = ShiftTap();
    if (t.shift)
        tap_locked(shift.x, shift.y);
    tap_locked(t.x, t.y);
    if (t.shift)
        tap_locked(shift.x, shift.y);
}

void TouchTypist::Type(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (char c : text) {
        KeyTap t;
        if (FindKeyTap(c, &t))
            type_locked(t);
    }
}

void TouchTypist::TypeKey(int code, bool shift)
{
    KeyTap t = {0, 0, shift};
    if (!find_code(code, &t.x, &t.y))
        return;
    std::lock_guard<std::mutex> lock(mutex);
    type_locked(t);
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

bool TouchTypist::Busy()
{
    std::lock_guard<std::mutex> lock(mutex);
    return remaining > 0 || !steps.empty();
}

void TouchTypist::Frame(Console &console)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (remaining > 0 && --remaining > 0)
        return;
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
