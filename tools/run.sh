#!/bin/bash
# Builds what is needed and starts the collection under Wine on your display:
#   tools/run.sh            the launcher (harrier), with the collection
#                           registered as installed: a click on a title plays it
#   tools/run.sh kestrel    one program: kestrel, merlin, osprey or harrier
# The first run installs missing packages (tools/setup.sh) and creates a Wine
# prefix with Japanese text support; later runs only rebuild what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-collection}"
case "$what" in
  collection|kestrel|merlin|osprey|harrier) ;;
  *) echo "run: unknown program '$what' (kestrel, merlin, osprey or harrier; nothing for the collection)"; exit 2 ;;
esac
say() { echo "run: $*"; }

if [ -z "${DISPLAY:-}" ]; then
  say "no X display (DISPLAY is not set): start this from a desktop session"
  exit 1
fi

say "checking the Debian packages the build and Wine need (tools/setup.sh; installs what is missing)"
"$root/tools/setup.sh"

jobs="${JOBS:-$(nproc)}"
native="$root/build/run-native"
windows="$root/build/run-windows"
if [ ! -f "$native/build.ninja" ]; then
  say "first build: configuring the native build tools in $native"
fi
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF --log-level=NOTICE
cmake --build "$native" -j "$jobs" --target rcenc cartsum rcpack pdsmake
if [ ! -f "$windows/build.ninja" ]; then
  say "first build: configuring the Windows build in $windows"
fi
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DHOST_TOOLS_DIR="$native/bin" --log-level=NOTICE
case "$what" in
  collection) cmake --build "$windows" -j "$jobs" --target harrier collection ;;
  *) cmake --build "$windows" -j "$jobs" --target "$what" ;;
esac

export WINEPREFIX="$root/build/wineprefix-run"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The programs' texts are in code page 932: Wine needs a Japanese locale.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "creating a Wine prefix in $WINEPREFIX (first run only; this takes about half a minute)"
  wineboot -i >/dev/null 2>&1 || true
  say "substituting the installed IPA Japanese fonts for the Japanese fonts the programs ask for"
  reg="$WINEPREFIX/fonts.reg"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"MS PGothic"="IPAPGothic"\r\n'
    printf '"ＭＳ ゴシック"="IPAGothic"\r\n"MS Gothic"="IPAGothic"\r\n'
    printf '"MS UI Gothic"="IPAPGothic"\r\n'
  } | iconv -f UTF-8 -t UTF-16 > "$reg"
  wine regedit /S "$reg" >/dev/null 2>&1 || say "could not register the font substitutes; texts may show as boxes"
  wineserver -w || true
fi

# Each program keeps its INI file and saves beside itself: in build/run, not
# in the build's own output.
place="$root/build/run"
if [ "$what" = collection ]; then
  collection="$place/collection"
  mkdir -p "$collection"
  # The programs are brought up to date; the saves beside them stay.
  (cd "$windows/collection" && find . -type f | while read -r f; do
    mkdir -p "$collection/$(dirname "$f")"
    cp -u "$f" "$collection/$f"
  done)
  cp "$windows/bin/harrier.exe" "$place/"
  # As the collection's installer leaves it: the install folder in the
  # registry's 32-bit view, where the launcher looks.
  folder="$(winepath -w "$collection")\\"
  wine reg add 'HKLM\SOFTWARE\TORVANE\ProjectORB\ARVEL' /v apppath /d "$folder" /f /reg:32 >/dev/null 2>&1 \
    || { say "could not register the collection in the Wine prefix"; exit 1; }
  say "starting the launcher with the collection installed in $collection"
  cd "$place"
  exec wine harrier.exe
fi

mkdir -p "$place/$what"
cp "$windows/bin/$what.exe" "$place/$what/"
say "starting $what (its settings and saves are kept in $place/$what)"
cd "$place/$what"
exec wine "$what.exe"
