#!/usr/bin/env python3
"""The notes a captured WAV file opens with.

    tune.py FILE SECONDS NOTES

From the first sound on, cuts the left channel into NOTES pieces of SECONDS
each and prints, per piece, the strongest semitone (MIDI number 48-95, by
Goertzel's power at each equal-tempered pitch) over the piece's middle, or
"-" for a piece whose middle is silent (a click before the tune, a gap).
Reads the file's own format (PCM 16 or 32 bits, or 32-bit float; ALSA's
file device may leave the length fields unfilled and label Wine's float
samples as 32-bit PCM, so both are tried).
"""
import array
import math
import struct
import sys


def read_left(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("%s: not a RIFF WAVE file" % path)
    kind, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", data, 20)
    body = data[44:]
    if bits == 16:
        samples = array.array("h")
        scale = 32768.0
    else:
        # Float or 32-bit PCM: float samples read as integers are huge.
        samples = array.array("f")
        samples.frombytes(body[:len(body) // 4 * 4])
        if kind != 3 and max((abs(v) for v in samples[:200000:97]), default=0) > 2.0:
            samples = array.array("i")
        else:
            return rate, [v for v in samples[0::channels]]
        scale = 2147483648.0
    samples.frombytes(body[:len(body) // samples.itemsize * samples.itemsize])
    return rate, [v / scale for v in samples[0::channels]]


def power(x, f, rate):
    k = 2 * math.cos(2 * math.pi * f / rate)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x)) if x else 0.0


def semitone(x, rate):
    return max(range(48, 96), key=lambda m: power(x, 440.0 * 2 ** ((m - 69) / 12), rate))


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    rate, left = read_left(argv[1])
    piece, notes = float(argv[2]), int(argv[3])
    onset = next((i for i, v in enumerate(left) if abs(v) > 0.01), None)
    if onset is None:
        print("silent")
        return
    out = []
    for n in range(notes):
        a = onset + int((n + 0.2) * piece * rate)
        b = onset + int((n + 0.8) * piece * rate)
        if b > len(left) or rms(left[a:b]) < 0.003:
            out.append("-")
        else:
            out.append(str(semitone(left[a:b], rate)))
    print(" ".join(out))


if __name__ == "__main__":
    main(sys.argv)
