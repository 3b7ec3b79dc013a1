#!/usr/bin/env python3
"""What the end-to-end test reads from a screenshot, a sound file or a slot file.

  look.py pixel SHOT X Y                  colour at (x, y) as RRGGBB
  look.py count SHOT X Y W H RRGGBB       pixels of that colour in the rectangle
  look.py records SLOT                    "name size" per record; exit 1 if damaged
  look.py sound WAV PAUSED RESUMED        the sound report (see sound_report)

SHOT is a binary PPM (P6, 8 bits). Colours match when each component is within
8: a 5-bit 31 reads F8 or FF depending on the screen's depth.
"""
import array
import struct
import sys

TOLERANCE = 8


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("%s: not an 8-bit P6 picture" % path)
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4))


def pixel(shot, x, y):
    width, height, body = read_ppm(shot)
    if not (0 <= x < width and 0 <= y < height):
        return "outside"
    i = 3 * (y * width + x)
    return "%02X%02X%02X" % tuple(body[i:i + 3])


def count(shot, x, y, w, h, colour):
    width, height, body = read_ppm(shot)
    want = rgb(colour)
    n = 0
    for j in range(max(y, 0), min(y + h, height)):
        row = 3 * j * width
        for i in range(max(x, 0), min(x + w, width)):
            p = body[row + 3 * i:row + 3 * i + 3]
            if all(abs(p[k] - want[k]) <= TOLERANCE for k in range(3)):
                n += 1
    return n


def records(path):
    data = open(path, "rb").read()
    pos = 0
    out = []
    while pos < len(data):
        end = data.find(b"\0", pos)
        if end < 0 or end + 5 > len(data):
            sys.exit("damaged record at %d" % pos)
        size = struct.unpack_from("<I", data, end + 1)[0]
        out.append("%s %d" % (data[pos:end].decode("latin-1"), size))
        pos = end + 5 + size
        if pos > len(data):
            sys.exit("truncated record " + out[-1])
    return out


class Sound:
    """The device's output as Wine wrote it through ALSA's file plug-in."""

    def __init__(self, path):
        data = open(path, "rb").read()
        fmt, self.channels, self.rate = struct.unpack_from("<HHI", data, 20)
        bits = struct.unpack_from("<H", data, 34)[0]
        code = {(1, 16): "h", (1, 32): "i", (3, 32): "f"}.get((fmt, bits))
        if not code or data[36:40] != b"data":
            raise ValueError("format %d, %d bits" % (fmt, bits))
        self.frame_bytes = self.channels * bits // 8
        samples = array.array(code)
        body = data[44:]
        samples.frombytes(body[:len(body) // samples.itemsize * samples.itemsize])
        full = {"h": 32768.0, "i": 2147483648.0, "f": 1.0}[code]
        self.left = [v / full for v in samples[0::self.channels]]

    def frame_at(self, file_offset):
        return max(0, (file_offset - 44) // self.frame_bytes)

    def peak(self, start=0, end=None):
        part = self.left[start:end]
        return max(max(part, default=0), -min(part, default=0))

    def onset(self, level):
        """The first frame louder than level."""
        block = 480
        for start in range(0, len(self.left), block):
            if self.peak(start, start + block) > level:
                for i in range(start, start + block):
                    if abs(self.left[i]) > level:
                        return i
        return None

    def pitch(self, start, end):
        """The median period between rising zero crossings over [start, end),
        as a frequency. Wine may hand the device a quarter of the looping
        buffer more than once; the median ignores the seams."""
        crossings = []
        prev = self.left[start]
        for i in range(start + 1, min(end, len(self.left))):
            v = self.left[i]
            if prev < 0 <= v:
                crossings.append(i - 1 + prev / (prev - v))
            prev = v
        periods = sorted(b - a for a, b in zip(crossings, crossings[1:]))
        return self.rate / periods[len(periods) // 2] if periods else 0.0


def sound_report(path, paused, resumed):
    """Prints: seconds, peak, the opening note's pitch in Hz, the peak while paused (PAUSED is "start,end" as file offsets; "-" when
    nothing reached the file meanwhile) and after play resumed (from the
    offset RESUMED to the end)."""
    try:
        s = Sound(path)
    except (OSError, ValueError, struct.error) as e:
        print("0 0 0 - 0 # %s" % e)
        return
    seconds = len(s.left) / s.rate
    peak = s.peak()
    hz = 0.0
    start = s.onset(0.05)
    if start is not None:
        # The opening note sounds alone for over a second: look at half a second of it.
        a = start + int(0.15 * s.rate)
        hz = s.pitch(a, a + s.rate // 2)
    p0, p1 = (int(v) for v in paused.split(","))
    quiet = "-" if p1 <= p0 else "%.4f" % s.peak(s.frame_at(p0), s.frame_at(p1))
    after = s.peak(s.frame_at(int(resumed)))
    print("%.2f %.4f %.1f %s %.4f" % (seconds, peak, hz, quiet, after))


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "pixel" and len(argv) == 5:
        print(pixel(argv[2], int(argv[3]), int(argv[4])))
    elif cmd == "count" and len(argv) == 8:
        print(count(argv[2], *(int(v) for v in argv[3:7]), argv[7]))
    elif cmd == "records" and len(argv) == 3:
        print("\n".join(records(argv[2])))
    elif cmd == "sound" and len(argv) == 5:
        sound_report(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
