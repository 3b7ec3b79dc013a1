#!/bin/bash
# Sets up a fresh machine, builds both configurations and runs every test:
#   native (Linux, AddressSanitizer + UndefinedBehaviorSanitizer) and
#   Windows (MinGW-w64 cross build, tests run under Wine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"

"$root/tools/setup.sh"

native="$root/build/native"
windows="$root/build/windows"

echo "== native build (sanitizers on)"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_SANITIZERS=ON --log-level=NOTICE
cmake --build "$native" -j "$jobs"

echo "== windows build"
cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DHOST_TOOLS_DIR="$native/bin" --log-level=NOTICE
cmake --build "$windows" -j "$jobs"

status=0
echo "== native tests"
ctest --test-dir "$native" -j "$jobs" --output-on-failure --timeout 1500 || status=1

echo "== windows tests under wine"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$windows/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p60 >/dev/null 2>&1 || true
ctest --test-dir "$windows" -j "$jobs" --output-on-failure --timeout 1500 || status=1
wineserver -k >/dev/null 2>&1 || true

exit $status
