#!/bin/bash
# End-to-end test of osprey under Wine and Xvfb: the program is started as a
# player starts it, with the title it carries (the demo STARFALL), and
# checked from outside (screenshots, the sound device's output, files on
# disk) and from inside the Wine session (osprey_probe). A build with the
# whole-machine test's boot disk, which writes a sector of its own and
# counts its starts in it, shows what becomes of the game's saves; a build
# with three disks that shows which disk each drive holds, the drive menus
# and Restart; a build without the ROM set, the error.
#   osprey_e2e.sh --bin DIR --conf FILE --boot-conf FILE --drives-conf FILE --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --conf) conf="$2"; shift 2 ;;
    --boot-conf) boot_conf="$2"; shift 2 ;;
    --drives-conf) drives_conf="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

for tool in wine Xvfb import python3 iconv; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh)"; exit 1; }
done
locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$' || { echo "FAIL: the ja_JP.UTF-8 locale is missing (tools/setup.sh)"; exit 1; }

# What a title's configuration says, in UTF-8.
conf_value() { tr -d '\r' < "$1" | iconv -f CP932 -t UTF-8 | sed -n "s/^$2[ \t]\+//p" | head -1; }
title=$(conf_value "$conf" Title)
[ -n "$title" ] || { echo "FAIL: no Title in $conf"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# Wine plays through ALSA's default device: a file.
sound_device() {
  cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type plug slave.pcm "cap" }
pcm.cap { type file slave.pcm "null" file "$work/sound.wav" format "wav" }
ASOUND
}

pids=()
start_x() {  # start_x DEPTH -> DISPLAY; Xvfb picks a free display itself
  local file="$work/display.$1" pid
  Xvfb -displayfd 3 -screen 0 1024x768x$1 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && [ -z "$(tail -c1 "$file")" ] && break
    sleep 0.1
  done
  kill -0 $pid 2>/dev/null && [ -s "$file" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
  pids+=($pid)
  export DISPLAY=:$(head -1 "$file")
}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

start_x 24
echo "creating the Wine prefix"
wineboot -i >/dev/null 2>&1 || true
# The glyphs of the drawn kanji ROM and the dialogs' texts: a Japanese font
# for the faces the program names, and for the status window's, as
# tools/run.sh sets them (a proportional face, wider in capitals than on
# average).
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"MS PGothic"="IPAPGothic"\r\n'
  printf '"ＭＳ ゴシック"="IPAGothic"\r\n"MS Gothic"="IPAGothic"\r\n'
  printf '"MS UI Gothic"="IPAPGothic"\r\n'
} | iconv -f UTF-8 -t UTF-16 > "$work/fonts.reg"
wine regedit /S "$work/fonts.reg" >/dev/null 2>&1 || true
wineserver -w || true
wineserver -p30 >/dev/null 2>&1 || true
cp "$bin/osprey_probe.exe" "$work/"
probe() { wine "$work/osprey_probe.exe" "$@" | tr -d '\r'; }

