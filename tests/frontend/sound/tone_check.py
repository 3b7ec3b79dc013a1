#!/usr/bin/env python3
"""Checks a captured WAV file for a steady tone.

    tone_check.py FILE HZ MIN_SECONDS [PEAK]

Reads the file's own format (PCM 16 or 32 bits, or 32-bit float; the length
fields may be left unfilled, so the data runs to the end of the file, and
ALSA's file device labels the float samples Wine plays as 32-bit PCM), takes
the left channel from the first sound on, and measures the tone by the median
period between rising zero crossings (Wine may hand the device a block more
than once; the median ignores such seams). Passes when at least MIN_SECONDS
of sound were captured, the pitch is within 0.2 % of HZ, and 99 cycles in
100 have the length of one period; with PEAK, the loudest sample is within
10 % of it (full scale 1).
"""
import struct
import sys


def read_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise SystemExit(f'{path}: not a RIFF WAVE file')
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if tag == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[pos + 8:pos + 24])
        elif tag == b'data':
            body = data[pos + 8:]
            break
        pos += 8 + size + (size & 1)
    else:
        raise SystemExit(f'{path}: no data chunk')
    if fmt is None:
        raise SystemExit(f'{path}: no fmt chunk')
    kind, channels, rate, _, _, bits = fmt
    if kind == 3 and bits == 32:
        code, scale = 'f', 1.0
    elif kind in (1, 0xFFFE) and bits == 32:
        code, scale = 'i', 2.0 ** 31
    elif kind in (1, 0xFFFE) and bits == 16:
        code, scale = 'h', 2.0 ** 15
    else:
        raise SystemExit(f'{path}: format {kind} with {bits} bits is not read here')
    width = bits // 8
    count = len(body) // width // channels * channels
    samples = struct.unpack(f'<{count}{code}', body[:count * width])
    if code == 'i':
        as_float = struct.unpack(f'<{count}f', body[:count * width])
        loudest = max((abs(v) for v in as_float), default=0)
        if 1e-3 < loudest <= 1.0:
            samples, scale = as_float, 1.0
    left = [samples[i] / scale for i in range(0, count, channels)]
    return rate, left


def main():
    path, hz, min_seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    want_peak = float(sys.argv[4]) if len(sys.argv) > 4 else None
    rate, left = read_wav(path)
    start = next((i for i, v in enumerate(left) if abs(v) > 0.01), None)
    if start is None:
        print(f'FAIL: {path} holds only silence')
        return 1
    end = max(i for i, v in enumerate(left) if abs(v) > 0.01)
    sound = left[start:end + 1]
    seconds = len(sound) / rate
    peak = max(abs(v) for v in sound)
    crossings = []
    for i in range(1, len(sound)):
        a, b = sound[i - 1], sound[i]
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 3:
        print(f'FAIL: no tone in {path}')
        return 1
    period = rate / hz
    cycles = [b - a for a, b in zip(crossings, crossings[1:])]
    measured = rate / sorted(cycles)[len(cycles) // 2]
    broken = sum(1 for c in cycles if abs(c - period) > 0.05 * period)
    print(f'{seconds:.2f} s of sound at {rate} Hz, tone {measured:.2f} Hz (wanted {hz}), '
          f'peak {peak:.3f}, {broken} of {len(cycles)} cycles broken')
    ok = True
    if seconds < min_seconds:
        print(f'FAIL: only {seconds:.2f} s of sound, wanted {min_seconds}')
        ok = False
    if abs(measured - hz) > 0.002 * hz:
        print(f'FAIL: tone at {measured:.2f} Hz, wanted {hz}')
        ok = False
    if want_peak is not None and abs(peak - want_peak) > 0.1 * want_peak:
        print(f'FAIL: peak {peak:.3f}, wanted {want_peak}')
        ok = False
    if broken > 0.01 * len(cycles):
        print(f'FAIL: {broken} cycles out of shape: gaps or repeated blocks')
        ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
