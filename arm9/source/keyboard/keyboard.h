// The touch keyboard picture and its hit tables, linked in from the data files of this directory.
#ifndef KEYBOARD_H
#define KEYBOARD_H

#include <cstdint>

// 338 tiles of 8 x 8 pixels, 4 bits per pixel
extern const uint8_t keyboard_Tiles[10816];
// 15-bit colours of the tiles, entry 0 black
extern const uint16_t keyboard_Palette[16];
// Two maps of 32 x 16 entries: the plain picture (0-511), then the shifted one (512-1023)
extern const uint16_t keyboard_Map[1024];
// The plain picture with CTRL and C= lit: the cells of a held CTRL or C= come from here
extern const uint16_t keyboard_Map_Latched[512];
// Touch code of each 8 x 8 cell (32 x 16): keyboard_Hit for the shifted picture,
// keyboard_Hit_Shift for the plain one
extern const uint8_t keyboard_Hit[512];
extern const uint8_t keyboard_Hit_Shift[512];

#endif
