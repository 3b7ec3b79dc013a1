#!/usr/bin/python3
"""End-to-end test of the launcher under Wine on a virtual X display.

Starts Xvfb on a free display and a fresh Wine prefix (Japanese locale), lays
out fake CD drives, an install folder of stub programs and a stub installer,
then drives the launcher with xdotool and checks it by screenshots (xwd and
convert) and by the logs the stubs write:

- a second launcher exits at once while one runs;
- without the registry key the title buttons and their caption are greyed,
  hovering highlights the other buttons but not the greyed ones;
- a title click while not installed does nothing; the read-me comes from the
  lowest CD drive that holds the collection; the web buttons open the pages;
- the installer runs from the current directory and is awaited by its window;
  a cancelled install (empty install folder) leaves the titles greyed, a real
  one enables them; without setup.exe the error box shows;
- the uninstall does nothing without its key, and runs the uninstaller and
  closes the launcher with it;
- with "apppath" set through `wine reg add /reg:32`, a title click starts the
  title's program by its path, in its folder, with no arguments, and the
  launcher exits; Escape and the exit button close it;
- given the built collection, the third home-computer title is the real
  osprey from it: its click opens osprey's window, which closes with 0.
"""

import argparse
import importlib.util
import os
import select
import shutil
import subprocess
import sys
import time

WINDOW_PATTERN = "^Lanternfall "  # the menu window; the installer's title does not start so
MENU_W, MENU_H = 600, 450
SCREEN_W, SCREEN_H = 1024, 768

# Item positions in the menu's client area: x, y, width, height.
ITEMS = {
    0: (68, 183, 240, 27), 1: (68, 217, 240, 27), 2: (68, 251, 240, 27),
    3: (68, 312, 120, 27), 4: (188, 312, 120, 27), 5: (68, 339, 120, 27),
    6: (188, 339, 120, 27), 7: (68, 366, 240, 27), 8: (68, 400, 240, 27),
    9: (428, 386, 135, 24), 10: (428, 410, 135, 24), 11: (68, 285, 240, 27),
}
TITLES = [3, 4, 5, 6, 7]
ALWAYS_ON = [0, 1, 2, 8, 9, 10]

INSTALL_DIR = "C:\\Lantern fall\\"
PROGRAMS = {3: "arvel1\\arvel.exe", 4: "arvel2\\arvel2.exe", 5: "arvel3\\arvel3.exe",
            6: "arvel4\\merlin.exe", 7: "arvel5\\kestrel.exe"}
INSTALL_KEY = "HKLM\\SOFTWARE\\TORVANE\\ProjectORB\\ARVEL"
REAL_TITLE = 5  # arvel3\\arvel3.exe: the real osprey when the collection is given


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(predicate, timeout, what, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise TestFailure("timed out after %ss waiting for %s" % (timeout, what))
        time.sleep(interval)


def load_art(path):
    found = importlib.util.spec_from_file_location("make_art", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Screen:
    """One screenshot of the whole display."""

    def __init__(self, session):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=session.env, capture_output=True,
                             timeout=30, check=True).stdout
        self.rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd,
                                  capture_output=True, timeout=30, check=True).stdout
        check(len(self.rgb) == SCREEN_W * SCREEN_H * 3, "unexpected screenshot size")

    def pixel(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.rgb[i:i + 3])


