#!/bin/bash
# End-to-end test of osprey under Wine and Xvfb: the program is started as a
# player starts it, with the title it carries, and checked from outside
# (screenshots, files on disk) and from inside the Wine session (osprey_probe).
#   osprey_e2e.sh --bin DIR --conf FILE --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --conf) conf="$2"; shift 2 ;;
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

# What the title's configuration says, in UTF-8.
conf_value() { tr -d '\r' < "$conf" | iconv -f CP932 -t UTF-8 | sed -n "s/^$1[ \t]\+//p" | head -1; }
title=$(conf_value Title)
save_id=$(conf_value SaveID)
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
# for the faces the program names.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"ＭＳ ゴシック"="IPAGothic"\r\n"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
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
count() { look count "$work/screen.ppm" $((ox + $1)) $((oy + $2)) "$3" "$4" "$5"; }
# expect_count_soon X Y W H RRGGBB MIN MAX WHAT: pixels of that colour in a
# rectangle of the client area, allowing the picture 10 s to get there.
expect_count_soon() {
  local n=0
  for _ in $(seq 40); do
    shot
    n=$(count "$1" "$2" "$3" "$4" "$5")
    [ "$n" -ge "$6" ] && [ "$n" -le "$7" ] && { pass "$8 ($n pixels of $5)"; return; }
    sleep 0.25
  done
  fail "$8: $n pixels of $5 in ${3}x$4 at $1,$2, wanted $6 to $7"
}
info_value() { probe info | sed -n "s/^$1 //p"; }
origin() { read -r ox oy < <(info_value origin); }
ini_value() { tr -d '\r' < "$1" | sed -n "s/^$2=//p"; }

# The stand-in disk writes a line of text at row 5, column 10, and a sector
# of its own ("SAVE" and a count) on its first run; the demo disk shows its
# own picture.
# (The logo that comes first fades in from white: the whole line white is not it.)
picture_text="80 80 160 16 FFFFFF 200 1000"

# start DIR [wine arguments]: starts the program in DIR and waits for its window.
start() {
  local dir="$1"; shift
  (cd "$dir" && wine "$@" osprey.exe >/dev/null 2>&1 &)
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

echo "== first start"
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
origin
expect_count_soon $picture_text "the title's picture"

probe command 40226
sleep 0.5
check "Pause adds [PAUSE]" test "$(info_value caption)" = "$title [PAUSE]"
probe command 40226
sleep 0.5
check "a second Pause takes it away" test "$(info_value caption)" = "$title"

# The snapshot next to the program, and back.
probe command 40228
for _ in $(seq 50); do [ -s "$game/osprey.SV0" ] && break; sleep 0.1; done
check "F12 writes osprey.SV0 with its header" \
  test "$(head -c 18 "$game/osprey.SV0" 2>/dev/null | xxd -p)" = "$(printf 'KyxLE Snapshot  \001\001' | xxd -p)"
probe command 40003
sleep 0.3
probe command 40227
sleep 1
expect_count_soon $picture_text "F11 loads the snapshot and the machine runs on"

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
expect_count_soon $picture_text "damaged snapshots leave the picture"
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
sav="$game/$save_id.sav"
check "the difference file keeps what the game saved" grep -q SAVE "$sav"
check "the sound device was fed" test -s "$work/sound.wav"

echo "== second start: a damaged INI, no sound device"
rm -f "$HOME/.asoundrc"
cp "$sav" "$work/good.sav"
{
  printf '[%s]\r\n' "$title" | iconv -f UTF-8 -t CP932
  printf 'RefreshTiming=-7\r\nSoundBuffer=-5\r\nLPFOrder=junk\r\nLPFCutoff=\r\n\377\376garbage\r\nFlags\r\n'
} > "$ini"
start "$game" || fail "no window with a damaged INI"
origin
expect_count_soon $picture_text "the picture with a damaged INI and no sound"
closed=$(probe close 30 || true)
check "closes with 0 ($closed)" test "$closed" = "exit 0"
check "the INI's values are clamped" test "$(ini_value "$ini" RefreshTiming) $(ini_value "$ini" SoundBuffer)" = "0 50"
check "the game's save is kept" grep -q SAVE "$sav"

echo "== a damaged difference file"
head -c 300 /dev/urandom > "$sav"
cp "$sav" "$work/damaged.sav"
start "$game" || fail "no window with a damaged difference file"
origin
expect_count_soon $picture_text "the picture with a damaged difference file"
probe close 30 >/dev/null || fail "did not close"
check "the damaged difference file is not overwritten" cmp -s "$sav" "$work/damaged.sav"
cp "$work/good.sav" "$sav"

echo "== without BOOT"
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
expect_count_soon $picture_text "the picture in the virtual desktop"
probe command 40149
sleep 3
check "Alt+Enter goes full screen" test "$(info_value popup) $(info_value status)" = "1 none"
# The picture lies 40 lines down the 640 x 480 screen, which starts where
# the window's client area starts.
origin
oy=$((oy + 40))
expect_count_soon $picture_text "the picture in full screen"
closed=$(probe close 30 || true)
check "closes from full screen with 0 ($closed)" test "$closed" = "exit 0"
check "the INI keeps the full screen" test "$(ini_value "$ini" FullScreen)" = 1

echo "== $failures failure(s)"
[ $failures -eq 0 ]
