#!/bin/bash
# Runs a Windows program under Wine for CTest, in the build tree's own prefix.
export WINEPREFIX="${WINEPREFIX:-${WINE_TEST_PREFIX:-$PWD/wineprefix}}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
