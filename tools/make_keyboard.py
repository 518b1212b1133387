#!/usr/bin/env python3
"""Draws the touch keyboard and writes its data files.

Output (arm9/source/keyboard/):
  keyboard.raw  338 tiles of 8 x 8 pixels, 4 bits per pixel (low nibble = left pixel)
  keyboard.map  1024 little-endian 16-bit map entries: the plain picture
                (entries 0-511, 32 x 16) and the shifted picture (512-1023)
  keyboard.pal  16 little-endian 15-bit colours, entry 0 black
  keyboard.hit  512 touch codes of the shifted picture, then 512 of the plain one
                (one per 8 x 8 cell, 32 columns x 16 rows)
  keyboard.lit  512 map entries: the plain picture with CTRL and C= lit; the
                cells of a held CTRL or C= are copied from it into either picture

Every key covers two cell rows and a whole number of cell columns; the
touch codes of a key are written into exactly the cells its cap is drawn on.
Only the first 12 cell rows (96 pixel lines) are shown on the console.

Usage: make_keyboard.py [--preview FILE.png | --check]
  (--check: compare with the committed files, write nothing)
"""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # keep the source tree free of caches
import tevro_font as font  # noqa: E402

COLUMNS, ROWS, VISIBLE_ROWS = 32, 16, 12
TILE_COUNT = 338
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "arm9", "source", "keyboard")

# Palette indices
BLACK, CASE, CASE_DARK = 0, 1, 2
KEY_FACE, KEY_FRONT, KEY_LABEL = 3, 4, 5
FN_FACE, FN_FRONT, FN_LABEL = 6, 7, 8
LIT_FACE, LIT_FRONT = 9, 10
TITLE = 11

PALETTE = [
    (0, 0, 0), (17, 15, 11), (10, 9, 6),
    (8, 6, 5), (4, 3, 2), (30, 29, 25),
    (24, 23, 20), (15, 14, 12), (3, 3, 3),
    (29, 19, 4), (18, 11, 2),
    (28, 26, 20),
    (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0),
]

# Key styles: face, front and label colours
STYLES = {
    "key": (KEY_FACE, KEY_FRONT, KEY_LABEL),
    "fn": (FN_FACE, FN_FRONT, FN_LABEL),
    "lit": (LIT_FACE, LIT_FRONT, FN_LABEL),
}


def g(name):
    """A label drawn with one 8 x 8 glyph."""
    return ("glyph", name)


def s(*lines):
    """A label of one or two lines in the small font."""
    return ("small", lines)


NONE = ("none", ())

# Touch codes of the keys that type no character (the character keys use their ASCII
# code, the function keys 1 3 5 7, cursor down 20, cursor right 21, pound 146, left arrow 149)
RUN_STOP, INST_DEL, RETURN, CLR_HOME, RESTORE = 0, 8, 10, 147, 128
CTRL, COMMODORE, SHIFT_LOCK, SHIFT = 33, 38, 37, 39
NO_KEY = 255

# Key rows from cell row 2 down: (columns, touch code, style, plain label, shifted label).
# Style "mod" keys (SHIFT, SHIFT LOCK) are lit in the shifted picture, "latch" keys
# (CTRL, C=) while they are held; "case" is bare keyboard case.
DIGITS = [(49, "1", "!"), (50, "2", '"'), (51, "3", "#"), (52, "4", "$"), (53, "5", "%"),
          (54, "6", "&"), (55, "7", "'"), (56, "8", "("), (57, "9", ")"), (48, "0", "0")]