py=$(python3 -c 'import sys; print(sys.executable)')
look() { "$py" "$here/../backends/look.py" "$@"; }
ox=0 oy=0
shot() { import -window root -depth 8 "ppm:$work/screen.ppm"; }
pixel() { look pixel "$work/screen.ppm" $((ox + $1)) $((oy + $2)); }
count() { look count "$work/screen.ppm" $((ox + $1)) $((oy + $2)) "$3" "$4" "$5"; }
# The emulation may run slowly on a loaded machine: pictures get a minute.
# expect_count_soon X Y W H RRGGBB MIN MAX WHAT: pixels of that colour in a
# rectangle of the client area.
expect_count_soon() {
  local n=0
  for _ in $(seq 240); do
    shot
    n=$(count "$1" "$2" "$3" "$4" "$5")
    [ "$n" -ge "$6" ] && [ "$n" -le "$7" ] && { pass "$8 ($n pixels of $5)"; return; }
    sleep 0.25
  done
  fail "$8: $n pixels of $5 in ${3}x$4 at $1,$2, wanted $6 to $7"
}
# expect_pixels_soon WHAT X Y RRGGBB [X Y RRGGBB ...]: all of them at once.
expect_pixels_soon() {
  local what="$1"; shift
  local got
  for _ in $(seq 240); do
    shot
    got=$(set -- "$@"; while [ $# -ge 3 ]; do echo -n "$(pixel "$1" "$2") "; shift 3; done)
    [ "$got" = "$(set -- "$@"; while [ $# -ge 3 ]; do echo -n "$3 "; shift 3; done)" ] && { pass "$what"; return; }
    sleep 0.25
  done
  fail "$what: $got"
}
info_value() { probe info | sed -n "s/^$1 //p"; }
origin() { read -r ox oy < <(info_value origin); }
ini_value() { tr -d '\r' < "$1" | sed -n "s/^$2=//p"; }
press() {  # press KEY [CAPTION]: held for a moment with the window focused
  xdotool windowfocus "$(xdotool search --name "^${2:-$title}" | head -1)" 2>/dev/null || true
  sleep 0.2
  xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"
}

# STARFALL's title screen (frame pixels worked out from its art): the logo
# band's first line and last lines, the last letter's light top, gold foot
# and shadow, black under the band.
title_screen="0 32 00006D 0 191 FF9224 2 190 DB246D 510 72 FFFFDB 510 148 FFDB49 522 88 240024 0 200 000000"
# Play: "SCORE" in yellow at the top left.
play_score="16 0 48 16 FFFF00 100 400"
# The boot disk writes a line of text at row 5, column 10. (The start-up
# logo fades in from white: the whole line white is not it.)
boot_text="80 80 160 16 FFFFFF 200 1000"
# Two rows below, a start that found the save of an earlier one says so.
found_text="80 112 176 16 FFFFFF 200 1100"
# has_bytes FILE HEX: the file holds those bytes.
has_bytes() { "$py" -c 'import sys; sys.exit(bytes.fromhex(sys.argv[2]) not in open(sys.argv[1], "rb").read())' "$1" "$2"; }

# start DIR [PROGRAM]: starts the program in DIR and waits for its window.
start() {
  (cd "$1" && wine "${2:-osprey.exe}" >/dev/null 2>&1 &)
  probe wait 60
}

echo "== the menu and accelerator resources"
menu=$(probe menu "$bin/osprey.exe")
want_menu="menu 0 40003 &Restart
menu 0 40226 &Pause
menu 0 0 &Setting
menu 0 40001 Drive&1
menu 0 40005 Drive&2
menu 0 0 Speed
menu 1 40230 x&0.5
menu 1 40231 x&1.0
menu 1 40232 x&2.0
menu 1 40233 x&3.0
menu 1 40234 x&4.0
menu 1 40235 x&5.0
menu 0 40006 E&xit [right]
accel 13 69 40006
accel 03 122 40227
accel 03 123 40228
accel 13 13 40149"
[ "$menu" = "$want_menu" ] && pass "menu 106 and accelerators 107" || fail "menu and accelerators:
$(diff <(echo "$want_menu") <(echo "$menu"))"

echo "== the title"
game="$work/game"
mkdir -p "$game"
cp "$bin/osprey.exe" "$game/"
sound_device
start "$game" || { fail "no window"; exit 1; }
check "caption is the title ($title)" test "$(info_value caption)" = "$title"
# The status bar comes with the first display mode, just after the window.
for _ in $(seq 50); do [ "$(info_value status)" != none ] && break; sleep 0.1; done
status=$(info_value status)
client=$(info_value client)
bar_height=$(sed -n 's/.*height \([0-9]*\).*/\1/p' <<<"$status")
check "status bar with five parts ($status)" grep -q '^parts 5 height [0-9]* top 400 visible 1$' <<<"$status"
check "client area 640 x (400 + status bar) ($client)" test "$client" = "640 $((400 + ${bar_height:-0}))"
# The lamps' labels fit their parts whole in whatever font the status
# window has (the substituted font is wider than its average character).
labels_whole() { shot; probe lamps | "$py" "$here/screen.py" labels "$work/screen.ppm" > "$work/labels.txt"; }
for _ in $(seq 40); do labels_whole && break; sleep 0.25; done
check "the lamps' labels drawn whole ($(tr '\n' ' ' < "$work/labels.txt"))" labels_whole
origin
expect_pixels_soon "the title screen at known places" $title_screen
# Its tune opens with four quarter notes: let three of them sound.
sleep 4

probe command 40226
sleep 0.5
check "Pause adds [PAUSE]" test "$(info_value caption)" = "$title [PAUSE]"
probe command 40226
sleep 0.5
check "a second Pause takes it away" test "$(info_value caption)" = "$title"

# A snapshot of the title screen; a key starts play; the snapshot brings the
# title screen back.
probe command 40228
for _ in $(seq 50); do [ -s "$game/osprey.SV0" ] && break; sleep 0.1; done
check "F12 writes osprey.SV0 with its header" \
  test "$(head -c 18 "$game/osprey.SV0" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "$(printf 'KyxLE Snapshot  \001\001' | od -An -tx1 | tr -d ' \n')"
press space
expect_count_soon $play_score "the space key starts play"
probe command 40227
expect_pixels_soon "F11 loads the snapshot: the title screen again" $title_screen

# A damaged snapshot and a foreign one are refused; the machine goes on.
cp "$game/osprey.SV0" "$work/good.SV0"
head -c 100 "$work/good.SV0" > "$game/osprey.SV0"
probe command 40227
printf 'KyxLE Snapshot  \001\001\377\377\377\377%04000d' 0 > "$game/osprey.SV0"
probe command 40227
head -c 5000 /dev/urandom > "$game/osprey.SV0"
probe command 40227
sleep 1
check "damaged snapshots leave the program running" probe wait 5
expect_pixels_soon "damaged snapshots leave the picture" $title_screen
cp "$work/good.SV0" "$game/osprey.SV0"

# The settings sheet.
probe command 0
sleep 2
sheet=$(probe sheet || true)
check "Setting opens the sheet \"設定\" with three pages" test "$(grep -c '^page' <<<"$sheet")" = 3
probe answer "設定" 2 || fail "no sheet to cancel"
sleep 1
check "Cancel closes the sheet" bash -c "! wine '$work/osprey_probe.exe' sheet >/dev/null 2>&1"

# Alt+Enter on a display that cannot change its mode: the window stays.
probe command 40149
sleep 2
check "a refused full screen leaves the window" test "$(info_value popup)" = 0

closed=$(probe close 30 || true)
check "WM_CLOSE ends the program with 0 ($closed)" test "$closed" = "exit 0"
ini="$game/osprey.ini"
if [ -f "$ini" ]; then
  keys=$(tr -d '\r' < "$ini" | grep -c '^[A-Za-z0-9]*=' || true)
  check "the INI holds the nine keys" test "$keys" = 9
  for key in Flags Flag2 RefreshTiming SoundQuality SoundEnable SoundBuffer LPFCutoff KeyboardType FullScreen; do
    [ -n "$(ini_value "$ini" $key)" ] || fail "INI lacks $key"
  done
  check "the INI's section is the title" test "$(tr -d '\r' < "$ini" | iconv -f CP932 -t UTF-8 | head -1)" = "[$title]"
  check "FullScreen stays 0 after the refused toggle" test "$(ini_value "$ini" FullScreen)" = 0
else
  fail "no osprey.ini after closing"
fi
# The tune's FM lead opens C5 E5 G5: the notes in order, whatever the tempo
# on a loaded machine (silent pieces, before the tune or between notes, left out).
notes=$("$py" "$here/tune.py" "$work/sound.wav" 0.05 160 | tr ' ' '\n' | uniq -c |
        awk '$1 >= 2 && $2 != "-" {print $2}' | uniq | head -3 | tr '\n' ' ')
check "the title tune opens C5 E5 G5 ($notes)" test "$notes" = "72 76 79 "

echo "== a game's saves (the boot disk)"
boot="$work/boot"
mkdir -p "$boot"
cp "$bin/osprey_bootdisk.exe" "$boot/osprey.exe"
boot_title=$(conf_value "$boot_conf" Title)
sav="$boot/$(conf_value "$boot_conf" SaveID).sav"
ini="$boot/osprey.ini"
start "$boot" || fail "no window"
origin
expect_count_soon $boot_text "the boot disk's picture"
check "a first start finds no save" test "$(count ${found_text% * *})" = 0
closed=$(probe close 30 || true)
check "closes with 0 ($closed)" test "$closed" = "exit 0"
check "the difference file keeps what the game saved (\"SAVE\", start 1)" has_bytes "$sav" 5341564501

echo "== a damaged INI, no sound device"
rm -f "$HOME/.asoundrc"
cp "$sav" "$work/good.sav"
{
  printf '[%s]\r\n' "$boot_title" | iconv -f UTF-8 -t CP932
  printf 'RefreshTiming=-7\r\nSoundBuffer=-5\r\nLPFOrder=junk\r\nLPFCutoff=\r\n\377\376garbage\r\nFlags\r\n'
} > "$ini"
start "$boot" || fail "no window with a damaged INI"
origin
expect_count_soon $boot_text "the picture with a damaged INI and no sound"
# The difference file the first start wrote is applied at the second.
expect_count_soon $found_text "the second start reads back the first one's save"
closed=$(probe close 30 || true)
check "closes with 0 ($closed)" test "$closed" = "exit 0"
check "the INI's values are clamped" test "$(ini_value "$ini" RefreshTiming) $(ini_value "$ini" SoundBuffer)" = "0 50"
check "the game's second write reaches the difference file (start 2)" has_bytes "$sav" 5341564502
check "the difference file changed" bash -c "! cmp -s '$sav' '$work/good.sav'"

echo "== a damaged difference file"
head -c 300 /dev/urandom > "$sav"
cp "$sav" "$work/damaged.sav"
start "$boot" || fail "no window with a damaged difference file"
origin
expect_count_soon $boot_text "the picture with a damaged difference file"
probe close 30 >/dev/null || fail "did not close"
check "the damaged difference file is not written over" cmp -s "$sav" "$work/damaged.sav"

echo "== disks in two drives: the drive menus and Restart"
drv="$work/drives"
mkdir -p "$drv"
cp "$bin/osprey_drives.exe" "$drv/osprey.exe"
drives_title=$(conf_value "$drives_conf" Title)
# expect_drives "DISK1 DISK2" WHAT: the disks the title shows in drive 1
# and drive 2 (A, B, C; - for none).
expect_drives() {
  local got=""
  for _ in $(seq 240); do
    shot
    got=$("$py" "$here/screen.py" drives "$work/screen.ppm" "$ox" "$oy")
    [ "$got" = "$1" ] && { pass "$2 ($got)"; return; }
    sleep 0.25
  done
  fail "$2: shows \"$got\", wanted \"$1\""
}
# Both drive lists are A, B, C and an entry of no disk; their commands
# start at 40015 (FDD1) and 40080 (FDD2).
start "$drv" || fail "no window"
origin
expect_drives "A B" "drive 1 starts with its list's first disk, drive 2 (its list opens with the same) with its second"
probe command $((40015 + 2))
expect_drives "C B" "FDD1's third item puts disk C in drive 1"
probe command 40080
expect_drives "C A" "FDD2's first item puts disk A in drive 2"
probe command $((40015 + 3))
expect_drives "- A" "FDD1's item of no disk empties drive 1"
# SPACE marks the screen until the machine resets.
press space "$drives_title"
expect_count_soon 80 144 24 16 FFFFFF 20 400 "the program sees SPACE"
probe command 40003
expect_count_soon 80 144 24 16 FFFFFF 0 0 "Restart resets the machine"
expect_drives "A B" "Restart with ReloadDisk mounts the start disks again (drive 2 held drive 1's) and boots"
closed=$(probe close 30 || true)
check "closes with 0 ($closed)" test "$closed" = "exit 0"

echo "== without the ROM set"
nob="$work/noboot"
mkdir -p "$nob"
cp "$bin/osprey_noboot.exe" "$nob/osprey.exe"
(cd "$nob" && wine "$work/osprey_probe.exe" run 60 osprey.exe | tr -d '\r' > "$work/noboot.txt" &)
box=$(probe dialog "" || true)
check "the error box says エラーです ($box)" grep -qx "text エラーです" <<<"$box"
probe answer "" 1 || true
for _ in $(seq 100); do [ -s "$work/noboot.txt" ] && break; sleep 0.1; done
check "exit code 1 ($(cat "$work/noboot.txt"))" test "$(cat "$work/noboot.txt")" = "exit 1"
check "no INI file" test ! -e "$nob/osprey.ini"

echo "== full screen in a virtual desktop"
wineserver -k >/dev/null 2>&1 || true
# Every program of the prefix in one virtual desktop (which can change its
# mode), the probe's too; Wine's GDI renderer.
wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
wineserver -w || true
start "$game" || fail "no window in the virtual desktop"
origin
expect_pixels_soon "the title screen in the virtual desktop" $title_screen
probe command 40149
sleep 3
check "Alt+Enter goes full screen" test "$(info_value popup) $(info_value status)" = "1 none"
# The picture lies 40 lines down the 640 x 480 screen, which starts where
# the window's client area starts.
origin
oy=$((oy + 40))
expect_pixels_soon "the title screen in full screen" $title_screen
closed=$(probe close 30 || true)
check "closes from full screen with 0 ($closed)" test "$closed" = "exit 0"
check "the INI keeps the full screen" test "$(ini_value "$game/osprey.ini" FullScreen)" = 1

echo "== $failures failure(s)"
if [ $failures -eq 0 ]; then
  # The prefix and the sound are some 700 MB; a failed run keeps them for a look.
  cleanup
  rm -rf "$work/prefix" "$work/sound.wav"
fi
[ $failures -eq 0 ]
