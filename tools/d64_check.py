#!/usr/bin/env python3
# Checks a 35-track D64 disk image as a validate of the 1541 would find it, for the console's
# card check: every file closed, its block chain inside the disk, shared with no other file and
# as long as its entry says, and the BAM marking exactly the blocks in use with the right counts.
# With NAME=FILE arguments each named file must also hold FILE's bytes.
# Usage: tools/d64_check.py IMAGE.d64 [NAME=FILE...]; exit status 1 with the findings on a fault.
import sys

SECTORS = [21] * 17 + [19] * 7 + [18] * 6 + [17] * 5   # per track, tracks 1-35
DIRECTORY_TRACK = 18
D64_SIZES = (174848, 175531)   # without and with error bytes


def offset(track, sector):
    return (sum(SECTORS[:track - 1]) + sector) * 256


def valid(track, sector):
    return 1 <= track <= 35 and 0 <= sector < SECTORS[track - 1]


def block(image, track, sector):
    return image[offset(track, sector):offset(track, sector) + 256]


def follow(image, track, sector, owner, used, problems):
    """The data bytes along a chain; its blocks go into `used` under `owner`."""
    data, blocks = bytearray(), 0
    while True:
        if not valid(track, sector):
            problems.append("%s: its chain leads to track %d sector %d, outside the disk" % (owner, track, sector))
            return data, blocks
        if (track, sector) in used:
            problems.append("%s: track %d sector %d is also a block of %s" % (owner, track, sector, used[(track, sector)]))
            return data, blocks
        used[(track, sector)] = owner
        blocks += 1
        b = block(image, track, sector)
        if b[0] == 0:
            if b[1] < 1:
                problems.append("%s: its last block ends before its data" % owner)
            return data + b[2:b[1] + 1], blocks
        data += b[2:]
        track, sector = b[0], b[1]


def petscii_name(raw):
    return raw.split(b"\xa0")[0].decode("latin-1")


def main():
    path, wanted = sys.argv[1], dict(arg.split("=", 1) for arg in sys.argv[2:])
    image = open(path, "rb").read()
    problems = []
    if len(image) not in D64_SIZES:
        sys.exit("%s: %d bytes is no 35-track D64" % (path, len(image)))
    used = {(DIRECTORY_TRACK, 0): "the BAM"}
    files = {}
    bam = block(image, DIRECTORY_TRACK, 0)
    t, s = bam[0], bam[1]
    directory_sectors = []
    while t != 0:
        if not valid(t, s) or (t, s) in used or len(directory_sectors) == 18:
            problems.append("the directory chain breaks at track %d sector %d" % (t, s))
            break
        used[(t, s)] = "the directory"
        directory_sectors.append((t, s))
        d = block(image, t, s)
        t, s = d[0], d[1]
    for t, s in directory_sectors:
        d = block(image, t, s)
        for e in range(8):
            entry = d[32 * e:32 * e + 32]
            if entry[2] == 0:
                continue
            name = petscii_name(entry[5:21])
            if not entry[2] & 0x80:
                problems.append("%s: not closed" % name)
                continue
            data, blocks = follow(image, entry[3], entry[4], name, used, problems)
            counted = entry[30] | entry[31] << 8
            if blocks != counted:
                problems.append("%s: %d blocks in its chain, %d in its entry" % (name, blocks, counted))
            files[name] = data
    for track in range(1, 36):
        entry = bam[4 * track:4 * track + 4]
        bits = entry[1] | entry[2] << 8 | entry[3] << 16
        free = [s for s in range(SECTORS[track - 1]) if bits >> s & 1]
        if entry[0] != len(free):
            problems.append("BAM: track %d counts %d free blocks, its bits %d" % (track, entry[0], len(free)))
        for s in range(SECTORS[track - 1]):
            if (s in free) == ((track, s) in used):
                problems.append("BAM: track %d sector %d is marked %s but %s" % (
                    track, s, "free" if s in free else "used",
                    "belongs to " + used[(track, s)] if (track, s) in used else "belongs to nothing"))
    for name, expected in wanted.items():
        if name not in files:
            problems.append("%s: no closed file of that name" % name)
        elif files[name] != open(expected, "rb").read():
            problems.append("%s: its %d bytes differ from %s" % (name, len(files[name]), expected))
    if problems:
        print("\n".join("%s: %s" % (path, p) for p in problems))
        sys.exit(1)
    print("%s: %d files, all closed, the BAM consistent" % (path, len(files)))


main()
