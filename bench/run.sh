#!/usr/bin/env bash
# Times norl against the least any tool can do with the same files, on tapes made by the
# listing generator, and prints one Markdown table (progress goes to standard error).
#
#   bench/run.sh [--quick] [--runs N] [--build DIR] [--dir DIR] [--clean]
#
#   --quick      small tapes (4 to 64 MiB) for a smoke run; the figures mean little
#   --runs N     timed runs of each command per case (default 5, 3 with --quick)
#   --build DIR  build directory (default build-bench); configured with -DNORL_BENCH=ON
#   --dir DIR    where the tapes go (default $BENCH_DIR, else /tmp/norl-bench); tapes are
#                kept there and made again only when their generator options change
#   --clean      remove the tapes when done
#
# Cases, each against its reference, timed alternately, medians of wall-clock time, the page
# cache warm with each tape read afresh from disk first:
#   clean        clean listings of 1 GiB, seats of a few hundred pages       vs wc -l
#   seat-heavy   the same size, 10,999 seats in each of the four years, re-selected often
#   break-heavy  the same size, nearly every page line opens a break record
#   report-heavy a realistic tape of about 130,000 listing rows
#                vs wc -l + cat of its reports into a new file, then sync of that file
#   html         the report-heavy tape (44,000 seats) with the page map     vs norl without it
#   scaling      clean tapes of 64 MiB, 256 MiB and 1 GiB (the clean case)
# Peak memory is the maximum resident set size from /usr/bin/time. norl_count (bench/) reads
# the break-heavy tape as norl does and counts its break records and the substitutions kept;
# norl_steps times the listing, the analysis and the page map apart, in one process.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
runs=
build="build-bench"
dir=${BENCH_DIR:-/tmp/norl-bench}
clean_up=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --dir) dir=$2; shift ;;
    --clean) clean_up=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--runs N] [--build DIR] [--dir DIR] [--clean]" >&2
       exit 2 ;;
  esac
  shift
