#!/usr/bin/python3
"""The debug monitor windows under Wine on a virtual X display.

monitor_host.exe runs the project's ROM set past the start-up logo with the
three monitors open, then reports where their client areas lie and the
machine's registers and memory. The text each window shows is read back from
screenshots, cell by cell, against the glyphs of the host's legend window
(the same font, drawn white on black), and checked:

- the register monitor shows both CPUs' registers as the machine holds them,
  white on the grid's dark blue;
- the I/O monitor shows the ports the ROM wrote at start-up (0x30, 0x31,
  0x51, the eight colours at 0x54-0x5B, 0xE6) and ff for ports never written;
- the memory monitor, switched to ROM 0, shows the ROM's bytes; scrolled to
  the end with the End key it shows the fast text RAM's last row alone;
- the I/O monitor scrolls a line with the Down key (the picture moves and
  only what changed is drawn) and to its last row with End, leaving no row
  of the earlier picture behind (keys are posted to the window by the host);
- clearing the I/O monitor keeps its values in the never-written colour;
  choosing the main bus again connects it afresh, and it hears that bus;
- closing and opening the I/O monitor again starts its ports afresh;
- the option dialog keeps 16 characters, the choice and the flag, and allows
  the flag only with the first choice;
- the host closes every window and exits cleanly.

  monitor_e2e.py --host monitor_host.exe --work DIR
"""

import argparse
import io
import os
import select
import shutil
import subprocess
import sys
import time

from PIL import Image

