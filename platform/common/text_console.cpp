// The text console of both layers: a 32 x 24 character grid drawn into a tiled background.
#include "common/text_console.h"

#include <string.h>

#include "common/font8x8.h"

namespace common {

// Without a map, text still goes into cells, so CharAt works before Init is called.
void TextConsole::Reset()
{
    map = nullptr;
    attributes = 0;
    memset(cells, ' ', sizeof cells);
    row = column = state = param_count = 0;
}

void TextConsole::Init(u16 *m, u16 *tiles, u8 bit_depth)
{
    Reset();
    map = m;
    bool wide = bit_depth != 16;
    // 16 colours: palette bank 15, colour 15 (entry 255); 256 colours: entry 255.
    attributes = wide ? 0 : 15 << 12;
    // Video memory takes no byte stores: each tile row is written as halfwords
    for (int c = 0; c < 128; c++) {
        for (int y = 0; y < 8; y++) {
            u8 bits = FontRow((unsigned char)c, y);
            if (wide) {
                for (int x = 0; x < 8; x += 2) {
                    u16 left = bits & (0x80 >> x) ? 255 : 0;
                    u16 right = bits & (0x40 >> x) ? 255 : 0;
                    // Each pixel is a byte, the left one in the low half: bits 0x80 at x 0 give
                    // 0x00FF.
                    tiles[c * 32 + y * 4 + x / 2] = (u16)(left | right << 8);
                }
            } else {
                for (int x = 0; x < 8; x += 4) {
                    // Each halfword takes four pixels of 4 bits, the leftmost in the lowest bits.
                    // A row of 0xA0 sets pixels 0 and 2, so its first halfword is 0x0F0F.
                    u16 quad = 0;
                    for (int i = 0; i < 4; i++)
                        quad |= (u16)(bits & (0x80 >> (x + i)) ? 15 << (4 * i) : 0);
                    tiles[c * 16 + y * 2 + x / 4] = quad;
                }
            }
        }
    }
    // Blanks all 32 map rows, including the 8 below the 24 that the console uses.
    for (int i = 0; i < 32 * 32; i++)
        map[i] = (u16)(attributes | ' ');
}

char TextConsole::CharAt(int r, int c) const
{
    if (r < 0 || r >= ROWS || c < 0 || c >= COLUMNS)
        return 0;
    return cells[r * COLUMNS + c];
}

void TextConsole::clear_cells(int from, int to)
{
    for (int i = from; i < to; i++) {
        cells[i] = ' ';
        if (map)
            map[(i / COLUMNS) * 32 + i % COLUMNS] = (u16)(attributes | ' ');
    }
}

// On row 23 the increment reaches 24, so row goes back to 23, cells and map both move up one line,
// and the last line is cleared.
void TextConsole::newline()
{
    column = 0;
    if (++row < ROWS)
        return;
    row = ROWS - 1;
    memmove(cells, cells + COLUMNS, (ROWS - 1) * COLUMNS);
    if (map) {
        for (int i = 0; i < (ROWS - 1) * 32; i++)
            map[i] = map[i + 32];
    }
    clear_cells((ROWS - 1) * COLUMNS, ROWS * COLUMNS);
}

void TextConsole::put(unsigned char c)
{
    // Wrapping waits for the next character. After 32 characters column is 32 and the cursor is
    // still on that row, so a following '\n' moves down one line, not two.
    if (column >= COLUMNS)
        newline();
    int i = row * COLUMNS + column;
    cells[i] = (char)c;
    // The font has 128 tiles, so higher codes show as '?', while cells keeps the original byte for
    // CharAt.
    if (map)
        map[row * 32 + column] = (u16)(attributes | (c < 128 ? c : '?'));
    column++;
}

void TextConsole::escape(char final)
{
    int p0 = param_count > 0 ? params[0] : 0;
    switch (final) {
    case 'H':
    case 'f': {
        int r = p0, c = param_count > 1 ? params[1] : 0;
        // Positions are clamped to the grid: "99;5H" puts the cursor at row 23, column 5.
        row = r < 0 ? 0 : r >= ROWS ? ROWS - 1 : r;
        column = c < 0 ? 0 : c >= COLUMNS ? COLUMNS - 1 : c;
        break;
    }
    case 'J':
        if (p0 == 2) {
            clear_cells(0, ROWS * COLUMNS);
            row = column = 0;
        } else if (p0 == 0) {
            clear_cells(row * COLUMNS + column, ROWS * COLUMNS);
        }
        break;
    case 'K':
        if (p0 == 0 && column < COLUMNS)
            clear_cells(row * COLUMNS + column, (row + 1) * COLUMNS);
        break;
    }
}

// The parser state lives in the object, so an escape sequence may be split between two calls.
void TextConsole::Write(const char *text, size_t bytes)
{
    for (size_t i = 0; i < bytes; i++) {
        char c = text[i];
        if (state == 1) {
            state = c == '[' ? 2 : 0;
            param_count = 0;
            params[0] = 0;
            continue;
        }
        if (state == 2) {
            if (c >= '0' && c <= '9') {
                if (param_count == 0)
                    param_count = 1;
                int &p = params[param_count - 1];
                // Digits stop counting once the value reaches 1000, which bounds it at 9999 and
                // keeps a long run of digits from overflowing the int.
                if (p < 1000)
                    p = p * 10 + (c - '0');
            } else if (c == ';') {
                // A leading ';' leaves the first parameter at 0, so ";5H" means row 0, column 5.
                if (param_count == 0)
                    param_count = 1;
                if (param_count < 4)
                    params[param_count++] = 0;
            } else {
                escape(c);
                state = 0;
            }
            continue;
        }
        switch (c) {
        case '\x1b':
            state = 1;
            break;
        case '\n':
            newline();
            break;
        case '\r':
            column = 0;
            break;
        default:
            put((unsigned char)c);
        }
    }
}

}  // namespace common
