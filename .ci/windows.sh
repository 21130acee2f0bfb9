#!/usr/bin/env bash
# CI: cross-builds norl and its tests for Windows with MinGW-w64 and runs the test suite
# under Wine. The Wine prefix lives in a temporary directory and its server is kept alive for
# the whole build and test run: starting Wine afresh for each test costs seconds, and a
# server that goes away in the middle can leave ctest waiting.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
install_packages "${need[@]}"

WINEPREFIX=$(mktemp -d)
export WINEPREFIX
export WINEDEBUG=-all
# A crash must fail its test: without the debugger, Wine ends the process with the fault's
# code instead of sometimes reporting success.
export WINEDLLOVERRIDES=winedbg.exe=d
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DNORL_WERROR=ON
cmake --build build-win -j2
ctest --test-dir build-win --output-on-failure -j2 --timeout 120
