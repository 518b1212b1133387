#!/usr/bin/env python3
"""Writes a 35-track D64 holding one PRG file "BIG" (SIZE data bytes, loading at $2000) for the
loading benchmark of tools/bench.sh.  Usage: make_bench_disk.py OUT.d64 SIZE"""
import sys

SECTORS = [21] * 17 + [19] * 7 + [18] * 6 + [17] * 5
DIR_TRACK = 18


def offset(track, sector):
    return (sum(SECTORS[:track - 1]) + sector) * 256


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    size = int(sys.argv[2])
    data = bytes([0x00, 0x20]) + bytes((i * 7) & 0xFF for i in range(size))
    chunks = [data[i:i + 254] for i in range(0, len(data), 254)]
    # Data sectors outwards and inwards from the directory track, in order
    free = [(t, s) for t in list(range(DIR_TRACK - 1, 0, -1)) + list(range(DIR_TRACK + 1, 36))
            for s in range(SECTORS[t - 1])]
    if len(chunks) > len(free):
        sys.exit("make_bench_disk.py: SIZE does not fit on the disk")
    used = free[:len(chunks)]
    image = bytearray(174848)
    for i, (chunk, (t, s)) in enumerate(zip(chunks, used)):
        o = offset(t, s)
        image[o:o + 2] = bytes(used[i + 1]) if i + 1 < len(used) else bytes([0, len(chunk) + 1])
        image[o + 2:o + 2 + len(chunk)] = chunk

    bam = offset(DIR_TRACK, 0)
    image[bam:bam + 4] = bytes([DIR_TRACK, 1, 0x41, 0])
    taken = set(used) | {(DIR_TRACK, 0), (DIR_TRACK, 1)}
    for t in range(1, 36):
        bits = sum(1 << s for s in range(SECTORS[t - 1]) if (t, s) not in taken)
        image[bam + 4 * t:bam + 4 * t + 4] = bytes([bin(bits).count("1"), bits & 0xFF, (bits >> 8) & 0xFF,
                                                     bits >> 16])
    image[bam + 0x90:bam + 0xA0] = b"BENCH".ljust(16, b"\xa0")
    image[bam + 0xA0:bam + 0xAB] = b"\xa0\xa0BE\xa02A\xa0\xa0\xa0\xa0"

    entry = offset(DIR_TRACK, 1)
    image[entry:entry + 2] = bytes([0, 0xFF])
    image[entry + 2] = 0x82
    image[entry + 3:entry + 5] = bytes(used[0])
    image[entry + 5:entry + 21] = b"BIG".ljust(16, b"\xa0")
    image[entry + 30:entry + 32] = bytes([len(chunks) & 0xFF, len(chunks) >> 8])
    with open(sys.argv[1], "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