SCREEN = (1024, 768)
# Colours as the screen shows them (r, g, b).
WHITE, DARK_BLUE, NEVER_WRITTEN = (0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x40), (0x1F, 0x1F, 0x9F)
VK_END, VK_DOWN = 0x23, 0x28
PORTS_WRITTEN = {0x30: 0x01, 0x31: 0x10, 0x51: 0x20, 0xE6: 0x03,
                 **{0x54 + c: c for c in range(8)}}

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class Session:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.env = dict(os.environ)
        self.xvfb = None
        self.host = None
        self.pending = b""

    # ---- display and prefix ---------------------------------------------

    def start(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "home"))
        self.log = open(os.path.join(self.work, "wine.log"), "wb")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        data, end = b"", time.monotonic() + 30
        while not data.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(read_fd, 32) if ready else b""
            if not chunk:
                sys.exit("FAIL: Xvfb did not start")
            data += chunk
        os.close(read_fd)
        self.env.update({
            "DISPLAY": ":" + data.decode().strip(),
            "HOME": os.path.join(self.work, "home"),
            "WINEPREFIX": os.path.join(self.work, "prefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "ja_JP.UTF-8",
            "LC_ALL": "ja_JP.UTF-8",
        })
        self.env.pop("WINESERVER", None)
        self.run(["wineboot", "-i"], timeout=180)
        self.run(["wineserver", "-w"], timeout=60)
        # The Japanese font for the monitors' face, drawn without smoothing so
        # a glyph is the same pixels in every colour.
        reg = ("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"
               "\"ＭＳゴシック\"=\"IPAGothic\"\r\n\"ＭＳ Ｐゴシック\"=\"IPAPGothic\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"FontSmoothing\"=\"0\"\r\n")
        reg_file = os.path.join(self.work, "fonts.reg")
        with open(reg_file, "wb") as f:
            f.write(reg.encode("utf-16"))
        self.run(["wine", "regedit", "/S", reg_file])
        self.run(["wineserver", "-w"], timeout=60)

    def run(self, argv, timeout=60):
        subprocess.run(argv, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                       timeout=timeout, check=False)

    def stop(self):
        if self.host and self.host.poll() is None:
            self.host.kill()
        if self.env.get("WINEPREFIX", "").startswith(self.work):  # never the caller's prefix
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    # ---- the host -----------------------------------------------------------

    def launch(self):
        shutil.copy(self.args.host, self.work)
        self.host = subprocess.Popen(
            ["wine", os.path.basename(self.args.host)], cwd=self.work, env=self.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)

    def read_line(self, timeout):
        # Raw reads: a buffered reader would hide lines from select.
        end = time.monotonic() + timeout
        fd = self.host.stdout.fileno()
        while True:
            if b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                line = line.decode("cp932", "replace").rstrip("\r")
                if line.strip():
                    return line
                continue
            ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(fd, 4096) if ready else b""
            if not chunk:
                return None
            self.pending += chunk

    def send(self, command, until="ready", timeout=60):
        """Sends a command; returns the lines up to the one starting with `until`."""
        self.host.stdin.write((command + "\n").encode())
        self.host.stdin.flush()
        lines = []
        while True:
            line = self.read_line(timeout)
            if line is None:
                sys.exit("FAIL: the host said nothing after %r (%s)" % (command, lines))
            lines.append(line)
            if line.startswith("error"):
                sys.exit("FAIL: " + line)
            if line.startswith(until):
                return lines

    def key(self, window, vk):
        """A key pressed in a monitor (io, memory, registers)."""
        self.host.stdin.write(("key %s %d\n" % (window, vk)).encode())
        self.host.stdin.flush()

    def screenshot(self):
        time.sleep(0.3)  # a timer tick or two
        png = subprocess.run(["import", "-window", "root", "-depth", "8", "png:-"], env=self.env,
                             capture_output=True, timeout=30).stdout
        # Kept beside the log, to look at when a check fails.
        self.shots = getattr(self, "shots", 0) + 1
        with open(os.path.join(self.work, "shot%d.png" % self.shots), "wb") as f:
            f.write(png)
        return Image.open(io.BytesIO(png)).convert("RGB")


# ---- reading text off the screen --------------------------------------------

def parse_report(lines):
    report = {"rom": {}}
    for line in lines:
        f = line.split()
        if f[0] == "legend":
            report["legend"] = (int(f[1]), int(f[2]), int(f[3]), int(f[4]), line.split(" ", 5)[5])
        elif f[0] == "window" and f[2] != "closed":
            report[f[1]] = tuple(int(v) for v in f[2:9])  # x y cw fh columns rows position
        elif f[0] == "window":
            report[f[1]] = None
        elif f[0] in ("cpu1", "cpu2"):
            report[f[0]] = [int(v, 16) for v in f[1:]]
        elif f[0] == "rom":
            report["rom"][int(f[1], 16)] = f[2:]
        elif f[0] == "textram":
            report["textram"] = f[2:]
    return report


def cell_mask(shot, x, y, w, h, background=None):
    pixels = [shot.getpixel((x + i, y + j)) for j in range(h) for i in range(w)]
    if background is None:  # the cell's ground is its most common colour
        background = max(set(pixels), key=pixels.count)
    return tuple(p != background for p in pixels)


class Reader:
    """Glyphs learned from the legend: the characters as the font draws them."""

    def __init__(self, shot, legend):
        x, y, self.cw, self.fh, chars = legend
        self.glyphs = {}
        for i, c in enumerate(chars):
            self.glyphs.setdefault(cell_mask(shot, x + i * self.cw, y, self.cw, self.fh, (0, 0, 0)), c)

    def rows(self, shot, window):
        x, y, cw, fh, columns, rows, _ = window
        if (cw, fh) != (self.cw, self.fh):
            return None
        text = []
        for r in range(rows):
            line = "".join(self.glyphs.get(cell_mask(shot, x + c * cw, y + r * fh, cw, fh), "#")
                           for c in range(columns))
            text.append(line.rstrip())
        return text


def cell_colours(shot, window, row, column):
    """The ground of a cell (its most common colour) and the colours drawn on it."""
    x, y, cw, fh = window[:4]
    pixels = [shot.getpixel((x + column * cw + i, y + row * fh + j)) for j in range(fh) for i in range(cw)]
    ground = max(set(pixels), key=pixels.count)
    return ground, set(pixels) - {ground}


def expect_rows(got, want, what):
    """want: {row: text}; a row's text must start the row (None: blank)."""
    if got is None:
        return check(False, what + ": the window's font is not the legend's")
    ok = True
    for row, text in want.items():
        line = got[row] if row < len(got) else "<missing>"
        good = line == "" if text is None else line.startswith(text)
        ok &= check(good, "%s, row %d: %r%s" % (what, row, line, "" if good else ", wanted %r" % text))
    return ok


def register_rows(m, s):
    def pair(r):
        return {"PC": r[0], "SP": r[1], "AF": r[2], "BC": r[3], "DE": r[4], "HL": r[5], "IX": r[6],
                "IY": r[7], "AF'": r[8], "BC'": r[9], "DE'": r[10], "HL'": r[11], "I": r[12],
                "IM": r[13]}
    a, b = pair(m), pair(s)
    rows = []
    for left, right in (("PC", "SP"), ("AF", "BC"), ("HL", "DE"), ("IX", "IY")):
        rows.append("%s:%04x %s:%04x   %s:%04x %s:%04x" % (left, a[left], right, a[right],
                                                          left, b[left], right, b[right]))
    for left, right in (("AF'", "BC'"), ("HL'", "DE'")):
        rows.append("%s%04x %s%04x   %s%04x %s%04x" % (left, a[left], right, a[right],
                                                      left, b[left], right, b[right]))
    rows.append("I :%02x   IM:   %x   I :%02x   IM:   %x" % (a["I"], a["IM"], b["I"], b["IM"]))
    return dict(enumerate(rows))


def port_row(first, written):
    cells = ["%02x" % written.get(first + k, 0xFF) for k in range(16)]
    return "%02x: %s" % (first, " ".join(cells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for tool in ("wine", "Xvfb", "import"):
        if not shutil.which(tool):
            sys.exit("FAIL: %s is not installed (tools/setup.sh)" % tool)

    s = Session(args)
    try:
        s.start()
        s.launch()
        report = parse_report(s.send("wait", timeout=120))
        shot = s.screenshot()
        reader = Reader(shot, report["legend"])
        check(len(reader.glyphs) == len(report["legend"][4]),
              "the legend's %d glyphs are told apart" % len(reader.glyphs))

        print("== register monitor")
        expect_rows(reader.rows(shot, report["registers"]),
                    register_rows(report["cpu1"], report["cpu2"]), "registers")
        ground, ink = cell_colours(shot, report["registers"], 0, 0)
        check(ground == DARK_BLUE and ink == {WHITE},
              "the register monitor's cells are white on the grid's dark blue: %r on %r" % (ink, ground))

        print("== I/O monitor")
        # Ports 0x52, 0x53 and others the ROM may write are not checked.
        io_rows = reader.rows(shot, report["io"])
        want = {0: port_row(0x00, {}), 3: port_row(0x30, PORTS_WRITTEN)}
        expect_rows(io_rows, want, "I/O monitor")
        if io_rows:
            fifty = io_rows[5].split()
            check(fifty[0] == "50:" and fifty[2] == "20" and fifty[5:13] == ["%02x" % c for c in range(8)],
                  "I/O monitor, row 0x50: 0x51 holds 20 and 0x54-0x5B the colours 00-07 (%r)" % io_rows[5])
            e0 = io_rows[14].split()
            check(e0[0] == "e0:" and e0[7] == "03", "I/O monitor, row 0xE0: 0xE6 holds 03 (%r)" % io_rows[14])

        print("== memory monitor")
        report = parse_report(s.send("command memory 40161"))  # ROM 0 below 0x6000
        shot = s.screenshot()
        want = {row: "%04x: %s" % (a, " ".join(report["rom"][a])) for row, a in enumerate(sorted(report["rom"]))}
        expect_rows(reader.rows(shot, report["memory"]), want, "memory monitor on ROM 0")
        s.key("memory", VK_END)
        report = parse_report(s.send("report"))
        check(report["memory"][6] == 0xFFF, "End scrolls the memory monitor to its last row")
        shot = s.screenshot()
        want = {0: "fff0: " + " ".join(report["textram"]), 1: None, 5: None}
        expect_rows(reader.rows(shot, report["memory"]), want, "memory monitor at the fast text RAM")

        print("== I/O monitor, scrolled")
        s.key("io", VK_DOWN)
        report = parse_report(s.send("report"))
        check(report["io"][6] == 1, "Down scrolls the I/O monitor by a line")
        shot = s.screenshot()
        want = {0: port_row(0x10, {}), 2: port_row(0x30, PORTS_WRITTEN), 14: "f0:", 15: None}
        expect_rows(reader.rows(shot, report["io"]), want, "I/O monitor a line down")
        s.key("io", VK_END)
        shot = s.screenshot()
        want = {0: "f0:", **{row: None for row in range(1, 16)}}
        io_rows = reader.rows(shot, parse_report(s.send("report"))["io"])
        expect_rows(io_rows, want, "I/O monitor at its end")
        # The disk unit's handshake ports.
        check(io_rows is not None and set(io_rows[0].split()[1:]) != {"ff"},
              "the ROM wrote ports of row 0xF0: %r" % (io_rows and io_rows[0]))

        print("== I/O monitor, cleared and connected again")
        # Clearing keeps the values on show in the never-written colour.
        f0_written = io_rows[0] if io_rows else None
        report = parse_report(s.send("command io 40218"))
        shot = s.screenshot()
        io_rows = reader.rows(shot, report["io"])
        expect_rows(io_rows, {0: f0_written}, "I/O monitor cleared")
        written = [k for k in range(16) if f0_written and f0_written.split()[1 + k] != "ff"]
        if written:
            ground, ink = cell_colours(shot, report["io"], 0, 4 + 3 * written[0])
            check(ink == {NEVER_WRITTEN}, "a cleared port shows in the never-written colour: %r" % ink)
        # Choosing the bus in use connects again: every port starts afresh.
        report = parse_report(s.send("command io 40219"))
        shot = s.screenshot()
        expect_rows(reader.rows(shot, report["io"]), {0: port_row(0xF0, {})},
                    "I/O monitor on the main bus chosen again")
        s.send("out 241 90")
        shot = s.screenshot()
        expect_rows(reader.rows(shot, report["io"]), {0: port_row(0xF0, {0xF1: 0x5A})},
                    "I/O monitor hearing the main bus after it")

        print("== I/O monitor, opened again")
        report = parse_report(s.send("show io 0"))
        check(report["io"] is None, "the I/O monitor closes")
        report = parse_report(s.send("show io 1"))
        check(report["io"] is not None, "the I/O monitor opens again")
        shot = s.screenshot()
        io_rows = reader.rows(shot, report["io"])
        if io_rows:
            first = next((r for r in io_rows if r), "")
            check(first.startswith("f0:") and set(first.split()[1:]) == {"ff"},
                  "opened again, at the scroll position kept, with no port written: %r" % first)

        print("== option dialog")
        option = s.send("option", until="option")[-1].split()
        check(option[1:] == ["1", "ABCDEFGHIJKLMNOP", "2", "1", "0"],
              "OK keeps 16 characters, choice 2, the flag set under choice 0, "
              "and the flag disabled under choice 2: %r" % option[1:])

        print("== closing")
        closed = s.send("quit", until="closed", timeout=30)[-1]
        check(closed == "closed 1", "every monitor is closed before the machine goes")
        try:
            code = s.host.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the host exits cleanly (%r)" % code)
    finally:
        s.stop()

    print("== %d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
