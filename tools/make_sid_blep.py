#!/usr/bin/env python3
"""Writes arm9/source/SID_blep.cpp: the band-limited step correction of the SID renderer.

A step in a waveform, rendered as a plain jump between two samples, aliases: the jump holds
harmonics far above half the sample rate. The renderer adds this table's correction after each
jump instead, so the jump comes out as a band-limited step. The step is the running sum of a
minimum-phase low-pass impulse (a Kaiser-windowed sinc turned minimum-phase through its
cepstrum), so the whole correction comes after the jump and needs no look-ahead. The table holds
(step - 1) for TAPS output samples after the jump, at PHASES sub-sample positions of the jump,
scaled so that 32768 is a whole step.

Usage: tools/make_sid_blep.py [OUTPUT]   (default arm9/source/SID_blep.cpp)
"""
import cmath
import math
import sys

TAPS = 24          # output samples the correction lasts
PHASES = 128       # positions of the jump between two output samples
CUTOFF = 0.42      # pass band edge as a fraction of the sample rate
BETA = 7.0         # Kaiser window shape: about 70 dB stop band
FFT_SIZE = 1 << 15


def fft(a, inverse=False):
    n = len(a)
    a = list(a)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    length = 2
    sign = 1 if inverse else -1
    while length <= n:
        w = cmath.exp(sign * 2j * math.pi / length)
        half = length // 2
        for start in range(0, n, length):
            wk = 1.0
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * wk
                a[start + k] = u + v
                a[start + k + half] = u - v
                wk *= w
        length <<= 1
    if inverse:
        a = [x / n for x in a]
    return a


def bessel_i0(x):
    total, term, k = 1.0, 1.0, 1
    while term > 1e-12 * total:
        term *= (x / (2 * k)) ** 2
        total += term
        k += 1
    return total


def minimum_phase_impulse():
    length = TAPS * PHASES
    centre = (length - 1) / 2
    impulse = []
    for m in range(length):
        t = (m - centre) / PHASES
        sinc = 1.0 if t == 0 else math.sin(2 * math.pi * CUTOFF * t) / (2 * math.pi * CUTOFF * t)
        r = 2 * (m - centre) / (length - 1)
        window = bessel_i0(BETA * math.sqrt(max(0.0, 1 - r * r))) / bessel_i0(BETA)
        impulse.append(sinc * window)
    # Minimum phase with the same magnitude: fold the real cepstrum onto positive times
    spectrum = fft(impulse + [0.0] * (FFT_SIZE - length))
    cepstrum = fft([math.log(max(abs(x), 1e-9)) for x in spectrum], inverse=True)
    folded = [cepstrum[0]] + [2 * c for c in cepstrum[1:FFT_SIZE // 2]] + [cepstrum[FFT_SIZE // 2]] \
        + [0.0] * (FFT_SIZE // 2 - 1)
    minimum = fft([cmath.exp(x) for x in fft(folded)], inverse=True)
    return [x.real for x in minimum[:length]]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "arm9/source/SID_blep.cpp"
    impulse = minimum_phase_impulse()
    total = sum(impulse)
    step, running = [], 0.0
    for x in impulse:
        running += x
        step.append(running / total)
    rows = []
    for j in range(PHASES):
        row = [int(round((step[k * PHASES + j] - 1.0) * 32768)) for k in range(TAPS)]
        rows.append("\t{ " + ", ".join(str(v) for v in row) + " },")
    with open(path, "w") as out:
        out.write("// Band-limited step correction of the SID renderer (written by tools/make_sid_blep.py).\n")
        out.write('#include "SID_blep.h"\n\n')
        out.write("const int16 SIDStepCorrection[SID_BLEP_PHASES][SID_BLEP_TAPS] = {\n")
        out.write("\n".join(rows) + "\n};\n")


if __name__ == "__main__":
    main()
