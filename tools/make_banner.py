#!/usr/bin/env python3
"""Draws the console image's banner: the icon and titles that cart menus show.

Output: platform/nds/banner.bin, the 0x840-byte banner block (version 1) that
tools/ndspack.cpp places in tevro.nds and names in the header:
  0x000  version 1 (16-bit)
  0x002  CRC-16 (start FFFFh, reflected polynomial A001h) of bytes 0x020-0x83F
  0x020  the 32 x 32 icon, 4 bits per pixel, as 4 x 4 tiles of 8 x 8 in rows
         (32 bytes a tile, low nibble = left pixel)
  0x220  16 colours, 15-bit (red in bits 0-4, blue in 10-14); colour 0 is transparent
  0x240  six titles (Japanese, English, French, German, Italian, Spanish) of 128
         UTF-16 characters each, zero-padded: "Tevro", a line end, the subtitle

Usage: make_banner.py [--preview FILE.png | --check]
  (--preview: also write the icon at 8 times its size; --check: compare with the
  committed file, write nothing)
"""

import os
import struct
import sys
import zlib

from nds_header_check import crc16

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "nds", "banner.bin")
BANNER_SIZE = 0x840
ICON_SIZE = 32
TITLE = "Tevro\nCommodore 64 and 1541 emulator"
TITLE_CHARACTERS = 128
LANGUAGES = 6

# The icon: a C64 screen showing "64" above the machine with its stripes. One character a
# pixel, each naming a colour of PALETTE.
ICON = [
    "................................",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    ".kLLLLLLLLLLLLLLLLLLLLLLLLLLLLk.",
    ".kLLLLLLLLLLLLLLLLLLLLLLLLLLLLk.",
    ".kLLDDDDDDDDDDDDDDDDDDDDDDDDLLk.",
    ".kLLDDDDDDDDDDDDDDDDDDDDDDDDLLk.",
    ".kLLDDDLLLLLLDDDDDDDDDLLDDDDLLk.",
    ".kLLDDDLLLLLLDDDDDDDDDLLDDDDLLk.",
    ".kLLDLLDDDDDDDDDDDDDLLLLDDDDLLk.",
    ".kLLDLLDDDDDDDDDDDDDLLLLDDDDLLk.",
    ".kLLDLLDDDDDDDDDDDLLDDLLDDDDLLk.",
    ".kLLDLLDDDDDDDDDDDLLDDLLDDDDLLk.",
    ".kLLDLLLLLLLLDDDLLDDDDLLDDDDLLk.",
    ".kLLDLLLLLLLLDDDLLDDDDLLDDDDLLk.",
    ".kLLDLLDDDDDDLLDLLLLLLLLLLDDLLk.",
    ".kLLDLLDDDDDDLLDLLLLLLLLLLDDLLk.",
    ".kLLDLLDDDDDDLLDDDDDDDLLDDDDLLk.",
    ".kLLDLLDDDDDDLLDDDDDDDLLDDDDLLk.",
    ".kLLDDDLLLLLLDDDDDDDDDLLDDDDLLk.",
    ".kLLDDDLLLLLLDDDDDDDDDLLDDDDLLk.",
    ".kLLDDDDDDDDDDDDDDDDDDDDDDDDLLk.",
    ".kLLDDDDDDDDDDDDDDDDDDDDDDDDLLk.",
    ".kLLLLLLLLLLLLLLLLLLLLLLLLLLLLk.",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "..............kkkk..............",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "..kBBBBBBBBBBBBBBBBBBBBBBBBBBk..",
    ".kBdBdBdBdBdBdBdBdBdBBBroygcBBk.",
    ".kBBdBdBdBdBdBdBdBdBBBroygcBBBk.",
    ".kBdBdddddddddddBdBdBBroygcBBBk.",
    ".kBBBBBBBBBBBBBBBBBBBBBBBBBBBBk.",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
]

# Colour of each icon character as 5-bit red, green, blue
PALETTE = {
    ".": (0, 0, 0),       # transparent
    "k": (2, 2, 3),       # outline
    "L": (13, 11, 22),    # the C64's light blue
    "D": (6, 5, 15),      # the C64's blue
    "B": (24, 22, 17),    # the machine's case
    "d": (10, 9, 7),      # keys
    "r": (27, 6, 5),      # the stripes
    "o": (30, 17, 4),
    "y": (30, 28, 6),
    "g": (9, 22, 8),
    "c": (6, 18, 27),
}


def colour_indices():
    """Palette order: transparent first, then the colours as they first appear."""
    order = ["."]
    for row in ICON:
        for pixel in row:
            if pixel not in order:
                order.append(pixel)
    if len(order) > 16:
        sys.exit("the icon uses more than 16 colours")
    return {name: index for index, name in enumerate(order)}


def icon_tiles(index):
    out = bytearray()
    for tile_y in range(0, ICON_SIZE, 8):
        for tile_x in range(0, ICON_SIZE, 8):
            for y in range(tile_y, tile_y + 8):
                for x in range(tile_x, tile_x + 8, 2):
                    out.append(index[ICON[y][x]] | index[ICON[y][x + 1]] << 4)
    return bytes(out)


def palette_words(index):
    colours = [(0, 0, 0)] * 16
    for name, i in index.items():
        colours[i] = PALETTE[name]
    return b"".join(struct.pack("<H", r | g << 5 | b << 10) for r, g, b in colours)


def banner():
    if len(ICON) != ICON_SIZE or any(len(row) != ICON_SIZE for row in ICON):
        sys.exit("the icon is not 32 x 32")
    index = colour_indices()
    title = TITLE.encode("utf-16-le").ljust(2 * TITLE_CHARACTERS, b"\0")
    body = icon_tiles(index) + palette_words(index) + title * LANGUAGES
    head = struct.pack("<HH", 1, crc16(body)).ljust(0x20, b"\0")
    data = head + body
    assert len(data) == BANNER_SIZE
    return data


def write_preview(path):
    scale = 8
    rows = []
    for row in ICON:
        line = b"".join(bytes(c * 255 // 31 for c in PALETTE[p]) * scale for p in row)
        rows.extend([line] * scale)
    raw = b"".join(b"\0" + line for line in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = ICON_SIZE * scale
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    data = banner()
    if sys.argv[1:] == ["--check"]:
        with open(OUT, "rb") as f:
            if f.read() != data:
                sys.exit("not what tools/make_banner.py draws: platform/nds/banner.bin")
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        write_preview(sys.argv[2])
    elif len(sys.argv) != 1:
        sys.exit(__doc__.split("Usage: ")[1])
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
