#!/usr/bin/env bash
# Times norl --all on a collection of tapes against the shell loop a user would write, and
# prints one Markdown table (progress goes to standard error).
#
#   bench/collection.sh [--quick] [--runs N] [--jobs N] [--build DIR] [--dir DIR] [--clean]
#
#   --quick      20 tapes of about 1 MiB, for a smoke run; the figures mean little
#   --runs N     timed runs of each command (default 5, 3 with --quick)
#   --jobs N     tapes at once for norl --all (default 4, or the processors when fewer)
#   --build DIR  build directory (default build-bench)
#   --dir DIR    where the tapes go (default $BENCH_DIR/collection, else
#                /tmp/norl-bench/collection); kept and made again only when their options
#                change
#   --clean      remove the tapes when done
#
# 200 realistic tapes of about 5 MiB (tools/gen, CR LF line ends), every tape's reports in
# place before each run, so that every command replaces them all:
#   loop   for b in ...; do printf oooo | norl $b; done, one tape after the other
#   -j N   norl --all --replace -j N DIR
#   -j 1   norl --all --replace -j 1 DIR
# run in turn in every round, the page cache warm with every listing read afresh first;
# medians of wall-clock time. Peak memory is the maximum resident set size from
# /usr/bin/time, against N (and 1) times the largest peak of one tape's own run plus 16 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bench/collection.sh [--quick] [--runs N] [--jobs N] [--build DIR] [--dir DIR] [--clean]"
quick=0 runs='' jobs='' build=build-bench clean_up=0
dir=${BENCH_DIR:-/tmp/norl-bench}/collection
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=${2:?$usage}; shift ;;
    --jobs) jobs=${2:?$usage}; shift ;;
    --build) build=${2:?$usage}; shift ;;
    --dir) dir=${2:?$usage}; shift ;;
    --clean) clean_up=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$runs" ] || runs=$([ $quick = 1 ] && echo 3 || echo 5)
case $runs in '' | *[!0-9]* | 0) echo "bench/collection.sh: --runs takes a positive number" >&2; exit 2 ;; esac
processors=$(nproc)
if [ -z "$jobs" ]; then
  jobs=4
  [ "$processors" -ge 4 ] || jobs=$processors
