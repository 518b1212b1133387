/*
 * Turns a screenshot back into C64 colour numbers, so that tests can check text and colours
 * instead of raw RGB values. Load must succeed first: it unpacks the PNG and maps every pixel
 * through the palette into the array that the other methods read. Text then compares each 8 x 8
 * cell with the character ROM, JoinedText builds on it, and Count measures areas of one colour.
 */
#include "buttons_screen.h"

#include <zlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/video_engines.h"

namespace {

// The C64 colours as the main engine's palette holds them
const uint16 PALETTE15[16] = { 0x0000, 0x7fff, 0x14cd, 0x5a8e, 0x40ed, 0x222b, 0x3ca6, 0x3717,
	                           0x112d, 0x00e8, 0x2d93, 0x2108, 0x35ad, 0x4353, 0x596d, 0x4a52 };

uint32_t be32(const std::string &s, size_t at)
{
	// The bytes are made unsigned before shifting; a signed char of 0x80 or more would otherwise
	// spread ones into the higher bytes.
	return uint32_t(uint8(s[at])) << 24 | uint32_t(uint8(s[at + 1])) << 16 | uint32_t(uint8(s[at + 2])) << 8
		| uint8(s[at + 3]);
}

char ascii_of_screen_code(int code)
{
	// Bit 7 marks a reversed character, so 0x81 reads as 1, the letter A.
	code &= 0x7f;
	if (code == 0)
		return '@';
	if (code < 27)
		return char('A' + code - 1);
	if (code < 64)
		return char(code);
	return '?';
}

} // namespace

bool C64Picture::Load(const std::string &png_path, std::string *error)
{
	std::ifstream in(png_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	const std::string png = ss.str();
	// 33 bytes are the 8-byte signature and the whole 25-byte header chunk, which keeps the fixed
	// offsets below within the file.
	if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) {
		*error = "no PNG file: " + png_path;
		return false;
	}
	if (be32(png, 16) != WIDTH || be32(png, 20) != HEIGHT || png[24] != 8 || png[25] != 2) {
		*error = "not a 384 x 256 RGB picture";
		return false;
	}
	std::string packed;
	// A chunk is length, type, data and checksum, 12 bytes besides the data. The IDAT pieces form
	// a single zlib stream and must be joined before unpacking.
	for (size_t at = 8; at + 12 <= png.size();) {
		uint32_t len = be32(png, at);
		if (at + 12 + len > png.size())
			break;
		if (png.compare(at + 4, 4, "IDAT") == 0)
			packed += png.substr(at + 8, len);
		at += 12 + len;
	}
	// One filter byte precedes the 384 RGB pixels, which makes 1153 bytes a row.
	const size_t stride = 1 + 3 * WIDTH;
	std::vector<uint8> raw(stride * HEIGHT);
	uLongf raw_size = raw.size();
	if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef *>(packed.data()), packed.size()) != Z_OK
		|| raw_size != raw.size()) {
		*error = "picture data cannot be unpacked";
		return false;
	}
	std::map<uint32_t, int> colour_of;
	for (int i = 0; i < 16; i++)
		colour_of[host::Rgb15To24(PALETTE15[i]) & 0xffffff] = i;
	pixels.assign(WIDTH * HEIGHT, 0);
	for (int y = 0; y < HEIGHT; y++) {
		const uint8 *line = &raw[y * stride];
		// With any other filter the bytes would be differences from neighbouring pixels, not
		// colours.
		if (line[0] != 0) {
			*error = "line filters are not expected";
			return false;
		}
		for (int x = 0; x < WIDTH; x++) {
			uint32_t rgb = uint32_t(line[1 + 3 * x]) << 16 | line[2 + 3 * x] << 8 | line[3 + 3 * x];
			auto it = colour_of.find(rgb);
			if (it == colour_of.end()) {
				*error = "pixel colour outside the C64 palette";
				return false;
			}
			pixels[y * WIDTH + x] = it->second;
		}
	}
	return true;
}

std::vector<std::string> C64Picture::Text(const uint8 *char_rom) const
{
	// The background is the colour that most pixels of the text window have
	int histogram[16] = {};
	for (int y = TEXT_Y; y < TEXT_Y + 200; y++)
		for (int x = TEXT_X; x < TEXT_X + 320; x++)
			histogram[At(x, y)]++;
	int background = 0;
	for (int c = 1; c < 16; c++)
		if (histogram[c] > histogram[background])
			background = c;

	std::vector<std::string> rows;
	for (int row = 0; row < 25; row++) {
		std::string line;
		for (int col = 0; col < 40; col++) {
			uint8 cell[8];
			for (int y = 0; y < 8; y++) {
				cell[y] = 0;
				for (int x = 0; x < 8; x++)
					if (At(TEXT_X + col * 8 + x, TEXT_Y + row * 8 + y) != background)
						cell[y] |= 0x80 >> x;
			}
			char c = '?';
			// The lowest matching code wins, and the search goes on past codes that read as '?'. A
			// solid cell matches the inverted blank and so becomes a space.
			for (int code = 0; code < 128 && c == '?'; code++) {
				bool normal = true, reversed = true;
				for (int y = 0; y < 8; y++) {
					normal = normal && char_rom[code * 8 + y] == cell[y];
					// The complement is an int, so it is cut to 8 bits before the comparison.
					reversed = reversed && uint8(~char_rom[code * 8 + y]) == cell[y];
				}
				if (normal || reversed)
					c = ascii_of_screen_code(code);
			}
			line += c;
		}
		while (!line.empty() && line.back() == ' ')
			line.pop_back();
		rows.push_back(line);
	}
	return rows;
}

std::string C64Picture::JoinedText(const uint8 *char_rom) const
{
	std::string text;
	for (const std::string &row : Text(char_rom))
		text += row + "\n";
	return text;
}

// The right and bottom edges are excluded, and the rectangle must lie inside the picture. With no
// matching pixel the means are 0, which avoids dividing by zero.
int C64Picture::Count(int colour, int x0, int y0, int x1, int y1, double *mean_x, double *mean_y) const
{
	int n = 0;
	double sx = 0, sy = 0;
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++)
			if (At(x, y) == colour) {
				n++;
				sx += x;
				sy += y;
			}
	if (mean_x)
		*mean_x = n ? sx / n : 0;
	if (mean_y)
		*mean_y = n ? sy / n : 0;
	return n;
}
