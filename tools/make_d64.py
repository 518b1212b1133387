#!/usr/bin/env python3
# Writes a 35-track D64 disk image holding the given program files, for the console's card
# check. Usage: tools/make_d64.py OUT.d64 "DISK NAME" NAME=FILE.prg...
import sys

SECTORS = [21] * 17 + [19] * 7 + [18] * 6 + [17] * 5   # per track, tracks 1-35
DIRECTORY_TRACK = 18


def offset(track, sector):
    return (sum(SECTORS[:track - 1]) + sector) * 256


def petscii_name(text):
    return text.upper().encode("ascii")[:16].ljust(16, b"\xa0")


def main():
    out, disk_name, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    image = bytearray(sum(SECTORS) * 256)
    used = {(DIRECTORY_TRACK, 0), (DIRECTORY_TRACK, 1)}
    entries = []
    track, sector = 1, 0
    for entry in files:
        name, path = entry.split("=", 1)
        data = open(path, "rb").read()
        chunks = [data[i:i + 254] for i in range(0, len(data), 254)] or [b""]
        first = (track, sector)
        for i, chunk in enumerate(chunks):
            here = (track, sector)
            used.add(here)
            sector += 1
            if sector == SECTORS[track - 1]:
                track, sector = track + 1 + (track + 1 == DIRECTORY_TRACK), 0
            link = bytes((track, sector)) if i + 1 < len(chunks) else bytes((0, len(chunk) + 1))
            image[offset(*here):offset(*here) + 2 + len(chunk)] = link + chunk
        entries.append((name, first, len(chunks)))
    bam = offset(DIRECTORY_TRACK, 0)
    image[bam:bam + 4] = bytes((DIRECTORY_TRACK, 1, 0x41, 0))
    for t in range(1, 36):
        free = [s for s in range(SECTORS[t - 1]) if (t, s) not in used]
        bits = sum(1 << s for s in free)
        image[bam + 4 * t:bam + 4 * t + 4] = bytes((len(free), bits & 255, bits >> 8 & 255, bits >> 16 & 255))
    image[bam + 0x90:bam + 0xab] = petscii_name(disk_name) + b"\xa0\xa0" + b"TV" + b"\xa0" + b"2A" + b"\xa0" * 4
    directory = offset(DIRECTORY_TRACK, 1)
    image[directory:directory + 2] = bytes((0, 0xff))
    for i, (name, (t, s), blocks) in enumerate(entries):
        e = directory + 32 * i
        image[e + 2:e + 5] = bytes((0x82, t, s))
        image[e + 5:e + 21] = petscii_name(name)
        image[e + 30:e + 32] = bytes((blocks & 255, blocks >> 8))
    open(out, "wb").write(image)


main()
