#!/usr/bin/env bash
# CI: cross-builds norl and its tests for Windows with MinGW-w64 and runs the test suite
# under Wine, then builds the ZIP a user downloads and checks what it holds. The Wine prefix
# lives in a temporary directory and its server is kept alive for the whole run: starting
# Wine afresh for each test costs seconds, and a server that goes away in the middle can
# leave ctest waiting. Both build directories are CI's own: a user's build-win may have been
# configured with other options (the tests off, for one).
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

cmake -S . -B build-ci-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DNORL_WERROR=ON
cmake --build build-ci-win -j2
# Under Wine on a loaded machine a test process now and then fails to start (it fails at
# once, with no output, and passes when run again): a test fails CI only when it fails twice.
ctest --test-dir build-ci-win --output-on-failure --no-tests=error -j2 --timeout 120 \
  --repeat until-pass:2

# The archive, built as it ships: norl.exe stripped, the usage as LISEZMOI.txt.
zip_build=build-ci-zip
cmake -S . -B "$zip_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DNORL_TESTS=OFF \
  -DNORL_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$zip_build" -j2
rm -f "$zip_build"/norl-*.zip
(cd "$zip_build" && cpack -G ZIP)
zip=$(ls "$PWD/$zip_build"/norl-*-win64.zip)
fail() {
  echo "windows.sh: $zip: $*" >&2
  exit 1
}
unpacked=$WINEPREFIX/zip
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
dir=$unpacked/$(basename "$zip" .zip)
[ "$(cd "$dir" && ls -A | tr '\n' ' ')" = "LISEZMOI.txt norl.exe " ] ||
  fail "holds $(cd "$unpacked" && find . -mindepth 1 | tr '\n' ' ')"
if x86_64-w64-mingw32-objdump -h "$dir/norl.exe" | grep -q ' \.debug'; then
  fail "norl.exe is not stripped"
fi
# Notepad shows the accents of UTF-8 with a byte order mark; every line ends in CR LF.
{ printf '\357\273\277'; sed 's/$/\r/' src/app/usage.txt; } | cmp - "$dir/LISEZMOI.txt" ||
  fail "LISEZMOI.txt is not src/app/usage.txt in UTF-8 with a BOM and CR LF"
# norl.exe /? prints the usage, in code page 437 when redirected, and touches nothing.
run=$WINEPREFIX/run
mkdir "$run"
(cd "$run" && wine "$dir/norl.exe" '/?' >"$WINEPREFIX/usage.txt" 2>"$WINEPREFIX/usage.err") ||
  fail "norl.exe /? failed"
iconv -f UTF-8 -t CP437 src/app/usage.txt | cmp - "$WINEPREFIX/usage.txt" ||
  fail "norl.exe /? does not print the usage"
[ ! -s "$WINEPREFIX/usage.err" ] || fail "norl.exe /? wrote on standard error"
[ -z "$(ls -A "$run")" ] || fail "norl.exe /? left files: $(ls -A "$run")"
echo "windows.sh: the ZIP holds norl.exe, stripped, and LISEZMOI.txt; norl.exe /? prints the usage"
