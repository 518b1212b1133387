#!/usr/bin/env python3
"""Checks the header of a console image (.nds) as loaders and cart menus read it.

The header CRC-16 over bytes 000-15D and the logo CRC the loaders expect, the
secure-area CRC (none for an ARM9 program outside 4000h-7FFFh), the game and
maker codes of homebrew, the offsets of the ARM9 program (200h), the ARM7
program and the banner (each 200h-aligned, in this order, inside the file and
not overlapping), the load addresses and sizes the loader accepts, the used
size and capacity, and the banner: version 1, its CRC-16 over 020h-83Fh and
its English title.

Usage: nds_header_check.py IMAGE.nds   (exit status 1 and a message on a fault)
"""

import struct
import sys

ALIGNMENT = 0x200
BANNER_SIZE = 0x840
ARM9_LIMITS = (0x02000000, 0x023BFE00, 0x3BFE00)   # lowest and highest address, largest size
ARM7_LIMITS = (0x037F8000, 0x03807E00, 0xFE00)


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def word(data, at):
    return struct.unpack_from("<I", data, at)[0]


def half(data, at):
    return struct.unpack_from("<H", data, at)[0]


def check(image):
    """The faults found, and what was checked."""
    faults, notes = [], []
    if len(image) < ALIGNMENT:
        return ["the file is shorter than a header (%d bytes)" % len(image)], notes

    if half(image, 0x15E) != crc16(image[:0x15E]):
        faults.append("header CRC %04X, bytes 000-15D give %04X" % (half(image, 0x15E), crc16(image[:0x15E])))
    if half(image, 0x15C) != 0xCF56:
        faults.append("logo CRC %04X, the loaders expect CF56" % half(image, 0x15C))
    notes.append("header CRC %04X and logo CRC %04X" % (half(image, 0x15E), half(image, 0x15C)))

    if image[0x0C:0x12] != b"####00":
        faults.append("game and maker code %r, homebrew carries '####00'" % image[0x0C:0x12])

    arm9 = word(image, 0x20), word(image, 0x24), word(image, 0x28), word(image, 0x2C)
    arm7 = word(image, 0x30), word(image, 0x34), word(image, 0x38), word(image, 0x3C)
    banner = word(image, 0x68)
    if arm9[0] != 0x200:
        faults.append("ARM9 program at %X, an unencrypted image loads it from 200" % arm9[0])
    secure = crc16(image[arm9[0]:0x8000]) if 0x4000 <= arm9[0] < 0x8000 else 0
    if half(image, 0x6C) != secure:
        faults.append("secure-area CRC %04X, expected %04X" % (half(image, 0x6C), secure))
    for name, (offset, entry, address, size), (low, high, largest) in (("ARM9", arm9, ARM9_LIMITS),
                                                                        ("ARM7", arm7, ARM7_LIMITS)):
        if size > largest or not low <= address <= high or address + size > high or \
                not address <= entry < address + size:
            faults.append("%s program at %08X (entry %08X, %X bytes) outside what the loader accepts" % (
                name, address, entry, size))
    parts = [("ARM9 program", arm9[0], arm9[3]), ("ARM7 program", arm7[0], arm7[3]),
             ("banner", banner, BANNER_SIZE)]
    end = ALIGNMENT
    for name, offset, size in parts:
        if offset % ALIGNMENT:
            faults.append("%s at %X, not aligned to 200" % (name, offset))
        if offset < end or offset + size > len(image):
            faults.append("%s at %X-%X overlaps the part before it or leaves the file" % (name, offset, offset + size))
        end = offset + size
    notes.append(", ".join("%s at %X" % (name, offset) for name, offset, _ in parts))

    if word(image, 0x80) != len(image):
        faults.append("used size %X, the file has %X bytes" % (word(image, 0x80), len(image)))
    if 0x20000 << image[0x14] < len(image):
        faults.append("capacity %d (%d KB) smaller than the file" % (image[0x14], 128 << image[0x14]))
    if word(image, 0x84) != 0x4000:
        faults.append("header size %X, loaders expect 4000" % word(image, 0x84))

    block = image[banner:banner + BANNER_SIZE]
    if banner == 0 or len(block) != BANNER_SIZE:
        faults.append("no banner")
    else:
        if half(block, 0) != 1:
            faults.append("banner version %d, expected 1" % half(block, 0))
        if half(block, 2) != crc16(block[0x20:]):
            faults.append("banner CRC %04X, bytes 020-83F give %04X" % (half(block, 2), crc16(block[0x20:])))
        english = block[0x340:0x440].decode("utf-16-le").split("\0")[0]
        if not english.startswith("Tevro\n") or len(english) <= len("Tevro\n"):
            faults.append("the banner's English title %r is not 'Tevro' with a subtitle" % english)
        notes.append("banner CRC %04X, title %r" % (half(block, 2), english))
    return faults, notes


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("Usage: ")[1])
    try:
        with open(sys.argv[1], "rb") as f:
            image = f.read()
    except OSError as error:
        sys.exit("header check: %s" % error)
    faults, notes = check(image)
    for fault in faults:
        print("header check FAILED: %s" % fault)
    if faults:
        sys.exit(1)
    for note in notes:
        print("header check: %s" % note)


if __name__ == "__main__":
    main()
