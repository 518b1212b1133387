// A list drawn over the window's pictures, for the settings menu and the file browser: a title,
// rows of a name and a value with one of them chosen, and help lines; drawn with the console's
// 8 x 8 font at the window's scale, worked by keys and the mouse.
#pragma once

#include <string>
#include <vector>

#include "nds/types.h"

namespace host {

class WindowMenu {
public:
    struct Row {
        std::string name, value;
    };
    static constexpr int LINE = 10;   // pixels per row, unscaled

    std::string title;
    std::vector<Row> rows;
    std::vector<std::string> help;   // shown under the rows
    int chosen = 0;
    int first = 0;                   // the row shown at the top when the rows do not fit

    // Moves the choice by step rows (clamped), scrolling so that it stays in view.
    void Move(int step, int height);
    // Pixels (0xRRGGBB) of width x height unscaled pixels.
    std::vector<u32> Render(int width, int height) const;
    // The row at an unscaled y, or -1.
    int RowAt(int y, int height) const;

private:
    int visible(int height) const;
};

}  // namespace host
