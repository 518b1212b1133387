// The text console drawn into a tiled background: 32 x 24 characters with
// the escape sequences "\x1b[row;colH" (0-based, also 'f'), "\x1b[0J" /
// "\x1b[J" (clear to end of screen), "\x1b[2J" (clear screen, cursor home),
// "\x1b[K" (clear to end of line); '\n' goes to the next line, '\r' to its
// start; the screen scrolls up at the bottom. Unknown sequences are dropped.
#pragma once

#include <stddef.h>

#include "nds/types.h"

namespace common {

class TextConsole {
public:
    static constexpr int COLUMNS = 32;
    static constexpr int ROWS = 24;

    void Reset();
    void Init(u16 *map, u16 *tiles, u8 bit_depth);
    void Write(const char *text, size_t bytes);

    int Row() const { return row; }
    int Column() const { return column; }
    // Character shown at a cell (0 when none).
    char CharAt(int r, int c) const;

private:
    void put(unsigned char c);
    void newline();
    void clear_cells(int from, int to);
    void escape(char final);

    u16 *map = nullptr;
    u16 attributes = 0;
    char cells[ROWS * COLUMNS] = {};
    int row = 0;
    int column = 0;
    int state = 0;   // 0 text, 1 after ESC, 2 inside "ESC ["
    int params[4] = {};
    int param_count = 0;
};

}  // namespace common
