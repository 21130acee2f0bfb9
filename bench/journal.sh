#!/usr/bin/env bash
# Times what a collection's journal saves and costs, and prints one Markdown table (progress
# goes to standard error).
#
#   bench/journal.sh [--quick] [--runs N] [--build DIR] [--before BIN] [--dir DIR]
#                    [--delay MS] [--clean]
#
#   --quick       20 tapes of about 1 MiB and 1,000 small ones, for a smoke run
#   --runs N      timed runs of each command (default 5, 3 with --quick)
#   --build DIR   build directory (default build-bench)
#   --before BIN  a norl from before the journal, timed in the same rounds for the first runs
#   --dir DIR     where the tapes go (default $BENCH_DIR/journal, else /tmp/norl-bench/journal)
#   --delay MS    what each sync costs when syncs are slowed as a disk makes them (default 2)
#   --clean       remove the tapes when done
#
# Two collections made by tools/gen, CR LF line ends: 200 realistic tapes of about 5 MiB, and
# 10,000 small tapes of about 100 KiB in 100 nested folders. Each round, the page cache warm
# with every listing read afresh first:
#   first     norl --all -j N DIR, with no report and no journal there (-j 4 and -j 14)
#   slowed    the same with every fsync and fdatasync made --delay ms longer (strace)
#   again     norl --all DIR once more, nothing changed, more than 2 s after the run before it
#   1 %       the same after a line was added to one listing of 1 % of the tapes
# medians of wall-clock time.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bench/journal.sh [--quick] [--runs N] [--build DIR] [--before BIN] [--dir DIR] [--delay MS] [--clean]"
quick=0 runs='' build=build-bench before='' clean_up=0 delay=2
dir=${BENCH_DIR:-/tmp/norl-bench}/journal
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=${2:?$usage}; shift ;;
    --build) build=${2:?$usage}; shift ;;
    --before) before=${2:?$usage}; shift ;;
    --dir) dir=${2:?$usage}; shift ;;
    --delay) delay=${2:?$usage}; shift ;;
    --clean) clean_up=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$runs" ] || runs=$([ $quick = 1 ] && echo 3 || echo 5)
