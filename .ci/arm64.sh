#!/usr/bin/env bash
# CI: cross-builds norl and its tests for Linux on AArch64, whose reader finds line ends with
# NEON, and runs them under qemu: the test suite's in-process tests (the reader's own in
# every way of reading among them), then the AArch64 norl end to end against this
# machine's, on the sample tape and generated tapes of every profile: the same reports and
# messages, byte for byte. The tests that start the norl binary themselves are left to the
# native builds: qemu cannot start an AArch64 program from inside one.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
install_packages "${need[@]}"

cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DNORL_WERROR=ON
cmake --build build-arm64 -j2
cmake -S . -B build-native -DNORL_TESTS=OFF
cmake --build build-native -j2 --target norl norl_gen

qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
binaire='Reports.*:Listing.*:Csv.*:ControlSheet.*:OpenReport.*:Faults.*:Inputs.*:Driver.*:Property.*'
binaire+=':Html.*:Fuzz.KeptInputsRunClean:MemoryTest.*:Terminal.*:Console.EndOfInputAnswersNo'
binaire+=':Collection.*:Journal.*:Links.*:Summary.*:Gen.CrLfTwinReadsToTheSameTruth:FileSizeLimit.*'
"${qemu[@]}" build-arm64/tests/norl_tests --gtest_filter="-$binaire"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/TAPE01"
cp examples/TAPE01.* "$work/TAPE01/"
for options in "clean 1" "realistic 2" "realistic 3 --reselect" "damaged 4 --reselect --breaks"; do
  set -- $options
  mkdir -p "$work/$1-$2"
  build-native/tools/gen/norl_gen --profile "$1" --seed "$2" "${@:3}" --out "$work/$1-$2" \
    --base TAPE01 >/dev/null
done
status=0
for tape in "$work"/*/; do
  for qui in native arm64; do
    mkdir -p "$tape/$qui"
    cp "$tape"TAPE01.[0-9]* "$tape/$qui/"
    if [ $qui = native ]; then run=("$PWD/build-native/norl"); else run=("${qemu[@]}" "$PWD/build-arm64/norl"); fi
    (cd "$tape/$qui" && "${run[@]}" TAPE01 </dev/null >stdout.txt 2>stderr.txt; echo $? >code.txt)
    rm -f "$tape/$qui"/TAPE01.[0-9]*
  done
  if ! diff -r "$tape/native" "$tape/arm64" >/dev/null; then
    echo "arm64.sh: $(basename "$tape"): the AArch64 norl differs from this machine's" >&2
    diff -r "$tape/native" "$tape/arm64" | head -20 >&2
    status=1
  fi
done
[ $status = 0 ] && echo "arm64.sh: the AArch64 norl gives the same reports and messages on every tape"
exit $status
