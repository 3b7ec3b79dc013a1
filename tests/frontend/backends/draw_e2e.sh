#!/bin/bash
# The draw backends under Wine and Xvfb, each checked on a screenshot of the
# known frame draw_probe shows (red and green halves, a white square, two
# blue lines at the bottom):
#   a 24-bit desktop: DirectDraw refuses the window, GDI stands in;
#   an 8-bit desktop: DirectDraw in the window;
#   full screen at 640 x 480 x 8 (in a Wine virtual desktop, which can change
#   its mode, with Wine's GDI renderer): the picture centred, the black band
#   above it and the lamp strip below, the cursor confined and released.
#   draw_e2e.sh --bin DIR --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in wine Xvfb import python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cp "$bin/draw_probe.exe" "$work/"

xpid=
# start_x DEPTH -> DISPLAY. Xvfb picks a free display and names it when ready.
start_x() {
  local file="$work/display.$1"
  Xvfb -displayfd 3 -screen 0 1024x768x$1 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && [ -z "$(tail -c1 "$file")" ] && break
    sleep 0.1
  done
  kill -0 $xpid 2>/dev/null && [ -s "$file" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -1 "$file")
}
stop_x() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xpid" ] && kill $xpid 2>/dev/null || true
  xpid=
}
trap stop_x EXIT

py=$(python3 -c 'import sys; print(sys.executable)')
look() { "$py" "$here/look.py" "$@"; }
ox=0 oy=0
expect_pixel() {  # expect_pixel X Y RRGGBB WHAT (X, Y from the picture's origin)
  local got
  got=$(look pixel "$work/screen.ppm" $((ox + $1)) $((oy + $2)))
  [ "$got" = "$3" ] && pass "$4 ($got at $1,$2)" || fail "$4: $got at $1,$2, wanted $3"
}
expect_count() {  # expect_count X Y W H RRGGBB MIN WHAT
  local n
  n=$(look count "$work/screen.ppm" $((ox + $1)) $((oy + $2)) "$3" "$4" "$5")
  [ "$n" -ge "$6" ] && pass "$7 ($n pixels of $5)" || fail "$7: $n pixels of $5, wanted at least $6"
}
picture() {  # picture WHAT: the known frame at (ox, oy)
  expect_pixel 100 200 FF0000 "$1: red half"
  expect_pixel 400 200 00FF00 "$1: green half"
  expect_pixel 60 50 FFFFFF "$1: white square"
  expect_pixel 639 0 00FF00 "$1: top right corner"
  expect_pixel 400 399 0000FF "$1: last line"
  expect_pixel 400 397 00FF00 "$1: the line above the blue ones"
}

# run_probe MODE [wine arguments before the probe]: starts it for 12 s, waits
# for its first line and takes a screenshot once the frame is on screen.
run_probe() {
  local mode="$1"; shift
  rm -f "$work/out.txt"
  (cd "$work" && wine "$@" draw_probe.exe "$mode" 12 >"$work/out.txt" 2>/dev/null &)
  for _ in $(seq 300); do grep -q '^mode' "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
  read -r _ mode_in_use _ result _ ox oy _ clip < <(grep '^mode' "$work/out.txt" | tr -d '\r' || echo "mode - result - origin 0 0 clip -")
  sleep 2
  import -window root -depth 8 "ppm:$work/screen.ppm"
}
wait_probe() {
  for _ in $(seq 200); do grep -q '^clip after' "$work/out.txt" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

echo "== 24-bit desktop"
start_x 24
wineboot -i >/dev/null 2>&1 || true
wineserver -p30 >/dev/null 2>&1 || true
run_probe window
[ "$mode_in_use $result" = "1 0" ] && pass "DirectDraw refuses a 24-bit desktop: GDI, ChangeMode false" \
  || fail "24-bit window: mode $mode_in_use result $result, wanted GDI (1) and false"
picture "GDI"
wait_probe || fail "the probe did not end"
stop_x

echo "== 8-bit desktop"
start_x 8
wineserver -p30 >/dev/null 2>&1 || true
run_probe window
[ "$mode_in_use $result" = "2 1" ] && pass "an 8-bit desktop draws through DirectDraw in the window" \
  || fail "8-bit window: mode $mode_in_use result $result, wanted 2 and true"
picture "DirectDraw window"
wait_probe || fail "the probe did not end"
stop_x

echo "== full screen"
start_x 24
wineserver -p30 >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1
run_probe full explorer /desktop=probe,1024x768
[ "$mode_in_use $result" = "3 1" ] && pass "full screen at 640 x 480 x 8" \
  || fail "full screen: mode $mode_in_use result $result, wanted 3 and true"
[ "$clip" = 2 ] && pass "full screen confines the cursor" || fail "cursor clip flags $clip, wanted 2"
# The picture lies 40 lines down.
ox=0 oy=40
picture "full screen"
oy=0
expect_count 0 0 640 40 000000 25600 "the band above the picture is black"
expect_count 360 450 30 12 FF0000 200 "FDD1 lit"
expect_count 435 450 30 12 800000 200 "FDD2 dark"
expect_count 510 450 16 12 008000 100 "CAPS dark"
expect_count 392 448 40 20 FFFBF0 20 "the FDD1 label"
if wait_probe; then
  grep -q '^clip after 0' "$work/out.txt" && pass "leaving full screen releases the cursor" \
    || fail "$(grep '^clip after' "$work/out.txt")"
else
  fail "the full-screen probe did not end"
fi
stop_x

echo "== $failures failure(s)"
[ $failures -eq 0 ]
