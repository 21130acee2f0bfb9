#!/usr/bin/env bash
# Remakes the generated seed inputs of the fuzz corpus from small tapes of norl_gen:
#   gen_<profile>_<seed>   whole tapes of each profile
#   page_<size>_<ends>     one listing of exactly 4095, 4096, 4097 or 8192 bytes, lines of a
#                          clean tape cut at a line end and filled up with blank lines, ending
#                          in LF or in CR LF: the sizes where a mapping ends at or near a page
#                          edge
#   nul_*                  runs of zero bytes: a listing of nothing else, the zero-filled tail
#                          a crash of the writing machine leaves, a run inside a line
# Each input is one tape as the fuzz target reads it (tests/fuzz/fuzz_tape.h): a first byte
# for the console and the way of reading ('0' code page 437 and '1' UTF-8, both mapped with
# the vector search; '2' mapped with the portable search; '4' and '6' small blocks), then the
# listings BASE.1, BASE.2, ... with the separator line "@@norl-session@@" between two of
# them; the last runs to the end.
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

# Writes input $1 with first byte $2 and the bytes of file $3 as its one listing.
put_input() {
  { printf '%s' "$2"; cat "$3"; } >"$out/$1"
  echo "$out/$1: $(wc -c <"$3") bytes of listing"
}

make_input 0 clean 1 --sessions 2 --seats 2 --pages 12
make_input 1 realistic 2 --sessions 3 --seats 2 --pages 15
make_input 0 realistic 3 --sessions 2 --seats 2 --pages 12 --reselect --breaks
make_input 5 damaged 4 --sessions 3 --seats 2 --pages 10
make_input 6 damaged 5 --sessions 2 --seats 2 --pages 10 --reselect --breaks

# Listings of page-edge sizes. The first lines of the clean listing that fit, then blank
# lines (and one holding a space, where CR LF ends leave an odd byte) up to the size.
for ends in lf crlf; do
  rm -rf "$work/page" && mkdir "$work/page"
  "$gen" --profile clean --seed 11 --seats 2 --pages 30 --line-ends "$ends" --out "$work/page" \
    --base T >/dev/null
  if [ "$ends" = lf ]; then eol='\n' step=1 first=0; else eol='\r\n' step=2 first=2; fi
  for size in 4095 4096 4097 8192; do
    f=$work/page_$size
    head -n "$(head -c $((size - 80)) "$work/page/T.1" | wc -l)" "$work/page/T.1" >"$f"
    left=$((size - $(wc -c <"$f")))
    if [ "$ends" = crlf ] && [ $((left % 2)) = 1 ]; then
      printf " $eol" >>"$f"
      left=$((left - 3))
    fi
    while [ "$left" -gt 0 ]; do
      printf "$eol" >>"$f"
      left=$((left - step))
    done
    [ "$(wc -c <"$f")" = "$size" ] || { echo "make_corpus: $f is not $size bytes" >&2; exit 1; }
    put_input "page_${size}_$ends" "$first" "$f"
  done
done

# Runs of zero bytes.
head -c 8192 /dev/zero >"$work/zeros"
put_input nul_8192 0 "$work/zeros"
rm -rf "$work/nul" && mkdir "$work/nul"
"$gen" --profile clean --seed 12 --seats 1 --pages 20 --line-ends crlf --out "$work/nul" \
  --base T >/dev/null
head -c 6000 "$work/nul/T.1" >"$work/tail"
head -c $((12288 - 6000)) /dev/zero >>"$work/tail"
put_input nul_tail 0 "$work/tail"
put_input nul_tail_blocks 4 "$work/tail"
{ head -n 40 "$work/nul/T.1"; printf '  04/01/88  07:26   Fichier   '
  head -c 700 /dev/zero; printf '0013.00   OK\r\n'; } >"$work/inline"
put_input nul_in_line 6 "$work/inline"
