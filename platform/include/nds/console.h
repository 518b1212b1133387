// Text console of 32 x 24 characters on a tiled background: everything
// printed to stdout appears there. Understood: '\n', "\x1b[row;colH" (0-based), "\x1b[0J" (clear to end
// of screen), "\x1b[2J" (clear screen), "\x1b[K" (clear to end of line).
#pragma once

#include "nds/types.h"

// map: 32 x 32 map of the background; charBase: its tile data;
// bitDepth 16 (4-bit tiles, palette bank 15, colour 255) or 256 (8-bit tiles, colour 255).
void consoleInitDefault(u16 *map, u16 *charBase, u8 bitDepth);