fi
case $jobs in '' | *[!0-9]* | 0) echo "bench/collection.sh: --jobs takes a positive number" >&2; exit 2 ;; esac
case $dir in "$PWD"|"$PWD"/*) echo "bench/collection.sh: tapes do not go in the repository" >&2; exit 2;; esac

say() { echo "bench: $*" >&2; }
[ -x /usr/bin/time ] || { echo "bench/collection.sh: /usr/bin/time is missing (Debian: apt-get install time)" >&2; exit 1; }

say "building in $build"
cmake -S . -B "$build" -DNORL_TESTS=OFF >"$build.collection.log" 2>&1 && \
  cmake --build "$build" -j"$processors" --target norl norl_gen >>"$build.collection.log" 2>&1 ||
  { cat "$build.collection.log" >&2; exit 1; }
rm -f "$build.collection.log"
norl=$PWD/$build/norl
gen=$PWD/$build/tools/gen/norl_gen

if [ $quick = 1 ]; then tapes=20 size=1M; else tapes=200 size=5M; fi
stamp="$tapes tapes of $size, realistic, CR LF"
if [ ! -f "$dir/stamp" ] || [ "$(cat "$dir/stamp")" != "$stamp" ]; then
  say "making $stamp in $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  for ((k = 1; k <= tapes; k++)); do
    "$gen" --profile realistic --seed "$k" --size "$size" --line-ends crlf --out "$dir" \
      --base "$(printf 'T%03d' "$k")" >/dev/null
  done
  rm -f "$dir"/*.truth
  echo "$stamp" >"$dir/stamp"
fi
bases=$(cd "$dir" && for f in T*.1; do printf '%s ' "${f%.1}"; done)
# Every report in place before the timed runs, as the runs leave them.
(cd "$dir" && "$norl" --all --replace "." >/dev/null 2>&1) || [ $? = 5 ] ||
  { echo "bench/collection.sh: norl --all failed on the collection" >&2; exit 1; }

# Drops the listings from the page cache and reads them afresh, so that every command finds
# them lying there the same way.
refresh() {
  local f
  for f in "$dir"/T*.[0-9]; do
    dd if="$f" iflag=nocache count=0 status=none
    cat "$f" >/dev/null
  done
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b > 0) printf "%.2f", a / b; else printf "n/a"}'; }
met() { awk -v a="$1" -v b="$2" 'BEGIN {print (a != "n/a" && a + 0 <= b + 0) ? "yes" : "no"}'; }

out=$(mktemp)
trap 'rm -f "$out" "$out.t"' EXIT
# Runs command $2 (words for sh) in the collection and adds "NAME seconds rss-KiB" to $out.
run() {
  local t0 t1 st=0
  t0=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -o "$out.t" -f "%M" sh -c "$2" </dev/null >/dev/null 2>&1) || st=$?
  t1=$(date +%s%N)
  # norl --all says 5 when a tape has seats to look at again: every realistic one has.
  [ "$st" = 0 ] || [ "$st" = 5 ] || { echo "bench/collection.sh: $1 failed (exit status $st)" >&2; exit 1; }
  echo "$1 $(awk -v n=$((t1 - t0)) 'BEGIN {printf "%.3f", n / 1e9}') $(tail -n 1 "$out.t")" >>"$out"
}
loop="for b in $bases; do printf oooo | '$norl' \$b; done"
for ((i = 1; i <= runs; i++)); do
  say "round $i of $runs"
  refresh
  run loop "$loop"
  refresh
  run "jN" "'$norl' --all --replace -j $jobs ."
  refresh
  run "j1" "'$norl' --all --replace -j 1 ."
done
wall() { awk -v k="$1" '$1 == k {print $2}' "$out" | median; }
peak() { awk -v k="$1" '$1 == k {print $3}' "$out" | sort -n | tail -n 1; }

# The largest peak of one tape's own run, each tape once.
say "peak memory of each tape's own run"
single=0
for b in $bases; do
  (cd "$dir" && printf oooo | /usr/bin/time -o "$out.t" -f "%M" "$norl" "$b" >/dev/null 2>&1)
  m=$(tail -n 1 "$out.t")
  [ "$m" -le "$single" ] || single=$m
done
limit=$((jobs * single + 16 * 1024)) limit1=$((single + 16 * 1024))

w_loop=$(wall loop) w_n=$(wall jN) w_1=$(wall j1)
r_n=$(ratio "$w_n" "$w_loop") r_1=$(ratio "$w_1" "$w_loop")
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
echo "Machine: $processors processors, $cpu; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo "Collection: $stamp, $(du -sm "$dir" | cut -f1) MiB with reports; each command run $runs times, alternately; medians of wall-clock seconds; page cache warm."
[ "$processors" -ge 4 ] || echo "This machine has $processors processors: norl --all runs -j $jobs."
echo
echo "| command | wall s | against the loop | peak MiB |"
echo "|---|---:|---:|---:|"
echo "| for b in ...; do printf oooo \\| norl \$b; done | $w_loop | 1.00 | $(mib "$(peak loop)") (one tape at a time) |"
echo "| norl --all --replace -j $jobs | $w_n | $r_n | $(mib "$(peak jN)") |"
echo "| norl --all --replace -j 1 | $w_1 | $r_1 | $(mib "$(peak j1)") |"
echo
echo "| target | figure | met |"
echo "|---|---|---|"
echo "| -j $jobs at most 0.30 × the loop | $r_n × | $(met "$r_n" 0.30) |"
echo "| -j 1 at most 1.0 × the loop | $r_1 × | $(met "$r_1" 1.0) |"
echo "| -j $jobs peak at most $jobs × the largest tape's own peak ($(mib "$single") MiB) + 16 MiB | $(mib "$(peak jN)") of $(mib "$limit") MiB | $(met "$(peak jN)" "$limit") |"
echo "| -j 1 peak at most the largest tape's own peak + 16 MiB | $(mib "$(peak j1)") of $(mib "$limit1") MiB | $(met "$(peak j1)" "$limit1") |"

if [ $clean_up = 1 ]; then
  say "removing $dir"
  rm -rf "$dir"
fi