KEY_ROWS = [
    [(2, 149, "key", g("leftarrow"), g("leftarrow"))] +
    [(2, code, "key", g(a), g(b)) for code, a, b in DIGITS] +
    [(2, 43, "key", g("+"), g("+")), (2, 45, "key", g("-"), g("-")),
     (2, 146, "key", g("pound"), g("pound")), (2, CLR_HOME, "fn", s("HOME"), s("CLR")),
     (2, INST_DEL, "fn", s("DEL"), s("DEL"))],
    [(3, CTRL, "latch", s("CTRL"), s("CTRL"))] +
    [(2, ord(c), "key", g(c), g(c)) for c in "QWERTYUIOP"] +
    [(2, 34, "key", g("@"), g("@")), (2, 42, "key", g("*"), g("*")),
     (2, 35, "key", g("uparrow"), g("pi")),
     (3, RESTORE, "fn", s("RE", "STORE"), s("RE", "STORE"))],
    [(2, RUN_STOP, "fn", s("STOP"), s("STOP")),
     (2, SHIFT_LOCK, "mod", s("LOCK"), s("LOCK"))] +
    [(2, ord(c), "key", g(c), g(c)) for c in "ASDFGHJKL"] +
    [(2, 58, "key", g(":"), g("[")), (2, 59, "key", g(";"), g("]")),
     (2, 61, "key", g("="), g("=")),
     (4, RETURN, "fn", s("RETURN"), s("RETURN"))],
    [(2, COMMODORE, "latch", s("C="), s("C=")),
     (3, SHIFT, "mod", s("SHIFT"), s("SHIFT"))] +
    [(2, ord(c), "key", g(c), g(c)) for c in "ZXCVBNM"] +
    [(2, 44, "key", g(","), g("<")), (2, 46, "key", g("."), g(">")),
     (2, 47, "key", g("/"), g("?")),
     (3, SHIFT, "mod", s("SHIFT"), s("SHIFT")),
     (2, 20, "fn", g("crsrdown"), g("crsrup")),
     (2, 21, "fn", g("crsrright"), g("crsrleft"))],
    [(6, NO_KEY, "case", NONE, NONE),
     (18, 32, "key", NONE, NONE),
     (2, 1, "fn", s("F1"), s("F2")), (2, 3, "fn", s("F3"), s("F4")),
     (2, 5, "fn", s("F5"), s("F6")), (2, 7, "fn", s("F7"), s("F8"))],
]


def hit_table(plain):
    """Touch codes of one picture, cell row by cell row."""
    codes = [[NO_KEY] * COLUMNS for _ in range(ROWS)]
    for i, keys in enumerate(KEY_ROWS):
        col = 0
        for width, code, _, _, _ in keys:
            for r in (2 + 2 * i, 3 + 2 * i):
                for c in range(col, col + width):
                    codes[r][c] = code
            col += width
        assert col == COLUMNS, "key row %d covers %d columns" % (i, col)
    if plain:
        # The INST/DEL key reaches one cell row higher in the plain picture
        codes[1][30] = codes[1][31] = INST_DEL
    return codes


