#!/bin/bash
# End-to-end test of kestrel and merlin under Wine and Xvfb: each program is
# started as a player would start it and checked from outside (screenshots,
# files on disk) and from inside the Wine session (title_probe).
#   e2e.sh --bin DIR --rcenc PATH --work DIR [--full 0|1]
# --full 1 adds the checks that need the complete console core: the picture,
# a key changing it, the sound, the battery pattern, fourteen state records.
set -euo pipefail

full=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --rcenc) rcenc="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --full) full="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done
[ "$full" = "ON" ] || [ "$full" = "1" ] && full=1 || full=0

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in wine Xvfb import convert xdotool python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh)"; exit 1; }
done
locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$' || { echo "FAIL: the ja_JP.UTF-8 locale is missing (tools/setup.sh)"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# Wine plays through ALSA's default device: a file.
cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type plug slave.pcm "cap" }
pcm.cap { type file slave.pcm "null" file "$work/sound.wav" format "wav" }
ASOUND

pids=()
start_x() {  # start_x DEPTH -> sets DISPLAY
  local n
  for n in $(seq 90 140); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1024x768x$1 -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
      pids+=($pid)
      export DISPLAY=:$n
      return 0
    fi
  done
  echo "FAIL: no free X display"; exit 1
}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

start_x 24
echo "creating the Wine prefix"
wineboot -i >/dev/null 2>&1 || true
wineserver -p30 >/dev/null 2>&1 || true
probe() { wine "$work/title_probe.exe" "$@" | tr -d '\r'; }
cp "$bin/title_probe.exe" "$bin/display_probe.exe" "$work/"

