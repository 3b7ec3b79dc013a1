#!/bin/bash
# Builds what a console title needs and starts it under Wine on your display:
#   tools/run.sh            starts kestrel
#   tools/run.sh merlin     starts merlin
# The first run installs missing packages (tools/setup.sh) and creates a Wine
# prefix with Japanese text support; later runs only rebuild what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
title="${1:-kestrel}"
case "$title" in
  kestrel|merlin) ;;
  *) echo "run: unknown title '$title' (kestrel or merlin)"; exit 2 ;;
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
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target rcenc
if [ ! -f "$windows/build.ninja" ]; then
  say "first build: configuring the Windows build in $windows"
fi
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DHOST_TOOLS_DIR="$native/bin" >/dev/null
cmake --build "$windows" -j "$jobs" --target "$title"

export WINEPREFIX="$root/build/wineprefix-run"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The programs' texts are in code page 932: Wine needs a Japanese locale.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "creating a Wine prefix in $WINEPREFIX (first run only; this takes about half a minute)"
  wineboot -i >/dev/null 2>&1 || true
  say "substituting the installed IPA Japanese fonts for the Japanese fonts the program asks for"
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

# The program keeps save.dat, its state slots and its INI file beside itself.
place="$root/build/run/$title"
mkdir -p "$place"
cp "$windows/bin/$title.exe" "$place/"
say "starting $title (its saves are kept in $place)"
cd "$place"
exec wine "$title.exe"