done
[ -n "$runs" ] || runs=$([ $quick = 1 ] && echo 3 || echo 5)
case $dir in "$PWD"|"$PWD"/*) echo "bench/run.sh: tapes do not go in the repository" >&2; exit 2;; esac

say() { echo "bench: $*" >&2; }

# GNU time gives the peak resident set size; Debian calls its package "time".
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    say "installing GNU time"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null
  else
    echo "bench/run.sh: /usr/bin/time is missing (Debian: apt-get install time)" >&2
    exit 1
  fi
fi

say "building in $build"
cmake -S . -B "$build" -DNORL_BENCH=ON -DNORL_TESTS=OFF >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target norl norl_gen >>"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
rm -f "$build.log"
norl=$PWD/$build/norl
gen=$PWD/$build/tools/gen/norl_gen
count=
if cmake --build "$build" -j"$(nproc)" --target norl_count >/dev/null 2>&1; then
  count=$PWD/$build/bench/norl_count
else
  say "no norl_count target (bench/ is not part of this build): no counts of break records"
fi
steps=
if cmake --build "$build" -j"$(nproc)" --target norl_steps >/dev/null 2>&1; then
  steps=$PWD/$build/bench/norl_steps
else
  say "no norl_steps target: the page map is timed against norl as a whole only"
fi

MiB=$((1 << 20))
if [ $quick = 1 ]; then
  size_big=$((64 * MiB)); sizes_scaling="$((4 * MiB)) $((16 * MiB))"; report_seats=1000
else
  size_big=$((1024 * MiB)); sizes_scaling="$((64 * MiB)) $((256 * MiB))"; report_seats=10999
fi
# Seats of the seat-heavy tape hold about size / 2.82 MB pages each: 43,996 seats, about 46
# bytes a page line, 69 lines a printed page for 51 detail lines.
seat_pages=$((size_big / 2820000))
[ $seat_pages -ge 2 ] || seat_pages=2

# Makes tape $1 (directory $dir/$1, base T) with generator options $2..., unless it is there
# already, made with the same options.
make_tape() {
  local name=$1; shift
  local where=$dir/$name stamp="$*"
  if [ -f "$where/stamp" ] && [ "$(cat "$where/stamp")" = "$stamp" ] && [ -f "$where/T.1" ]; then
    return
  fi
  say "making tape $name: norl_gen $stamp"
  rm -rf "$where"
  mkdir -p "$where"
  "$gen" "$@" --out "$where" --base T >/dev/null
  echo "$stamp" >"$where/stamp"
}

make_tape clean --profile clean --size "$size_big" --pages 300
make_tape seat --profile clean --seats 10999 --pages "$seat_pages" --reselect
make_tape break --profile clean --size "$size_big" --breaks
make_tape report --profile realistic --seats "$report_seats" --pages 40
for s in $sizes_scaling; do make_tape "clean-$((s / MiB))" --profile clean --size "$s" --pages 300; done

# Median of the numbers on standard input.
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Drops the listings of tape $1 from the page cache and reads them afresh: all of them then
# lie in it the same way. How a file came into the page cache decides how it lies there (a
# file read back from disk lies in large pages), and reading one that lies in small pages
# costs up to three times as much, norl's reading and the reference's alike.
refresh_tape() {
  local f
  for f in "$dir/$1"/T.[0-9]*; do
    sync "$f"
    dd if="$f" iflag=nocache count=0 status=none
    cat "$f" >/dev/null
  done
}

# Runs norl on tape $1 once and adds "$2 wall-µs user sys rss-KiB" to $out.
time_norl() {
  local where=$dir/$1
  # Reports left from the run before would make norl ask before replacing them.
  rm -f "$where"/T.lst "$where"/T.ver "$where"/T.csv "$where"/T.html
  t0=$(date +%s%N)
  (cd "$where" && /usr/bin/time -o "$out.t" -f "%U %S %M" "$norl" "${norl_args[@]}" \
    </dev/null >/dev/null 2>/dev/null) || { echo "bench/run.sh: norl failed on $1" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$2 $(((t1 - t0) / 1000)) $(cat "$out.t")" >>"$out"
}

# Times one case: norl on tape $1 and the reference command $2 (run by sh in the tape's
# directory), alternately, $runs times each; with a tape $3, norl on it too in each round,
# so that the two tapes are compared at the same moments of a busy machine. norl's arguments
# are those of norl_args. Sets: n_wall n_user n_sys n_rss r_wall, and c_wall for tape $3.
norl_args=(T)
time_case() {
  local where=$dir/$1 ref=$2 autre=${3:-} i
  out=$dir/times.$$
  : >"$out"
  refresh_tape "$1"
  [ -z "$autre" ] || refresh_tape "$autre"
  for ((i = 0; i < runs; i++)); do
    time_norl "$1" norl
    t0=$(date +%s%N)
    (cd "$where" && /usr/bin/time -o "$out.t" -f "%U %S %M" sh -c "$ref" >/dev/null)
    t1=$(date +%s%N)
    echo "ref $(((t1 - t0) / 1000)) $(cat "$out.t")" >>"$out"
    [ -z "$autre" ] || time_norl "$autre" autre
  done
  # Wall-clock time in microseconds from date, around /usr/bin/time, which gives the rest.
  n_wall=$(awk '$1 == "norl" {printf "%.3f\n", $2 / 1e6}' "$out" | median)
  n_user=$(awk '$1 == "norl" {print $3}' "$out" | median)
  n_sys=$(awk '$1 == "norl" {print $4}' "$out" | median)
  n_rss=$(awk '$1 == "norl" {print $5}' "$out" | sort -n | tail -n 1)
  r_wall=$(awk '$1 == "ref" {printf "%.3f\n", $2 / 1e6}' "$out" | median)
  c_wall=$(awk '$1 == "autre" {printf "%.3f\n", $2 / 1e6}' "$out" | median)
  rm -f "$out" "$out.t"
}

# Input size in MiB and line count of tape $1.
tape_mib() { cat "$dir/$1"/T.[0-9]* | wc -c | awk -v m=$MiB '{printf "%.0f", $1 / m}'; }
tape_lines() { cat "$dir/$1"/T.[0-9]* | wc -l; }
seats_of() { awk '$1 == "seats" {print $2; exit}' "$dir/$1/T.truth"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

wc_ref='wc -l T.[0-9]*'
rows=()

# One table row for tape $1 of case $2 against reference $3, with a note $4; with a tape $5,
# norl is timed on it too (c_wall). Sets last_wall, last_rss (KiB) and last_ratio.
run_case() {
  say "timing $2"
  time_case "$1" "$3" "${5:-}"
  last_wall=$n_wall last_rss=$n_rss last_ratio=$(ratio "$n_wall" "$r_wall")
  rows+=("| $2 | $(tape_mib "$1") | $(tape_lines "$1") | $n_wall | $n_user | $n_sys | $r_wall | $last_ratio | $(mib "$n_rss") | $4 |")
}

# Peak memory of clean tape $1 against 8 MiB and 1 KiB a seat: the note of its row, and the
# worst share of the limit over the clean tapes in mem_worst.
mem_worst=0
clean_case() {
  local seats limit
  seats=$(seats_of "$1")
  limit=$((8 * 1024 + seats))
  run_case "$1" "$2" "$wc_ref" "$seats seats"
  rows[${#rows[@]} - 1]="${rows[${#rows[@]} - 1]% |}; peak limit $(mib "$limit") MiB |"
  mem_worst=$(awk -v w="$mem_worst" -v r="$last_rss" -v l="$limit" 'BEGIN {print (r / l > w) ? r / l : w}')
}

clean_case clean clean
clean_wall=$last_wall clean_ratio=$last_ratio

# Against the clean tape of equal size, timed in the same rounds.
run_case seat seat-heavy "$wc_ref" "$(seats_of seat) seats" clean
seat_over_clean=$(ratio "$last_wall" "$c_wall")
rows[${#rows[@]} - 1]="${rows[${#rows[@]} - 1]% |}; clean tape in the same rounds $c_wall s |"

break_counts=
[ -z "$count" ] || break_counts=$(cd "$dir/break" && "$count" T)
breaks=$(awk '$1 == "breaks" {print $2}' <<<"$break_counts")
kept=$(awk '$1 == "substitutions" {print $2}' <<<"$break_counts")
seats_break=$(seats_of break)
run_case break break-heavy "$wc_ref" "${breaks:-?} break records, ${kept:-?} substitutions kept; peak limit $(mib $((8 * 1024 + seats_break))) MiB" clean
break_over_clean=$(ratio "$last_wall" "$c_wall")
rows[${#rows[@]} - 1]="${rows[${#rows[@]} - 1]% |}; clean tape in the same rounds $c_wall s |"
break_mem=$(awk -v r="$last_rss" -v l=$((8 * 1024 + seats_break)) 'BEGIN {printf "%.0f", r * 100 / l}')

# norl syncs each report before it takes its name; so does the reference with its copy.
run_case report report-heavy "$wc_ref >/dev/null && cat T.lst T.ver T.csv >T.cat && sync T.cat && rm -f T.cat" \
  "$(awk '$1 == "csv" {print $2; exit}' "$dir/report/T.truth") listing rows"
report_ratio=$last_ratio

# The page map: norl --html against norl alone on the same tape, then each step apart.
norl_args=(--html T)
run_case report html "rm -f T.lst T.ver T.csv && '$norl' T </dev/null >/dev/null 2>&1" \
  "$(seats_of report) seats"
norl_args=(T)
html_ratio=$last_ratio
html_vs_listing=n/a html_vs_writing=n/a html_size=n/a
if [ -n "$steps" ]; then
  say "timing the listing, the analysis and the page map apart"
  : >"$dir/steps.$$"
  for ((i = 0; i < runs; i++)); do (cd "$dir/report" && "$steps" T "$dir") >>"$dir/steps.$$"; done
  step() { awk -v k="$1" '$1 == k {print $2}' "$dir/steps.$$" | median; }
  s_lst=$(step listing_s) s_ana=$(step analysis_s) s_html=$(step html_s)
  b_lst=$(step listing_bytes) b_html=$(step html_bytes)
  rm -f "$dir/steps.$$" "$dir/steps.lst" "$dir/steps.html"
  html_size=$(ratio "$b_html" "$b_lst")
  html_vs_listing=$(ratio "$s_html" "$s_lst")
  html_vs_writing=$(awk -v h="$s_html" -v l="$s_lst" -v a="$s_ana" 'BEGIN {printf "%.2f", (l > a) ? h / (l - a) : 0}')
  rows[${#rows[@]} - 1]="${rows[${#rows[@]} - 1]% |}; listing step $s_lst s (analysis $s_ana s), page $s_html s; page $(awk -v b="$b_html" 'BEGIN {printf "%.1f", b / 1048576}') MiB, listing $(awk -v b="$b_lst" 'BEGIN {printf "%.1f", b / 1048576}') MiB |"
fi

first_wall="" first_mib=""
for s in $sizes_scaling; do
  clean_case "clean-$((s / MiB))" "scaling $((s / MiB)) MiB"
  [ -n "$first_wall" ] || first_wall=$last_wall first_mib=$((s / MiB))
done
scale_input=$(awk -v a="$(tape_mib clean)" -v b="$(tape_mib "clean-$first_mib")" 'BEGIN {printf "%.1f", a / b}')
scale_time=$(ratio "$clean_wall" "$first_wall")

cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
mem=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ {print $2}' "$build/CMakeCache.txt")
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ {print $2}' "$build/CMakeCache.txt")

met() { awk -v a="$1" -v b="$2" 'BEGIN {print (a != "n/a" && a + 0 <= b + 0) ? "yes" : "no"}'; }
echo "Machine: $(nproc) cores, $cpu, $mem memory; $(uname -sr); $("${compiler:-c++}" --version | head -n 1), build type ${build_type:-default}."
echo "Each command run $runs times, alternately; medians of wall-clock seconds; page cache warm."
echo
echo "| case | input MiB | lines | norl s | user s | sys s | reference s | ratio | peak MiB | notes |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "| target | figure | met |"
echo "|---|---|---|"
echo "| clean 1 GiB: at most 2 × wc -l | $clean_ratio × | $(met "$clean_ratio" 2) |"
echo "| seat-heavy: at most 1.2 × clean | $seat_over_clean × | $(met "$seat_over_clean" 1.2) |"
scale_limit=$(awk -v s="$scale_input" 'BEGIN {printf "%.1f", s * 17 / 16}')
echo "| scaling: ${scale_input} × the input costs at most ${scale_limit} × the time | $scale_time × | $(met "$scale_time" "$scale_limit") |"
echo "| clean tapes: peak at most 8 MiB + 1 KiB a seat | worst $(awk -v w="$mem_worst" 'BEGIN {printf "%.0f", w * 100}') % of the limit | $(met "$mem_worst" 1) |"
echo "| break-heavy: at most 1.2 × clean | $break_over_clean × | $(met "$break_over_clean" 1.2) |"
echo "| break-heavy: peak at most 8 MiB + 1 KiB a seat | $break_mem % of the limit | $(met "$break_mem" 100) |"
echo "| report-heavy: at most 2 × (wc -l + cat of the reports + sync) | $report_ratio × | $(met "$report_ratio" 2) |"
echo "| html: the page at most 3 × the listing's size | $html_size × | $(met "$html_size" 3) |"
echo "| html: writing the page at most the listing's step (its analysis included) | $html_vs_listing × | $(met "$html_vs_listing" 1) |"
echo "| html: the page against the listing's writing alone (no target) | $html_vs_writing × | |"

if [ $clean_up = 1 ]; then
  say "removing $dir"
  rm -rf "$dir"
fi
