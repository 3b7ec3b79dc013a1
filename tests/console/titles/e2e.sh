#!/bin/bash
# End-to-end test of kestrel and merlin under Wine and Xvfb: each program is
# started as a player would start it, with its demo game, and checked from
# outside (screenshots, the sound device's output, files on disk) and from
# inside the Wine session (title_probe).
#   e2e.sh --bin DIR --rcenc PATH --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --rcenc) rcenc="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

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
# start_x DEPTH -> sets DISPLAY. Xvfb picks a free display itself and names it
# when ready: tests running side by side never share one.
start_x() {
  local file="$work/display.$1" pid
  Xvfb -displayfd 3 -screen 0 1024x768x$1 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  pid=$!
  # Ready once the number's line is whole.
  for _ in $(seq 100); do
    [ -s "$file" ] && [ -z "$(tail -c1 "$file")" ] && break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null && [ -s "$file" ]; then
    pids+=($pid)
    export DISPLAY=:$(head -1 "$file")
    return 0
  fi
  echo "FAIL: Xvfb did not start"; exit 1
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
# screen reads right). Positions below are inside the client area, whose
# screen origin is (ox, oy).
ox=0 oy=0
# The interpreter itself, not a version manager's shim: it runs often.
py=$(python3 -c 'import sys; print(sys.executable)')
look() { "$py" "$here/look.py" "$@"; }
shot() { import -window root -depth 8 "ppm:$work/screen.ppm"; }
pixel() { look pixel "$work/screen.ppm" $((ox + $1)) $((oy + $2)); }
count() { look count "$work/screen.ppm" $((ox + $1)) $((oy + $2)) "$3" "$4" "$5"; }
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
# expect_count X Y W H RRGGBB MIN MAX WHAT: pixels of that colour in the
# rectangle; expect_count_soon allows the picture 3 s to change.
expect_count() {
  local n
  n=$(count "$1" "$2" "$3" "$4" "$5")
  [ "$n" -ge "$6" ] && [ "$n" -le "$7" ] && pass "$8 ($n pixels of $5)" \
    || fail "$8: $n pixels of $5 in ${3}x$4 at $1,$2, wanted $6 to $7"
}
expect_count_soon() {
  local n
  for _ in $(seq 10); do
    shot
    n=$(count "$1" "$2" "$3" "$4" "$5")
    [ "$n" -ge "$6" ] && [ "$n" -le "$7" ] && { pass "$8 ($n pixels of $5)"; return; }
    sleep 0.3
  done
  fail "$8: $n pixels of $5 in ${3}x$4 at $1,$2, wanted $6 to $7"
}
# wait_pixel X Y RRGGBB SECONDS: waits for the colour, silently.
wait_pixel() {
  local t
  for t in $(seq $(($4 * 4))); do
    shot
    same_colour "$(pixel "$1" "$2")" "$3" && return 0
    sleep 0.25
  done
  return 1
}

wav_size() { stat -c %s "$work/sound.wav" 2>/dev/null || echo 0; }

# wait_framed CLASS yes|no: waits until the window has (yes) or has lost (no)
# its caption, that is until the window or the full screen is set up.
wait_framed() {
  local style framed
  for _ in $(seq 60); do
    style=$(probe info "$1" | sed -n 's/^style //p')
    framed=no
    [ -n "$style" ] && [ $((16#$style & 0xC00000)) -eq $((0xC00000)) ] && framed=yes
    [ "$framed" = "$2" ] && return 0
    sleep 0.25
  done
  return 1
}

# alt_enter NAME CLASS yes|no: Alt+Enter with Alt let go first, then checks
# that the switch went to the window (yes) or the full screen (no) and that the
# release of Alt opened no menu: the loop runs on (X lights A on the picture at
# its new place) and the window's thread is not in a menu.
alt_enter() {
  local name="$1" class="$2" mode="$3" where
  [ "$mode" = yes ] && where="the window" || where="full screen"
  xdotool keydown alt keydown Return keyup alt keyup Return
  wait_framed "$class" "$mode" || { fail "$name: Alt+Enter did not switch to $where"; return; }
  pass "$name: Alt+Enter switches to $where"
  if [ "$mode" = yes ]; then
    read -r ox oy < <(probe info "$class" | grep '^origin' | cut -d' ' -f2-)
  else
    ox=64 oy=48  # where the full screen's defaults (640 x 480, scale 3) show the picture
  fi
  # The full screen's stretch smooths the picture: fewer pixels of the exact colour.
  xdotool keydown x
  expect_count_soon $pad_a $lit 12 1000 "$name in $where: the picture runs, X lights A"
  xdotool keyup x
  expect_count_soon $pad_a $lit 0 0 "$name in $where: A goes out once X is up"
  [ "$(probe menu "$class")" = "menu 0" ] && pass "$name in $where: no menu is open" \
    || fail "$name in $where: the release of Alt opened the menu"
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

# What the two games show, where the picture is stretched to 512 x 384 (each
# game pixel two screen pixels wide; 224 or 238 lines tall).
#   sky: the colour-maths sky at the top left, title: the gold "ARVEL" line,
#   art: the title's art (kestrel's logo, merlin's emblem centre),
#   pad: button A's cell on the pad display (text row 26 or 28, x 88-95)
#   and its colour when lit.
title_values() {
  case "$1" in
    kestrel)
      class="Arvel5" caption="Arvel V　～Sandveil～" ini="kestrel.ini" bot=65536 magic=KSTR tune=440
      exe_name="kestrel.EXE"
      sky="16 20 1838A8" sky2="16 69 3050B8" title_text="150 20 212 24"
      art="60 50 392 60 F89020 500 the SANDVEIL logo" pad_a="176 357 16 13" lit=F8F860 ;;
    merlin)
      class="ARVEL Ⅳ" caption="ARVEL Ⅳ" ini="ARVEL Ⅳ.ini" bot=16777216 magic=MRLN tune=659.26
      exe_name="merlin.exe"
      sky="16 20 181040" sky2="16 250 401868" title_text="150 8 212 24"
      art="246 150 20 20 F8F8F8 40 the emblem's bright centre" pad_a="176 362 16 12" lit=80F8F8 ;;
  esac
}

check_title() {  # check_title NAME
  local name="$1"
  local class caption ini bot magic tune exe_name sky sky2 title_text art pad_a lit
  title_values "$name"
  local dir="$work/$name"
  mkdir -p "$dir"
  cp "$bin/$name.exe" "$dir/"
  echo "== $name"
  local began=$SECONDS

  # The version block.
  local version
  version=$(cd "$dir" && wine "$work/title_probe.exe" version "$name.exe" | tr -d '\r') || true
  for want in "FileDescription $name" "InternalName $name" "OriginalFilename $exe_name" \
              "ProductName $exe_name" "FileVersion 0, 1, 0, 0" "ProductVersion 0, 1, 0, 0"; do
    grep -qxF "$want" <<<"$version" && pass "$name version block: $want" || fail "$name version block lacks \"$want\""
  done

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
  read -r ox oy < <(grep '^origin' <<<"$info" | cut -d' ' -f2-)

  if [ -f "$dir/save.dat" ] && "$rcenc" decode --bot "$bot" "$dir/save.dat" "$dir/battery.bin"; then
    local size head
    size=$(stat -c %s "$dir/battery.bin")
    head=$(head -c 4 "$dir/battery.bin")
    [ "$size" -eq 2048 ] && [ "$head" = "$magic" ] \
      && pass "$name save.dat decodes to the game's 2 KB of battery RAM ($head...)" \
      || fail "$name save.dat decodes to $size bytes starting \"$head\""
  else
    fail "$name: no decodable save.dat"
  fi

  # The title picture.
  expect_pixel_soon $sky "$name title: the sky"
  expect_pixel $sky2 "$name title: the sky lower down"
  expect_count $title_text F8C840 300 100000 "$name title: the gold ARVEL line"
  local ax ay aw ah colour min what
  read -r ax ay aw ah colour min what <<<"$art"
  expect_count $ax $ay $aw $ah $colour $min 100000 "$name title: $what"
  if [ "$name" = merlin ]; then
    expect_count 0 376 512 8 F80000 0 0 "$name crops the game's two red bottom lines"
    expect_pixel 256 383 602080 "$name: the line above them ends the picture"
  fi

  # A key: X is pad A, whose name lights on the pad display while held.
  probe focus "$class" || true
  expect_count $pad_a $lit 0 0 "$name: A is not lit"
  xdotool keydown x
  expect_count_soon $pad_a $lit 40 1000 "$name: key X lights A"
  xdotool keyup x
  expect_count_soon $pad_a $lit 0 0 "$name: A goes out once X is up"

  # Pause stops the sound; pausing again brings it back. The device's file
  # grows while paused: what reached it meanwhile must be silence.
  probe command "$class" 40020
  sleep 1
  local quiet_from quiet_to resumed
  quiet_from=$(wav_size)
  sleep 0.6
  quiet_to=$(wav_size)
  probe command "$class" 40020
  sleep 1
  resumed=$(wav_size)
  sleep 0.5

  probe close "$class" 30 && pass "$name closes on WM_CLOSE" || fail "$name did not close"
  local seconds peak hz quiet after
  read -r seconds peak hz quiet after < <(look sound "$work/sound.wav" "$quiet_from,$quiet_to" "$resumed")
  "$py" -c "import sys; sys.exit(not ($seconds >= 1.0 and $peak > 0.05))" \
    && pass "$name played its sound (${seconds} s, peak $peak)" || fail "$name: ${seconds} s of sound, peak $peak"
  "$py" -c "import sys; sys.exit(not abs($hz / $tune - 1) < 0.02)" \
    && pass "$name's title tune opens on its note ($hz Hz)" || fail "$name's tune opens at $hz Hz, wanted $tune"
  if [ "$quiet" = - ]; then
    pass "$name is silent while paused (nothing reached the device)"
  else
    "$py" -c "import sys; sys.exit(not $quiet < 0.001)" \
      && pass "$name is silent while paused (peak $quiet)" || fail "$name sounds while paused (peak $quiet)"
  fi
  "$py" -c "import sys; sys.exit(not $after > 0.05)" \
    && pass "$name's sound comes back after the pause (peak $after)" || fail "$name stays silent after the pause"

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
  read -r ox oy < <(probe info "$class" | grep '^origin' | cut -d' ' -f2-)
  wait_pixel $sky 10 || fail "$name: no title picture on the second start"
  probe focus "$class" || true
  press_until "$dir/save.sv0" F1
  press_until "$dir/save.sv3" 3 F1
  local want="tag1 4,tag3 131072,tag4 2048,tag5 65536,tag6 544,tag7 512,tag8 236,tag9 76,tag10 160,tag11 8,tag12 24,tag14 66048,tag13 64,tag2 12"
  for slot in 0 3; do
    if [ -f "$dir/save.sv$slot" ]; then
      local list
      list=$(look records "$dir/save.sv$slot") || { fail "$name save.sv$slot is damaged"; continue; }
      [ "$(tr '\n' ',' <<<"$list" | sed 's/,$//')" = "$want" ] && pass "$name save.sv$slot holds the 14 records" \
        || fail "$name save.sv$slot records: $(tr '\n' ' ' <<<"$list")"
    else
      fail "$name: F1 wrote no save.sv$slot"
    fi
  done
  alt_enter "$name" "$class" no
  alt_enter "$name" "$class" yes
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
  echo "($name: $((SECONDS - began)) s)"
}

check_title kestrel
check_title merlin

# The display road with a synthetic frame, at 24 and 16 bits per pixel: left
# half red, right half green, a white square, the last two lines blue (cropped
# by merlin's values).
display_check() {  # display_check DEPTH TITLE FRAME_HEIGHT
  local depth="$1" title="$2" fh="$3"
  (cd "$work" && wine display_probe.exe "$title" 256 "$fh" 60 >/dev/null 2>&1 &)
  probe wait DisplayProbe 60 || { fail "display probe did not start"; return; }
  read -r ox oy < <(probe info DisplayProbe | grep '^origin' | cut -d' ' -f2-)
  expect_pixel_soon 100 200 F80000 "depth $depth $title: red half"
  expect_pixel 400 200 00F800 "depth $depth $title: green half"
  expect_pixel 40 34 F8F8F8 "depth $depth $title: white square"
  if [ "$title" = kestrel ]; then
    expect_pixel 400 383 0000F8 "depth $depth kestrel: last lines shown"
  else
    expect_pixel 400 383 00F800 "depth $depth merlin: last two lines cropped"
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
