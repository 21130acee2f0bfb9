#!/usr/bin/env bash
# Fuzzes the whole run for a bounded time, then the reader of a collection's journal as long:
# builds the libFuzzer targets with clang in build-fuzz and runs each on a fresh copy of its
# seed corpus (and the run on the kept regression inputs).
# Fails when libFuzzer reports a crash, a leak, a timeout or running out of memory.
#
#   .ci/fuzz.sh [seconds] [libFuzzer options...]    seconds defaults to 60
#
# For example, four workers for half an hour: .ci/fuzz.sh 1800 -jobs=4 -workers=4
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
root=$PWD
seconds=${1:-60}
shift || true

# Installs clang and its sanitizer and fuzzer runtimes, cmake and make when this machine
# cannot build a fuzzer yet.
probe_fuzzer() {
  local dir ok=1
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$dir/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" \
    >/dev/null 2>&1 || ok=0
  rm -rf "$dir"
  [ "$ok" = 1 ]
}
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
if ! command -v clang++ >/dev/null || ! probe_fuzzer; then need+=(clang libclang-rt-14-dev); fi
install_packages "${need[@]}"

# Every norl library gets coverage and the sanitizers from CMAKE_CXX_FLAGS; the target adds
# libFuzzer's main. UBSan findings stop the run, so libFuzzer sees them as crashes. Each
# input's first byte says how the target reads its listings: mapped as norl does, with
# either search for line ends, or in blocks, small ones making small inputs cross block
# ends (tests/fuzz/fuzz_tape.h). The seed corpus holds listings whose size falls on and
# next to a page edge, where a mapping ends, and runs of zero bytes.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORL_FUZZ=ON -DNORL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-fuzz --target fuzz_norl fuzz_journal -j2

# libFuzzer adds what it finds to the corpus it is given: a copy, so the checkout stays as
# it is. The artifacts (crash-*, leak-*, timeout-*, oom-*) land in the same run folder.
run=$root/build-fuzz/fuzz-run
rm -rf "$run"
mkdir -p "$run/corpus"
cp tests/fuzz/corpus/* "$run/corpus/"
if compgen -G "tests/fuzz/regressions/*" >/dev/null; then
  cp tests/fuzz/regressions/* "$run/corpus/"
fi

status=0
(cd "$run" && "$root/build-fuzz/tests/fuzz/fuzz_norl" -max_total_time="$seconds" \
  -rss_limit_mb=2048 -timeout=30 -max_len=65536 -dict="$root/tests/fuzz/norl.dict" \
  -artifact_prefix="$run/" -print_final_stats=1 "$@" corpus) || status=$?

# The reader of a collection's journal, as long, on its own corpus.
mkdir -p "$run/journal"
cp tests/fuzz/journal_corpus/* "$run/journal/"
(cd "$run" && "$root/build-fuzz/tests/fuzz/fuzz_journal" -max_total_time="$seconds" \
  -rss_limit_mb=2048 -timeout=30 -max_len=65536 -artifact_prefix="$run/journal-" \
  -print_final_stats=1 "$@" journal) || status=$?

artifacts=$(find "$run" -maxdepth 1 -type f \
  \( -name '*crash-*' -o -name '*leak-*' -o -name '*timeout-*' -o -name '*oom-*' \) | sort)
if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
  echo "fuzz: libFuzzer found a fault (exit status $status)" >&2
  [ -n "$artifacts" ] && echo "$artifacts" >&2
  exit 1
fi
echo "fuzz: no finding in ${seconds} s each for the run and the journal (libFuzzer's final stats above)"