class Session:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.prefix = os.path.join(self.work, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.log = None
        self.xvfb = None
        self.env = dict(os.environ)
        art = load_art(args.art_script)
        self.fills = {
            "normal": art.NORMAL["fill"], "highlighted": art.HIGHLIGHT["fill"],
            "greyed": art.GREYED["fill"], "caption": art.CAPTION["fill"],
            "caption-greyed": art.CAPTION_GREYED["fill"],
        }
        self.probe = (art.PROBE_DX, art.PROBE_DY)
        self.launchers = []

    # ---- set-up and tear-down --------------------------------------------

    def run(self, cmd, timeout=60, check_rc=True, **kw):
        r = subprocess.run(cmd, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                           timeout=timeout, **kw)
        if check_rc and r.returncode != 0:
            raise TestFailure("%s failed with %d" % (" ".join(cmd), r.returncode))
        return r

    def start(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.log = open(os.path.join(self.work, "wine.log"), "wb")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp",
             # No reset when the last client leaves: a reset would write the
             # display number again, to a pipe that is closed by then.
             "-noreset"],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        # Xvfb writes the number and the newline separately, and dies when the
        # pipe is gone before the second write: read up to the newline.
        data = b""
        end = time.monotonic() + 30
        while not data.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(read_fd, 32) if ready else b""
            check(chunk, "Xvfb did not start")
            data += chunk
        os.close(read_fd)
        display = data.decode().strip()
        check(display.isdigit(), "Xvfb gave no display number")
        self.env.update({
            "DISPLAY": ":" + display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "ja_JP.UTF-8",
            "LC_ALL": "ja_JP.UTF-8",
        })
        self.env.pop("WINESERVER", None)
        print("display :%s, prefix %s" % (display, self.prefix), flush=True)

        self.run(["wineboot", "-i"], timeout=180)
        self.run(["wineserver", "-w"], timeout=60)
        self.lay_out_files()
        self.run(["wineserver", "-p"], timeout=30)

    def stop(self):
        for p in self.launchers:
            if p.poll() is None:
                p.kill()
        if self.env.get("WINEPREFIX") == self.prefix:  # never the caller's prefix
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        if self.log:
            self.log.close()

    def lay_out_files(self):
        w = self.work
        # Fake CD drives: d: an empty CD, e: and g: hold the collection. The
        # launcher starts from e:'s folder, where the stub installer is.
        for name in ("cd_d", "cd_e", "cd_g"):
            os.makedirs(os.path.join(w, name))
        for name in ("cd_e", "cd_g"):
            manual = os.path.join(w, name, "arvel", "manual")
            os.makedirs(manual)
            for f in ("orbnotes.txt", "manual.pdf"):
                open(os.path.join(manual, f), "w").close()
        self.setup_dir = os.path.join(w, "cd_e", "arvel", "inst")
        os.makedirs(self.setup_dir)
        shutil.copy(self.args.stub_installer, os.path.join(self.setup_dir, "setup.exe"))
        os.makedirs(os.path.join(w, "elsewhere"))
        dosdevices = os.path.join(self.prefix, "dosdevices")
        for letter, name in (("d:", "cd_d"), ("e:", "cd_e"), ("g:", "cd_g")):
            os.symlink(os.path.join(w, name), os.path.join(dosdevices, letter))

        # Stand-ins for the titles, the uninstaller and the shell's viewers.
        stubs = os.path.join(self.drive_c, "stubs")
        os.makedirs(stubs)
        shutil.copy(self.args.stub_program, os.path.join(stubs, "opener.exe"))
        self.install_root = os.path.join(self.drive_c, "Lantern fall")
        for item, program in PROGRAMS.items():
            folder, exe = program.split("\\")
            os.makedirs(os.path.join(self.install_root, folder), exist_ok=True)
            source = self.args.stub_program
            if item == REAL_TITLE and self.args.collection:
                source = os.path.join(self.args.collection, folder, exe)
            shutil.copy(source, os.path.join(self.install_root, folder, exe))
        if self.args.osprey_probe:
            shutil.copy(self.args.osprey_probe, os.path.join(self.drive_c, "osprey_probe.exe"))
        shutil.copy(self.args.stub_program, os.path.join(self.install_root, "uninst.exe"))
        # "C:\Lantern fall\..." given to WinExec without quotes would start this.
        self.decoy_log = os.path.join(self.drive_c, "Lantern.exe.log")
        shutil.copy(self.args.stub_program, os.path.join(self.drive_c, "Lantern.exe"))

        opener = '"\\"C:\\\\stubs\\\\opener.exe\\" \\"%1\\""'
        reg = ["REGEDIT4", "",
               "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]",
               '"d:"="cdrom"', '"e:"="cdrom"', '"g:"="cdrom"', ""]
        for ext in (".txt", ".pdf"):
            reg += ["[HKEY_CLASSES_ROOT\\%s]" % ext, '@="harriertest.document"', ""]
        for cls in ("harriertest.document", "http", "https"):
            reg += ["[HKEY_CLASSES_ROOT\\%s\\shell\\open\\command]" % cls, "@=" + opener, ""]
        reg_file = os.path.join(w, "setup.reg")
        with open(reg_file, "w") as f:
            f.write("\r\n".join(reg) + "\r\n")
        self.run(["wine", "regedit", "/S", reg_file])
        # The drive types are read when the Wine services start.
        self.run(["wineserver", "-k"], check_rc=False)
        self.run(["wineserver", "-w"], timeout=60)

    # ---- the launcher ----------------------------------------------------

    def launch(self, cwd):
        p = subprocess.Popen(["wine", self.args.harrier], cwd=cwd, env=self.env,
                             stdout=self.log, stderr=subprocess.STDOUT)
        self.launchers.append(p)
        return p

    def windows(self, pattern=WINDOW_PATTERN):
        r = subprocess.run(["xdotool", "search", "--name", pattern], env=self.env,
                           capture_output=True, text=True, timeout=10)
        return r.stdout.split()

    def menu_origin(self, timeout=30):
        wid = wait_for(lambda: self.windows()[:1], timeout, "the launcher's window")[0]
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=self.env,
                             capture_output=True, text=True, timeout=10).stdout
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        x, y = int(values["X"]), int(values["Y"])
        w, h = int(values["WIDTH"]), int(values["HEIGHT"])
        # Without a window manager the X window is the client area; with a
        # frame drawn around it, the client sits at the bottom centre.
        border = (w - MENU_W) // 2
        self.origin = (x + border, y + h - MENU_H - border)
        self.wid = wid
        return self.origin

    def item_point(self, item):
        x, y, w, h = ITEMS[item]
        return self.origin[0] + x + w // 2, self.origin[1] + y + h // 2

    def item_state(self, screen, item):
        x, y, _, _ = ITEMS[item]
        rgb = screen.pixel(self.origin[0] + x + self.probe[0], self.origin[1] + y + self.probe[1])
        for name, fill in self.fills.items():
            if all(abs(a - b) <= 8 for a, b in zip(rgb, fill)):
                return name
        return "rgb%s" % (rgb,)

    def states(self, items):
        screen = Screen(self)
        return {i: self.item_state(screen, i) for i in items}

    def wait_states(self, expected, what, timeout=15):
        last = {}

        def matches():
            last.clear()
            last.update(self.states(expected.keys()))
            return last == expected

        try:
            wait_for(matches, timeout, what, interval=0.2)
        except TestFailure:
            raise TestFailure("%s: expected %s, saw %s" % (what, expected, last))

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, timeout=10, check=True)

    def focus(self, wid):
        # A window that search finds may not be mapped yet: X refuses the
        # focus (BadMatch) until it is.
        def focused():
            return subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env,
                                  timeout=10, capture_output=True).returncode == 0
        wait_for(focused, 15, "the focus on window %s" % wid, interval=0.2)

    def move_to(self, item):
        self.xdo("mousemove", *map(str, self.item_point(item)))

    def move_away(self):
        self.xdo("mousemove", "5", "5")

    def click(self, item):
        self.xdo("mousemove", *map(str, self.item_point(item)), "click", "1")

    def stays_open(self, proc, seconds=3.0):
        """After a click whose action must not close the launcher: the blink
        takes a second, and a closing launcher is gone within two more."""
        try:
            proc.wait(seconds)
            return False
        except subprocess.TimeoutExpired:
            return True

    def wait_exit(self, proc, what, timeout=20):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s: the launcher did not exit" % what)

    def reg_add(self, key, name, data):
        self.run(["wine", "reg", "add", key, "/v", name, "/d", data, "/f", "/reg:32"])

    # ---- logs of the stubs -------------------------------------------------

    def read(self, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def records(self, path):
        """The stub's log as a list of {key: value} records."""
        out, cur = [], {}
        for line in self.read(path).splitlines():
            if line == "end":
                out.append(cur)
                cur = {}
            elif "=" in line:
                k, v = line.split("=", 1)
                cur[k] = v
        return out

    def opener_records(self):
        return self.records(os.path.join(self.drive_c, "stubs", "opener.exe.log"))


def greyed_view(installed):
    view = {i: "normal" for i in ALWAYS_ON}
    view.update({i: "normal" if installed else "greyed" for i in TITLES})
    view[11] = "caption" if installed else "caption-greyed"
    return view


def test_not_installed(s):
    """No key; started from a folder without setup.exe."""
    first = s.launch(os.path.join(s.work, "elsewhere"))
    s.menu_origin(timeout=120)  # the first start in a fresh prefix is slow
    s.move_away()
    s.wait_states(greyed_view(False), "greyed titles without the registry key", timeout=60)

    second = s.launch(os.path.join(s.work, "elsewhere"))
    code = s.wait_exit(second, "second instance")
    check(code == 0, "the second launcher's exit code is %s, not 0" % code)
    check(len(s.windows()) == 1, "a second menu window appeared")
    check(first.poll() is None, "the first launcher ended")

    s.move_to(0)
    s.wait_states({0: "highlighted", 1: "normal", 3: "greyed"}, "hover on the read-me")
    s.move_to(4)
    s.wait_states({0: "normal", 4: "greyed"}, "hover on a greyed title")
    s.move_to(9)
    s.wait_states({9: "highlighted", 10: "normal"}, "hover on the home page")

    # Install with no setup.exe in the current directory: the error box.
    s.click(1)
    box = wait_for(lambda: s.windows("^Error Msg$"), 15, "the install error box")[0]
    s.focus(box)
    s.xdo("key", "Return")
    wait_for(lambda: not s.windows("^Error Msg$"), 10, "the error box to close")
    check(first.poll() is None, "the launcher ended after a failed install")

    s.click(8)  # exit
    check(s.wait_exit(first, "exit button") == 0, "exit code not 0")
    print("ok: not installed, second instance, hover, install error, exit", flush=True)


def test_cd_and_install(s):
    """Started from the CD (e:), which holds setup.exe."""
    launcher = s.launch(os.path.join(s.work, "cd_e"))
    s.menu_origin()
    s.move_away()
    s.wait_states(greyed_view(False), "greyed titles")

    # A title click does nothing while not installed.
    s.click(4)
    check(s.stays_open(launcher), "a greyed title closed the launcher")
    check(not any(os.path.exists(os.path.join(s.install_root, p.replace("\\", "/")) + ".log")
                  for p in PROGRAMS.values()), "a greyed title started a program")

    # The read-me from the lowest CD holding the collection (d: is empty).
    s.click(0)
    rec = wait_for(lambda: s.opener_records()[0:1], 15, "the read-me to open")[0]
    check(rec.get("arg1") == "e:\\arvel\\manual\\orbnotes.txt", "read-me opened as %r" % rec)
    check(rec.get("cwd", "").lower() == "e:\\", "read-me working folder %r" % rec.get("cwd"))

    for item, url in ((9, s.args.home_page), (10, s.args.family_page)):
        n = len(s.opener_records())
        s.click(item)
        recs = wait_for(lambda: s.opener_records()[n:], 15, "web page %d" % item)
        check(recs[0].get("arg1") == url, "page %d opened %r" % (item, recs[0]))
    check(launcher.poll() is None, "opening documents closed the launcher")

    setup_log = os.path.join(s.setup_dir, "setup.log")

    def install_round(n):
        s.click(1)
        wait_for(lambda: s.read(setup_log).count("finished") >= n, 30,
                 "installer run %d" % n)
        check(s.read(setup_log).count("started") == n, "installer started twice")
        # Back from its wait the launcher follows the cursor again.
        s.move_to(0)
        s.wait_states({0: "highlighted"}, "the launcher back after install %d" % n)
        s.move_away()

    # A cancelled install leaves an empty install folder: still not installed.
    install_round(1)
    s.wait_states(greyed_view(False), "titles after a cancelled install")
    check("apppath=\n" in s.read(setup_log), "the stub installer wrote a folder")

    with open(os.path.join(s.setup_dir, "apppath.txt"), "w") as f:
        f.write(INSTALL_DIR)
    install_round(2)
    s.wait_states(greyed_view(True), "titles after the install")

    # Uninstall without the uninstall key: nothing runs, the launcher stays.
    s.click(1)
    check(s.stays_open(launcher), "an uninstall that ran nothing closed the launcher")
    s.move_away()
    s.wait_states(greyed_view(True), "titles after an uninstall that did not run")

    # An uninstall command that does not start: the launcher stays too.
    key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + s.args.uninstall_key
    s.reg_add(key, "UninstallString", '"%smissing.exe" -remove' % INSTALL_DIR)
    s.click(1)
    check(s.stays_open(launcher), "an uninstaller that did not start closed the launcher")
    s.move_away()
    s.wait_states(greyed_view(True), "titles after an uninstaller that did not start")

    s.reg_add(key, "UninstallString", '"%suninst.exe" -remove' % INSTALL_DIR)
    s.click(1)
    uninst = os.path.join(s.install_root, "uninst.exe.log")
    rec = wait_for(lambda: s.records(uninst)[0:1], 15, "the uninstaller")[0]
    check(rec.get("arg1") == "-remove", "uninstaller started as %r" % rec)
    check(s.wait_exit(launcher, "uninstall") == 0, "exit code not 0")
    print("ok: CD search, documents, pages, install cancelled and done, uninstall", flush=True)


def test_installed(s):
    """apppath set with reg add in the 32-bit view."""
    s.reg_add(INSTALL_KEY, "apppath", INSTALL_DIR)

    launcher = s.launch(os.path.join(s.work, "elsewhere"))
    s.menu_origin()
    s.move_away()
    s.wait_states(greyed_view(True), "enabled titles with apppath set")
    s.focus(s.wid)
    s.xdo("key", "Escape")
    check(s.wait_exit(launcher, "Escape") == 0, "exit code not 0")

    launcher = s.launch(os.path.join(s.work, "elsewhere"))
    s.menu_origin()
    s.move_to(3)
    s.wait_states({3: "highlighted", 4: "normal", 11: "caption"}, "hover on title 1")
    s.click(3)
    log = os.path.join(s.install_root, "arvel1", "arvel.exe.log")
    wait_for(lambda: s.records(log) or os.path.exists(s.decoy_log), 15, "title 1 to start")
    check(not os.path.exists(s.decoy_log), "C:\\Lantern.exe started: the path was split at its blank")
    rec = s.records(log)[0]
    check(s.wait_exit(launcher, "title start") == 0, "exit code not 0")
    check(rec.get("exe") == INSTALL_DIR + PROGRAMS[3], "title started as %r" % rec.get("exe"))
    check(rec.get("cwd") == INSTALL_DIR + "arvel1", "title's folder %r" % rec.get("cwd"))
    check(rec.get("argc") == "1", "title got arguments: %r" % rec.get("cmdline"))
    print("ok: enabled titles, Escape, title start", flush=True)


def probe(s, *args, timeout=90):
    r = subprocess.run(["wine", os.path.join(s.drive_c, "osprey_probe.exe")] + list(args), env=s.env,
                       capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout.replace("\r", "")


def test_real_title(s):
    """The collection's own osprey, started by a click."""
    launcher = s.launch(os.path.join(s.work, "elsewhere"))
    s.menu_origin()
    s.click(REAL_TITLE)
    check(s.wait_exit(launcher, "the title's start") == 0, "exit code not 0")
    code, _ = probe(s, "wait", "60")
    check(code == 0, "no osprey window after the click")
    _, info = probe(s, "info")
    check("client 640 " in info, "osprey's window: %r" % info)
    code, out = probe(s, "close", "30")
    check(code == 0 and out.strip() == "exit 0", "osprey did not close with 0: %r" % out)
    folder = os.path.join(s.install_root, PROGRAMS[REAL_TITLE].split("\\")[0])
    check(os.path.exists(os.path.join(folder, "arvel3.ini")), "no arvel3.ini in the title's folder")
    print("ok: the collection's osprey started from the launcher", flush=True)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--harrier", required=True)
    ap.add_argument("--stub-program", required=True)
    ap.add_argument("--stub-installer", required=True)
    ap.add_argument("--art-script", required=True)
    ap.add_argument("--home-page", required=True)
    ap.add_argument("--family-page", required=True)
    ap.add_argument("--uninstall-key", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--collection", help="the built collection: its osprey plays title %d" % REAL_TITLE)
    ap.add_argument("--osprey-probe", help="osprey_probe.exe, needed with --collection")
    args = ap.parse_args(argv)

    s = Session(args)
    started = time.monotonic()
    try:
        s.start()
        print("prefix ready after %.1fs" % (time.monotonic() - started), flush=True)
        tests = [test_not_installed, test_cd_and_install, test_installed]
        if args.collection:
            tests.append(test_real_title)
        for test in tests:
            t0 = time.monotonic()
            test(s)
            print("   %s took %.1fs" % (test.__name__, time.monotonic() - t0), flush=True)
    except (TestFailure, subprocess.SubprocessError) as e:
        print("FAIL: %s" % e, flush=True)
        try:  # a picture of the moment, beside the logs
            subprocess.run("xwd -root -silent | convert xwd:- %s" %
                           os.path.join(s.work, "failure.png"), shell=True, env=s.env,
                           timeout=30)
        except Exception:
            pass
        return 1
    finally:
        s.stop()
    # The prefix is some 700 MB; a failed run keeps it for a look.
    shutil.rmtree(s.prefix, ignore_errors=True)
    print("passed in %.1fs" % (time.monotonic() - started), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
