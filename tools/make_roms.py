#!/usr/bin/env python3
"""Writes the placeholder ROM images into arm9/source/placeholder/.

The build links these in when it is given no directory of real ROM images:
  Char ROM    4096 bytes  Tevro's own font in the layout of a C64 character
                          ROM: upper-case/graphics set, then lower-case set,
                          each 128 screen codes followed by their reverse
  Kernal ROM  8192 bytes  placeholder/kernal.a: shows which ROM files are
                          missing and where they belong
  Basic ROM   8192 bytes  placeholder/basic.a: the same message, for a real KERNAL
  1541 ROM   16384 bytes  placeholder/drive.a: the drive processor only waits

The three programs are assembled with acme (Debian package acme).

Usage: make_roms.py [--check]   (--check: compare with the committed images, write nothing)
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree free of caches
import tevro_font as font  # noqa: E402

TOOLS = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(TOOLS, "..", "arm9", "source", "placeholder")

PROGRAMS = [("kernal.a", "kernal.bin", 8192), ("basic.a", "basic.bin", 8192), ("drive.a", "drive.bin", 16384)]


def make(out_dir):
    chars = bytes(b for lower in (False, True) for glyph in font.character_set(lower) for b in glyph)
    assert len(chars) == 4096
    with open(os.path.join(out_dir, "chargen.bin"), "wb") as f:
        f.write(chars)

    for source, name, size in PROGRAMS:
        subprocess.run(["acme", os.path.join(TOOLS, "placeholder", source)], cwd=out_dir, check=True)
        actual = os.path.getsize(os.path.join(out_dir, name))
        if actual != size:
            sys.exit("%s is %d bytes, %d needed" % (name, actual, size))


def main():
    if sys.argv[1:] == ["--check"]:
        with tempfile.TemporaryDirectory() as tmp:
            make(tmp)
            stale = [name for name in sorted(os.listdir(tmp)) if read(os.path.join(tmp, name)) != read(os.path.join(OUT_DIR, name))]
        if stale:
            sys.exit("not what tools/make_roms.py makes: %s" % ", ".join(stale))
    elif len(sys.argv) == 1:
        os.makedirs(OUT_DIR, exist_ok=True)
        make(OUT_DIR)
    else:
        sys.exit(__doc__.split("Usage: ")[1])


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


if __name__ == "__main__":
    main()