case $runs in '' | *[!0-9]* | 0) echo "bench/journal.sh: --runs takes a positive number" >&2; exit 2 ;; esac
case $dir in "$PWD"|"$PWD"/*) echo "bench/journal.sh: tapes do not go in the repository" >&2; exit 2;; esac
command -v strace >/dev/null || { echo "bench/journal.sh: strace is missing (Debian: apt-get install strace)" >&2; exit 1; }

say() { echo "bench: $*" >&2; }
say "building in $build"
cmake -S . -B "$build" -DNORL_TESTS=OFF >"$build.journal.log" 2>&1 && \
  cmake --build "$build" -j"$(nproc)" --target norl norl_gen >>"$build.journal.log" 2>&1 ||
  { cat "$build.journal.log" >&2; exit 1; }
rm -f "$build.journal.log"
norl=$PWD/$build/norl
gen=$PWD/$build/tools/gen/norl_gen

if [ $quick = 1 ]; then grands=20 taille=1M petits=1000; else grands=200 taille=5M petits=10000; fi
make_collections() {
  local stamp="$grands tapes of $taille and $petits of 100K, realistic, CR LF"
  [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ] && return
  say "making $stamp in $dir"
  rm -rf "$dir"
  mkdir -p "$dir/grands" "$dir/modeles" "$dir/petits"
  local k
  for ((k = 1; k <= grands; k++)); do
    "$gen" --profile realistic --seed "$k" --size "$taille" --line-ends crlf --out "$dir/grands" \
      --base "$(printf 'T%03d' "$k")" >/dev/null
  done
  # The small tapes: 100 made, each copied into 100 folders of 10 under 10.
  for ((k = 1; k <= 100; k++)); do
    "$gen" --profile realistic --seed "$((1000 + k))" --size 100K --line-ends crlf \
      --out "$dir/modeles" --base "$(printf 'P%03d' "$k")" >/dev/null
  done
  rm -f "$dir"/grands/*.truth "$dir"/modeles/*.truth
  local n=0 a b
  for ((a = 0; a < 10; a++)); do
    for ((b = 0; b < 10; b++)); do
      mkdir -p "$dir/petits/$a/$b"
      for ((k = 1; k <= 100 && n < petits; k++, n++)); do
        for f in "$dir"/modeles/"$(printf 'P%03d' "$k")".*; do
          cp "$f" "$dir/petits/$a/$b/$(basename "$f")"
        done
      done
    done
  done
  echo "$stamp" >"$dir/stamp"
}
make_collections

refresh() {
  find "$1" -name '*.[0-9]' -print0 | xargs -0 -n 256 sh -c \
    'for f; do dd if="$f" iflag=nocache count=0 status=none; cat "$f" >/dev/null; done' sh
}
clear_runs() { find "$1" \( -name '*.lst' -o -name '*.ver' -o -name '*.csv' -o -name 'norl-collection.*' \) -delete; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b > 0) printf "%.3f", a / b; else printf "n/a"}'; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Runs command $3 in folder $2 and adds "NAME seconds" to $out.
run() {
  local t0 t1 st=0
  t0=$(date +%s%N)
  (cd "$2" && sh -c "$3" </dev/null >/dev/null 2>&1) || st=$?
  t1=$(date +%s%N)
  [ "$st" = 0 ] || [ "$st" = 5 ] || { echo "bench/journal.sh: $1 failed (exit status $st)" >&2; exit 1; }
  echo "$1 $(awk -v n=$((t1 - t0)) 'BEGIN {printf "%.3f", n / 1e9}')" >>"$out"
}
lent="strace -f -qq --seccomp-bpf -o /dev/null -e trace=fsync,fdatasync \
-e inject=fsync,fdatasync:delay_exit=$((delay * 1000))"

for ((i = 1; i <= runs; i++)); do
  say "round $i of $runs"
  for j in 4 14; do
    for qui in after ${before:+before}; do
      bin=$norl
      [ $qui = before ] && bin=$before
      clear_runs "$dir/grands"; refresh "$dir/grands"
      run "first-$qui-$j" "$dir/grands" "'$bin' --all -j $j ."
      clear_runs "$dir/grands"; refresh "$dir/grands"
      run "slowed-$qui-$j" "$dir/grands" "$lent '$bin' --all -j $j ."
    done
  done
  # The journal of the last first run is in place: nothing changes, then 1 % does.
  clear_runs "$dir/grands"; refresh "$dir/grands"
  run "first-4" "$dir/grands" "'$norl' --all -j 4 ."
  sleep 2.1; refresh "$dir/grands"
  run "again-4" "$dir/grands" "'$norl' --all -j 4 ."
  for f in $(cd "$dir/grands" && ls T*.1 | head -n $((grands / 100))); do
    printf 'ajout\r\n' >>"$dir/grands/$f"
  done
  sleep 2.1; refresh "$dir/grands"
  run "changed-4" "$dir/grands" "'$norl' --all -j 4 ."
  clear_runs "$dir/petits"; refresh "$dir/petits"
  run "first-small" "$dir/petits" "'$norl' --all ."
  sleep 2.1; refresh "$dir/petits"
  run "again-small" "$dir/petits" "'$norl' --all ."
done
wall() { awk -v k="$1" '$1 == k {print $2}' "$out" | median; }

cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
echo "Machine: $(nproc) processors, $cpu; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo "Collections: $grands tapes of $taille and $petits of 100 KiB in nested folders, realistic, CR LF; each command run $runs times; medians of wall-clock seconds; page cache warm; slowed syncs cost $delay ms more each."
echo
echo "| run | wall s | against | ratio | target |"
echo "|---|---:|---|---:|---|"
for j in 4 14; do
  for kind in first slowed; do
    a=$(wall "$kind-after-$j")
    if [ -n "$before" ]; then
      b=$(wall "$kind-before-$j")
      echo "| $kind run, -j $j | $a | the same before the journal, $b s | $(ratio "$a" "$b") | at most 1 |"
    else
      echo "| $kind run, -j $j | $a | | | |"
    fi
  done
done
f=$(wall first-4) a=$(wall again-4) c=$(wall changed-4)
echo "| nothing changed, -j 4 | $a | the first run, $f s | $(ratio "$a" "$f") | at most 0.05 |"
echo "| 1 % changed, -j 4 | $c | the first run, $f s | $(ratio "$c" "$f") | at most 0.02 + 0.01 = 0.03 |"
fs_=$(wall first-small) as=$(wall again-small)
echo "| $petits small tapes, nothing changed | $as | the first run, $fs_ s | $(ratio "$as" "$fs_") | at most 0.05, and 1 s |"

if [ $clean_up = 1 ]; then
  say "removing $dir"
  rm -rf "$dir"
fi