# shot: takes a screenshot (through the visuals' colour maps, so that a 16-bit
# screen reads right); pixel X Y: its colour at (x, y) as RRGGBB.
shot() { import -window root "$work/screen.png"; }
pixel() {
  convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-F]\{6\}' | tr -d '#'
}
# Colours match when each component is within 8 (a 5-bit 31 may read F8 or FF).
same_colour() {
  local i a b
  for i in 0 2 4; do
    a=$((16#${1:$i:2})); b=$((16#${2:$i:2}))
    [ $((a > b ? a - b : b - a)) -le 8 ] || return 1
  done
}
expect_pixel() {  # expect_pixel X Y RRGGBB WHAT
  local got
  got=$(pixel "$1" "$2")
  same_colour "$got" "$3" && pass "$4 ($got at $1,$2)" || fail "$4: $got at $1,$2, wanted $3"
}

# expect_pixel_soon X Y RRGGBB WHAT: the same, allowing the picture 3 s to change.
expect_pixel_soon() {
  local got
  for _ in $(seq 10); do
    shot
    got=$(pixel "$1" "$2")
    same_colour "$got" "$3" && { pass "$4 ($got at $1,$2)"; return; }
    sleep 0.3
  done
  fail "$4: $got at $1,$2, wanted $3"
}

# Records of a state-slot file: "name size" per line.
records() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 0
while pos < len(data):
    end = data.index(b"\0", pos)
    name = data[pos:end].decode()
    size = struct.unpack_from("<I", data, end + 1)[0]
    pos = end + 5 + size
    if pos > len(data):
        sys.exit("truncated record " + name)
    print(name, size)
PY
}

# Waits until the program rewrites save.dat (once a second while frames run).
wait_battery_write() {
  local before
  before=$(stat -c %Y.%s "$1/save.dat" 2>/dev/null || echo none)
  sleep 1.2
  for _ in $(seq 100); do
    [ "$(stat -c %Y "$1/save.dat" 2>/dev/null)" != "${before%.*}" ] && return 0
    sleep 0.1
  done
}

# press_until FILE KEY...: holds the keys (the last one pressed last) until FILE
# appears, three tries at most.
press_until() {
  local file="$1"; shift
  local k
  for _ in 1 2 3; do
    for k in "$@"; do xdotool keydown "$k"; sleep 0.1; done
    sleep 0.3
    for k in "$@"; do xdotool keyup "$k"; done
    for _ in $(seq 20); do [ -f "$file" ] && return 0; sleep 0.1; done
  done
}

# What Wine played through ALSA: the looping buffer ran (always), and held
# sound (with the whole console).
sound_check() {
  local stats
  stats=$(python3 - "$work/sound.wav" <<'PY'
import array, struct, sys
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    print("0 0 0"); sys.exit()
channels, rate = struct.unpack_from("<HI", data, 22)
bits = struct.unpack_from("<H", data, 34)[0]
fmt = struct.unpack_from("<H", data, 20)[0]
body = data[44:]
code = {(1, 16): "h", (1, 32): "i", (3, 32): "f"}.get((fmt, bits))
if not code:
    print("0 0 0"); sys.exit()
a = array.array(code)
a.frombytes(body[: len(body) // a.itemsize * a.itemsize])
full = {"h": 32768.0, "i": 2147483648.0, "f": 1.0}[code]
peak = max((abs(v) for v in a), default=0) / full
# Pitch: sign changes of the left channel over its sounding stretches.
left = a[0::channels]
floor = peak * full * 0.05
sounding = crossings = 0
for i in range(1, len(left)):
    if abs(left[i]) > floor or abs(left[i - 1]) > floor:
        sounding += 1
        if (left[i] < 0) != (left[i - 1] < 0):
            crossings += 1
pitch = crossings / 2 / (sounding / rate) if sounding else 0
print("%.2f %.4f %.0f" % (len(a) / channels / rate, peak, pitch))
PY
)
  local seconds peak pitch
  read -r seconds peak pitch <<<"$stats"
  python3 -c "import sys; sys.exit(not $seconds >= 1.0)" && pass "$1 played its sound buffer (${seconds} s)" \
    || fail "$1: ${seconds} s of sound reached the device"
  if [ $full = 1 ]; then
    python3 -c "import sys; sys.exit(not $peak > 0.01)" && pass "$1 sound is not silent (peak $peak)" \
      || fail "$1 sound is silent (peak $peak)"
    [ "${pitch:-0}" -ge 900 ] && [ "${pitch:-0}" -le 1100 ] && pass "$1 plays its 1 kHz tone ($pitch Hz)" \
      || fail "$1 tone at ${pitch:-0} Hz, wanted about 1000"
  fi
}

check_title() {  # check_title NAME CLASS CAPTION INI BOT
  local name="$1" class="$2" caption="$3" ini="$4" bot="$5"
  local dir="$work/$name"
  mkdir -p "$dir"
  cp "$bin/$name.exe" "$dir/"
  echo "== $name"

  # First start: no INI file yet.
  rm -f "$work/sound.wav"
  (cd "$dir" && wine "$name.exe" >/dev/null 2>&1 &)
  probe wait "$class" 60 || { fail "$name: no window of class $class"; return; }
  # save.dat follows the 60th frame: the loop is running.
  for _ in $(seq 200); do [ -f "$dir/save.dat" ] && break; sleep 0.1; done
  local info
  info=$(probe info "$class")
  grep -qxF "caption $caption" <<<"$info" && pass "$name caption" || fail "$name caption: $(grep caption <<<"$info")"
  grep -qx "client 512 384" <<<"$info" && pass "$name client area 512 x 384" || fail "$name client: $(grep client <<<"$info")"
  grep -qx "menu yes" <<<"$info" && pass "$name has its menu" || fail "$name has no menu"
  grep -qx "screensave 1" <<<"$info" && pass "$name refuses the screen saver" || fail "$name screen saver"

  if [ -f "$dir/save.dat" ] && "$rcenc" decode --bot "$bot" "$dir/save.dat" "$dir/battery.bin"; then
    [ "$(stat -c %s "$dir/battery.bin")" -eq 8192 ] && pass "$name save.dat decodes to 8 KB of battery RAM" \
      || fail "$name save.dat decodes to $(stat -c %s "$dir/battery.bin") bytes"
    if [ $full = 1 ]; then
      python3 -c "import sys; sys.exit(open('$dir/battery.bin','rb').read() != bytes(i & 255 for i in range(8192)))" \
        && pass "$name battery pattern" || fail "$name battery RAM does not hold the game's pattern"
    fi
  else
    fail "$name: no decodable save.dat"
  fi

  if [ $full = 1 ]; then
    local ox oy
    read -r ox oy < <(grep '^origin' <<<"$info" | cut -d' ' -f2-)
    expect_pixel_soon $((ox + 256)) $((oy + 100)) 00F800 "$name backdrop green"
    probe focus "$class" || true
    xdotool keydown x
    expect_pixel_soon $((ox + 256)) $((oy + 100)) F80000 "$name key X (pad A) turns it red"
    xdotool keyup x
    expect_pixel_soon $((ox + 256)) $((oy + 100)) 00F800 "$name green again once X is up"
    if [ "$name" = kestrel ]; then
      expect_pixel $((ox + 256)) $((oy + 383)) 0000F8 "$name shows the last two lines"
    else
      expect_pixel $((ox + 256)) $((oy + 383)) 00F800 "$name crops the last two lines"
    fi
  fi

  probe close "$class" 30 && pass "$name closes on WM_CLOSE" || fail "$name did not close"
  sound_check "$name"
  if [ -f "$dir/$ini" ]; then
    local keys
    keys=$(grep -c '^[A-Z]*=[0-9]*' "$dir/$ini" || true)
    [ "$keys" -eq 12 ] && pass "$name: \"$ini\" holds the twelve bindings" || fail "$name: $keys bindings in $ini"
    grep -q 'SEECT=313' "$dir/$ini" && grep -q 'RIGHT=461' "$dir/$ini" && pass "$name default bindings" \
      || fail "$name default bindings"
    grep -q '^\[d\]' "$dir/$ini" && fail "$name wrote section d" || pass "$name leaves section d alone"
  else
    fail "$name: no \"$ini\" after closing ($(ls "$dir" | tr '\n' ' '))"
  fi

  # Second start with the state-slot hotkeys on: F1 saves slot 0, '3' + F1 slot 3.
  printf '[d]\r\n1=1\r\n' >> "$dir/$ini"
  (cd "$dir" && wine "$name.exe" >/dev/null 2>&1 &)
  probe wait "$class" 60 || { fail "$name: no window on the second start"; return; }
  wait_battery_write "$dir"
  probe focus "$class" || true
  press_until "$dir/save.sv0" F1
  press_until "$dir/save.sv3" 3 F1
  for slot in 0 3; do
    if [ -f "$dir/save.sv$slot" ]; then
      local list
      list=$(records "$dir/save.sv$slot") || { fail "$name save.sv$slot is damaged"; continue; }
      if [ $full = 1 ]; then
        local want="tag1 4,tag3 131072,tag4 8192,tag5 65536,tag6 544,tag7 512,tag8 236,tag9 76,tag10 160,tag11 8,tag12 24,tag14 66048,tag13 64,tag2 12"
        [ "$(tr '\n' ',' <<<"$list" | sed 's/,$//')" = "$want" ] && pass "$name save.sv$slot holds the 14 records" \
          || fail "$name save.sv$slot records: $(tr '\n' ' ' <<<"$list")"
      else
        [ "$(head -1 <<<"$list")" = "tag1 4" ] && [ "$(tail -1 <<<"$list")" = "tag2 12" ] \
          && pass "$name save.sv$slot: $(wc -l <<<"$list") whole records, tag1 to tag2" \
          || fail "$name save.sv$slot records: $(tr '\n' ' ' <<<"$list")"
      fi
    else
      fail "$name: F1 wrote no save.sv$slot"
    fi
  done
  # Key Config: the A edit has the focus; Q (scan code 0x10) stored, then OK.
  probe command "$class" 40010
  sleep 1
  xdotool keydown q; sleep 0.3; xdotool keyup q; sleep 0.5
  probe dialog "Key Config" 1 || fail "$name: no Key Config dialog"
  sleep 0.5
  grep -q '^A=272' "$dir/$ini" && pass "$name Key Config stores Q for A" \
    || fail "$name Key Config: $(grep '^A=' "$dir/$ini" | tr -d '\r')"
  probe close "$class" 30 || fail "$name did not close the second time"
  grep -q '^1=1' "$dir/$ini" && pass "$name keeps the hand-written section d" || fail "$name lost section d"
}

check_title kestrel "Arvel5" "Arvel V　～Sandveil～" "kestrel.ini" 65536
check_title merlin "ARVEL Ⅳ" "ARVEL Ⅳ" "ARVEL Ⅳ.ini" 16777216

# The display road with a synthetic frame, at 24 and 16 bits per pixel: left
# half red, right half green, a white square, the last two lines blue (cropped
# by merlin's values).
display_check() {  # display_check DEPTH TITLE FRAME_HEIGHT
  local depth="$1" title="$2" fh="$3"
  (cd "$work" && wine display_probe.exe "$title" 256 "$fh" 60 >/dev/null 2>&1 &)
  probe wait DisplayProbe 60 || { fail "display probe did not start"; return; }
  local ox oy
  read -r ox oy < <(probe info DisplayProbe | grep '^origin' | cut -d' ' -f2-)
  expect_pixel_soon $((ox + 100)) $((oy + 200)) F80000 "depth $depth $title: red half"
  expect_pixel $((ox + 400)) $((oy + 200)) 00F800 "depth $depth $title: green half"
  expect_pixel $((ox + 40)) $((oy + 34)) F8F8F8 "depth $depth $title: white square"
  if [ "$title" = kestrel ]; then
    expect_pixel $((ox + 400)) $((oy + 383)) 0000F8 "depth $depth kestrel: last lines shown"
  else
    expect_pixel $((ox + 400)) $((oy + 383)) 00F800 "depth $depth merlin: last two lines cropped"
  fi
  probe close DisplayProbe 20 >/dev/null || true
}
display_check 24 kestrel 224
display_check 24 merlin 240
wineserver -k >/dev/null 2>&1 || true
start_x 16
wineserver -p30 >/dev/null 2>&1 || true
display_check 16 kestrel 224

echo "== $failures failure(s)"
[ $failures -eq 0 ]
