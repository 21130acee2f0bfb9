#!/usr/bin/env bash
# Builds norl and its tests with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan, warnings as errors, and runs the whole test suite. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

# Installs clang and its sanitizer runtimes, cmake, make and GoogleTest when this machine
# lacks them.
probe_sanitizers() {
  local dir ok=1
  dir=$(mktemp -d)
  printf 'int main() { return 0; }\n' >"$dir/probe.cpp"
  clang++ -fsanitize=address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 || ok=0
  rm -rf "$dir"
  [ "$ok" = 1 ]
}
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if ! command -v clang++ >/dev/null || ! probe_sanitizers; then need+=(clang libclang-rt-14-dev); fi
install_packages "${need[@]}"

# The flags reach every target, the norl binary the end-to-end tests run included. The suite
# itself runs the tests that read listings a second time in small blocks, so that their
# listings cross the reader's block ends under the sanitizers' eyes too.
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORL_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-asan -j2

# A finding ends the process that made it with a failure, so the test that ran it fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir build-asan --output-on-failure --no-tests=error -j2
