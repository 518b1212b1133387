// The touch-code layout of the keyboard and a decoder for its pictures, shared by the keyboard tests.
#ifndef DISPLAY_LAYOUT_H
#define DISPLAY_LAYOUT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "keyboard/keyboard.h"

struct Span {
	int first, last, code;
};

struct KeyRow {
	int row; // upper of the two cell rows
	std::vector<Span> spans;
};

// Keys of two cells width from `first` on, one per code
inline void pairs(std::vector<Span> &spans, int first, std::initializer_list<int> codes)
{
	for (int code : codes) {
		spans.push_back({ first, first + 1, code });
		first += 2;
	}
}

// The touch-code layout shared by both pictures
inline std::vector<KeyRow> key_rows()
{
	std::vector<KeyRow> rows(5);
	rows[0].row = 2;
	rows[0].spans.push_back({ 0, 1, 149 });
	pairs(rows[0].spans, 2, { 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 43, 45, 146, 147 });
	rows[0].spans.push_back({ 30, 31, 8 });
	rows[1].row = 4;
	rows[1].spans.push_back({ 0, 2, 33 });
	pairs(rows[1].spans, 3, { 81, 87, 69, 82, 84, 89, 85, 73, 79, 80, 34, 42, 35 });
	rows[1].spans.push_back({ 29, 31, 128 });
	rows[2].row = 6;
	rows[2].spans = { { 0, 1, 0 }, { 2, 3, 37 } };
	pairs(rows[2].spans, 4, { 65, 83, 68, 70, 71, 72, 74, 75, 76, 58, 59, 61 });
	rows[2].spans.push_back({ 28, 31, 10 });
	rows[3].row = 8;
	rows[3].spans = { { 0, 1, 38 }, { 2, 4, 39 } };
	pairs(rows[3].spans, 5, { 90, 88, 67, 86, 66, 78, 77, 44, 46, 47 });
	rows[3].spans.insert(rows[3].spans.end(), { { 25, 27, 39 }, { 28, 29, 20 }, { 30, 31, 21 } });
	rows[4].row = 10;
	rows[4].spans = { { 0, 5, 255 }, { 6, 23, 32 }, { 24, 25, 1 }, { 26, 27, 3 }, { 28, 29, 5 }, { 30, 31, 7 } };
	return rows;
}

inline std::vector<int> expected_hits(bool plain)
{
	std::vector<int> hits(512, 255); // bare case: no key
	for (const KeyRow &r : key_rows())
		for (const Span &s : r.spans)
			for (int c = s.first; c <= s.last; c++)
				hits[r.row * 32 + c] = hits[(r.row + 1) * 32 + c] = s.code;
	if (plain)
		hits[32 + 30] = hits[32 + 31] = 8;
	return hits;
}

// Palette index of a pixel of a picture (0 plain, 1 shifted), decoded from map and tiles
inline int picture_pixel(int picture, int x, int y)
{
	uint16_t entry = keyboard_Map[picture * 512 + (y / 8) * 32 + x / 8];
	EXPECT_EQ(entry & 0xfc00, 0) << "map entries use palette bank 0 without flipping";
	int tile = entry & 0x3ff;
	EXPECT_LT(tile, 338);
	uint8_t b = keyboard_Tiles[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
	return x & 1 ? b >> 4 : b & 15;
}

#endif
