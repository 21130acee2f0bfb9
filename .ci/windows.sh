#!/usr/bin/env bash
# CI: cross-builds norl and its tests for Windows with MinGW-w64 and runs the test suite
# under Wine, then builds the ZIP a user downloads, checks what it holds and runs the commands
# its LISEZMOI.txt teaches in Wine's cmd, in the folder as unpacked. The Wine prefix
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

# The archive, built as it ships: norl.exe stripped, LISEZMOI.txt, the sample tape and the
# licence in one folder.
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
[ "$(cd "$dir" && LC_ALL=C ls -A | tr '\n' ' ')" = \
  "LICENSE.txt LISEZMOI.txt TAPE01.1 TAPE01.2 norl.exe " ] ||
  fail "holds $(cd "$unpacked" && find . -mindepth 1 | tr '\n' ' ')"
if x86_64-w64-mingw32-objdump -h "$dir/norl.exe" | grep -q ' \.debug'; then
  fail "norl.exe is not stripped"
fi
for f in TAPE01.1 TAPE01.2; do
  cmp "examples/$f" "$dir/$f" || fail "$f is not the sample's"
done
sed 's/$/\r/' LICENSE | cmp - "$dir/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
# norl.exe /? prints the usage, in code page 437 when redirected, and touches nothing. It
# gives cmd.exe's forms where a POSIX shell's would not work there.
run=$WINEPREFIX/run
mkdir "$run"
(cd "$run" && wine "$dir/norl.exe" '/?' >"$WINEPREFIX/usage.txt" 2>"$WINEPREFIX/usage.err") ||
  fail "norl.exe /? failed"
[ ! -s "$WINEPREFIX/usage.err" ] || fail "norl.exe /? wrote on standard error"
[ -z "$(ls -A "$run")" ] || fail "norl.exe /? left files: $(ls -A "$run")"
for form in '  echo o| norl BASE ' '  echo ooo| norl BASE ' '  norl BASE < NUL '; do
  grep -qF -- "$form" "$WINEPREFIX/usage.txt" || fail "norl.exe /? does not show <$form>"
done
! grep -qE 'printf|/dev/null' "$WINEPREFIX/usage.txt" || fail "norl.exe /? shows a POSIX form"
# LISEZMOI.txt is that usage and the Windows section, in UTF-8 with a BOM (Notepad shows its
# accents) and CR LF line ends.
{ printf '\357\273\277'; iconv -f CP437 -t UTF-8 "$WINEPREFIX/usage.txt" | sed 's/$/\r/'
  printf '\r\n'; sed 's/$/\r/' src/app/lisezmoi.txt; } | cmp - "$dir/LISEZMOI.txt" ||
  fail "LISEZMOI.txt is not the usage of norl.exe /? and src/app/lisezmoi.txt"

# The commands LISEZMOI.txt teaches, in Wine's cmd, in the folder as unpacked: a first run
# writes the three reports, NUL as input keeps them, echo ooo replaces them, --html adds the
# page map.
cmd_in_folder() {
  (cd "$dir" && wine cmd /c "$1" </dev/null >"$WINEPREFIX/cmd.out" 2>"$WINEPREFIX/cmd.err") ||
    fail "cmd /c \"$1\" failed"
  [ ! -s "$WINEPREFIX/cmd.err" ] || fail "cmd /c \"$1\" wrote on standard error"
}
reports_are() {
  for ext in lst ver csv; do
    cmp -s "$1.$ext" "$dir/TAPE01.$ext" || fail "after cmd /c \"$2\", TAPE01.$ext is not $3"
  done
}
count_is() {
  [ "$(grep -c -- "$1" "$WINEPREFIX/cmd.out")" = "$2" ] ||
    fail "cmd /c \"$3\" printed <$1> other than $2 times: $(cat "$WINEPREFIX/cmd.out")"
}
cmd_in_folder "norl TAPE01"
for ext in lst ver csv; do
  [ -s "$dir/TAPE01.$ext" ] || fail "cmd /c \"norl TAPE01\" wrote no TAPE01.$ext"
  cp "$dir/TAPE01.$ext" "$WINEPREFIX/new.$ext"
  printf 'ancien\r\n' >"$WINEPREFIX/old.$ext"
  cp "$WINEPREFIX/old.$ext" "$dir/TAPE01.$ext"
done
cmd_in_folder "norl TAPE01 < NUL"
count_is 'existe deja' 3 "norl TAPE01 < NUL"
count_is '^ERREUR$' 3 "norl TAPE01 < NUL"
reports_are "$WINEPREFIX/old" "norl TAPE01 < NUL" "kept"
cmd_in_folder "echo ooo| norl TAPE01"
count_is 'existe deja' 3 "echo ooo| norl TAPE01"
count_is '^OK$' 3 "echo ooo| norl TAPE01"
reports_are "$WINEPREFIX/new" "echo ooo| norl TAPE01" "replaced"
rm "$dir"/TAPE01.lst "$dir"/TAPE01.ver "$dir"/TAPE01.csv
cmd_in_folder "norl --html TAPE01"
count_is '^Creation de \[TAPE01.html\] en cours...OK$' 1 "norl --html TAPE01"
grep -q '^<title>Carte des pages – TAPE01 – ARCHIVES 1988-A (T001)</title>$' "$dir/TAPE01.html" ||
  fail "cmd /c \"norl --html TAPE01\" wrote no page map of the sample"
# The collection of LISEZMOI: the folder itself, whose one tape has seats to look at again,
# which exit code 5 says.
code=0
(cd "$dir" && wine cmd /c "norl --all --html ." </dev/null >"$WINEPREFIX/cmd.out" \
  2>"$WINEPREFIX/cmd.err") || code=$?
[ "$code" = 5 ] || fail "cmd /c \"norl --all --html .\" exited with $code, not 5"
count_is '^TAPE01 : T001, 6 si' 1 "norl --all --html ."
[ -s "$dir/norl-collection.csv" ] && [ -s "$dir/norl-collection.html" ] ||
  fail "cmd /c \"norl --all --html .\" wrote no summary"
echo "windows.sh: the ZIP holds norl.exe, stripped, LISEZMOI.txt, the sample and the licence;" \
  "norl.exe /? prints the usage; LISEZMOI's commands work in Wine's cmd, norl --all included"