class Canvas:
    def __init__(self):
        self.pix = [[CASE] * (COLUMNS * 8) for _ in range(ROWS * 8)]

    def put(self, x, y, colour):
        self.pix[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.pix[y][x] = colour

    def glyph(self, name, x0, y0, colour):
        for y, row in enumerate(font.GLYPHS[name]):
            for x, c in enumerate(row):
                if c == "#":
                    self.put(x0 + x, y0 + y, colour)

    def small_text(self, text, x0, y0, colour):
        x = x0
        for ch in text:
            if ch != " ":
                for y, row in enumerate(font.SMALL[ch]):
                    for dx, c in enumerate(row):
                        if c == "#":
                            self.put(x + dx, y0 + y, colour)
            x += font.small_width(ch) + 1


def small_text_width(text):
    return sum(font.small_width(ch) + 1 for ch in text) - 1


# A key cap within its cells: face rows 0-11, front rows 12-14, a gap in row 15
# and in the rightmost pixel column.
FACE_ROWS, FRONT_ROWS = 12, 3


def draw_key(canvas, col, row, width, style, label):
    x0, y0 = col * 8, row * 8
    x1 = x0 + width * 8 - 2
    face, front, ink = STYLES[style]
    canvas.fill(x0, y0, x1, y0 + FACE_ROWS - 1, face)
    canvas.fill(x0, y0 + FACE_ROWS, x1, y0 + FACE_ROWS + FRONT_ROWS - 1, front)
    for x, y in ((x0, y0), (x1, y0), (x0, y0 + FACE_ROWS + FRONT_ROWS - 1),
                 (x1, y0 + FACE_ROWS + FRONT_ROWS - 1)):
        canvas.put(x, y, CASE)
    kind, value = label
    inner = x1 - x0 + 1
    if kind == "glyph":
        canvas.glyph(value, x0 + (inner - 8 + 1) // 2, y0 + 2, ink)
    elif kind == "small":
        lines = value
        top = y0 + (3 if len(lines) == 1 else 0)
        for i, text in enumerate(lines):
            w = small_text_width(text)
            canvas.small_text(text, x0 + (inner - w + 1) // 2, top + 1 + 6 * i, ink)


def draw_picture(shifted, latched=False):
    canvas = Canvas()
    canvas.fill(0, 14, COLUMNS * 8 - 1, 15, CASE_DARK)
    canvas.small_text("TEVRO", 4, 5, TITLE)
    if shifted:
        w = small_text_width("SHIFTED")
        canvas.small_text("SHIFTED", COLUMNS * 8 - 4 - w, 5, LIT_FACE)
    for i, keys in enumerate(KEY_ROWS):
        col = 0
        for width, _, style, plain, shifted_label in keys:
            if style != "case":
                if style == "mod":
                    style = "lit" if shifted else "fn"
                elif style == "latch":
                    style = "lit" if latched else "fn"
                draw_key(canvas, col, 2 + 2 * i, width, style, shifted_label if shifted else plain)
            col += width
    canvas.fill(0, VISIBLE_ROWS * 8, COLUMNS * 8 - 1, ROWS * 8 - 1, BLACK)
    return canvas


def tiles_and_maps(pictures):
    """Cuts the pictures into tiles, shares equal ones, and maps them."""
    tiles, index, maps = [], {}, []
    for canvas in pictures:
        entries = []
        for ty in range(ROWS):
            for tx in range(COLUMNS):
                tile = tuple(canvas.pix[ty * 8 + y][tx * 8 + x] for y in range(8) for x in range(8))
                if tile not in index:
                    index[tile] = len(tiles)
                    tiles.append(tile)
                entries.append(index[tile])
        maps.append(entries)
    if len(tiles) > TILE_COUNT:
        sys.exit("the pictures need %d tiles, only %d fit" % (len(tiles), TILE_COUNT))
    tiles += [tuple([BLACK] * 64)] * (TILE_COUNT - len(tiles))
    return tiles, maps


def tile_bytes(tile):
    return bytes(tile[i] | (tile[i + 1] << 4) for i in range(0, 64, 2))


def write_preview(path, pictures):
    """The pictures' visible rows (plain, shifted, latching keys lit), one above the other,
    at twice the size."""
    rgb = [tuple(v * 255 // 31 for v in c) for c in PALETTE]
    raw = b""
    for canvas in pictures:
        for y in range(VISIBLE_ROWS * 8):
            line = b"".join(bytes(rgb[p]) * 2 for p in canvas.pix[y])
            raw += (b"\0" + line) * 2

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    w, h = COLUMNS * 16, VISIBLE_ROWS * 8 * 2 * len(pictures)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    pictures = [draw_picture(shifted=False), draw_picture(shifted=True),
                draw_picture(shifted=False, latched=True)]
    tiles, maps = tiles_and_maps(pictures)
    used = len(set(maps[0]) | set(maps[1]) | set(maps[2]))

    files = {
        "keyboard.raw": b"".join(tile_bytes(t) for t in tiles),
        "keyboard.map": struct.pack("<1024H", *(maps[0] + maps[1])),
        "keyboard.lit": struct.pack("<512H", *maps[2]),
        "keyboard.pal": struct.pack("<16H", *(r | (g << 5) | (b << 10) for r, g, b in PALETTE)),
        "keyboard.hit": bytes(c for row in hit_table(plain=False) + hit_table(plain=True) for c in row),
    }
    if sys.argv[1:] == ["--check"]:
        stale = []
        for name, data in files.items():
            with open(os.path.join(OUT_DIR, name), "rb") as f:
                if f.read() != data:
                    stale.append(name)
        if stale:
            sys.exit("not what tools/make_keyboard.py draws: %s" % ", ".join(stale))
        return

    for name, data in files.items():
        with open(os.path.join(OUT_DIR, name), "wb") as f:
            f.write(data)
    print("keyboard: %d of %d tiles used" % (used, TILE_COUNT))

    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        write_preview(sys.argv[2], pictures)
    elif len(sys.argv) != 1:
        sys.exit(__doc__.split("Usage: ")[1])


if __name__ == "__main__":
    main()
