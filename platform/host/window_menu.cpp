// Drawing the window's menus.
#include "host/window_menu.h"

#include "common/font8x8.h"

namespace host {

namespace {

// Lays out a list menu in a pixel buffer and maps mouse positions back to its rows. The visible
// row count, derived from the height and the number of help lines, is shared by scrolling, drawing
// and hit testing, so all three need the same height.
constexpr u32 BACKGROUND = 0x101830, TEXT = 0xE0E0E0, TITLE = 0xFFD040, CHOSEN = 0x3050A0, HELP = 0x90A0B0;

// Clips at the right and bottom edges only, so x and y must not be negative. Unlit pixels stay
// untouched, which lets the chosen row's bar show through.
void draw_text(std::vector<u32> &pixels, int width, int height, int x, int y, const std::string &text, u32 colour)
{
    for (size_t i = 0; i < text.size(); i++) {
        int left = x + (int)i * 8;
        if (left + 8 > width)
            return;
        for (int row = 0; row < 8 && y + row < height; row++) {
            u8 bits = common::FontRow((unsigned char)text[i], row);
            for (int col = 0; col < 8; col++)
                if (bits & (0x80 >> col))
                    pixels[(size_t)(y + row) * width + left + col] = colour;
        }
    }
}

}  // namespace

// Two lines go to the title and one to the gap round the help: height 192 with 3 help lines leaves
// 132 / 10 = 13 rows. At least 1 is returned, however low the window.
int WindowMenu::visible(int height) const
{
    int lines = (height - 2 * LINE - (int)help.size() * LINE - LINE) / LINE;
    return lines < 1 ? 1 : lines;
}

void WindowMenu::Move(int step, int height)
{
    if (rows.empty())
        return;
    // An empty list has returned by now; the clamp would set chosen to -1 for it.
    chosen += step;
    chosen = chosen < 0 ? 0 : chosen >= (int)rows.size() ? (int)rows.size() - 1 : chosen;
    int shown = visible(height);
    if (chosen < first)
        first = chosen;
    // With 13 rows shown and first at 0, choosing row 13 makes first 1.
    if (chosen >= first + shown)
        first = chosen - shown + 1;
}

std::vector<u32> WindowMenu::Render(int width, int height) const
{
    std::vector<u32> pixels((size_t)width * height, BACKGROUND);
    draw_text(pixels, width, height, 8, 4, title, TITLE);
    int shown = visible(height);
    int value_x = width / 2 + 8 * 4;
    for (int i = 0; i < shown && first + i < (int)rows.size(); i++) {
        const Row &r = rows[(size_t)(first + i)];
        int y = 2 * LINE + i * LINE;
        // The bar is LINE pixels high, from one above the text to one below it, and is drawn
        // before the text.
        if (first + i == chosen)
            for (int yy = y - 1; yy < y + 9 && yy < height; yy++)
                for (int x = 4; x < width - 4; x++)
                    pixels[(size_t)yy * width + x] = CHOSEN;
        draw_text(pixels, width, height, 8, y, r.name, TEXT);
        draw_text(pixels, width, height, r.value.empty() ? width : value_x, y, r.value, TEXT);
    }
    // Counts the row slots, not the rows filled, so a short list leaves the help in place.
    int y = 2 * LINE + shown * LINE + LINE / 2;
    for (const std::string &h : help) {
        draw_text(pixels, width, height, 8, y, h, HELP);
        y += LINE;
    }
    return pixels;
}

int WindowMenu::RowAt(int y, int height) const
{
    // The + 1 matches the bar's top: y 19 to 28 is the first slot. The check on y is needed
    // because division truncates towards zero, making 10 to 18 slot 0 too.
    int i = (y - 2 * LINE + 1) / LINE;
    if (y < 2 * LINE - 1 || i >= visible(height) || first + i >= (int)rows.size())
        return -1;
    return first + i;
}

}  // namespace host
