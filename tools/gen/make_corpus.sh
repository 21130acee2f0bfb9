#!/usr/bin/env bash
# Remakes the generated seed inputs of the fuzz corpus, tests/fuzz/corpus/gen_<profile>_<seed>,
# from small tapes of norl_gen. Each input is one tape as the fuzz target reads it: a console
# byte ('0' code page 437, '1' UTF-8), then the listings BASE.1, BASE.2, ... with the
# separator line "@@norl-session@@" between two of them; the last runs to the end.
#
#   tools/gen/make_corpus.sh [build dir]      the build dir defaults to build
#
# The tapes stay small (a few seats of a few pages) so that libFuzzer mutates them quickly;
# the script fails when one grows past 30 KB.
set -euo pipefail
cd "$(dirname "$0")/../.."
gen=${1:-build}/tools/gen/norl_gen
out=tests/fuzz/corpus
max_bytes=30720
[ -x "$gen" ] || { echo "make_corpus: no $gen; build norl_gen first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_input CONSOLE PROFILE SEED [norl_gen options...]
make_input() {
  local console=$1 profile=$2 seed=$3
  shift 3
  local name=$out/gen_${profile}_${seed} n=1
  rm -rf "$work/tape" && mkdir "$work/tape"
  "$gen" --profile "$profile" --seed "$seed" --out "$work/tape" --base T "$@" >/dev/null
  {
    printf '%s' "$console"
    while [ -f "$work/tape/T.$n" ]; do
      if [ "$n" -gt 1 ]; then printf '@@norl-session@@\n'; fi
      cat "$work/tape/T.$n"
      n=$((n + 1))
    done
  } >"$name"
  local size
  size=$(wc -c <"$name")
  if [ "$size" -gt "$max_bytes" ]; then
    echo "make_corpus: $name is $size bytes, more than $max_bytes" >&2
    exit 1
  fi
  echo "$name: $((n - 1)) listing(s), $size bytes"
}

make_input 0 clean 1 --sessions 2 --seats 2 --pages 12
make_input 1 realistic 2 --sessions 3 --seats 2 --pages 15
make_input 0 realistic 3 --sessions 2 --seats 2 --pages 12 --reselect --breaks
make_input 1 damaged 4 --sessions 3 --seats 2 --pages 10
make_input 0 damaged 5 --sessions 2 --seats 2 --pages 10 --reselect --breaks
