#!/usr/bin/env bash
# Times norl against the least any tool can do with the same files, on tapes made by the
# listing generator, and prints one Markdown table (progress goes to standard error).
#
#   bench/run.sh [--quick] [--runs N] [--only CASES] [--limit S] [--build DIR] [--dir DIR]
#                [--clean]
#
#   --quick      small tapes (4 to 64 MiB) for a smoke run; the figures mean little
#   --runs N     timed runs of each command per case (default 5, 3 with --quick)
#   --only CASES the cases to run, separated by commas (default all of them): clean, seat,
#                break, report, html, scaling, long, nul, letters, tabs, sparse, micro; "damaged"
#                stands for nul,letters,tabs,sparse. Seat-heavy and break-heavy need the
#                clean tapes, which are then made too
#   --limit S    longest run of norl on a damaged input, in seconds (default 30): a run cut
#                at S seconds makes its row say "over S s", and norl is not run on that
#                input again
#   --build DIR  build directory (default build-bench); configured with -DNORL_BENCH=ON
#   --dir DIR    where the tapes go (default $BENCH_DIR, else /tmp/norl-bench); tapes are
#                kept there and made again only when their generator options change
#   --clean      remove the tapes when done
#
# Every generated tape has CR LF line ends, as every real listing has, and an LF twin made
# by the same generator options with LF ends: the same lines, the same reports. Each case
# times norl on both, and the reference on both, in turn in every round, so that the two
# are compared at the same moments of a busy machine; medians of wall-clock time, the page
# cache warm with each tape read afresh from disk first:
#   clean        clean listings of 1 GiB, seats of a few hundred pages       vs wc -l
#                norl with the line search it chooses, then forced to each other vector
#                search the processor has (NORL_SIMD), each with its own rows
#   seat-heavy   the same size, 10,999 seats in each of the four years, re-selected often;
#                norl on the clean CR LF tape in the same rounds
#   break-heavy  the same size, nearly every page line opens a break record; likewise
#   report-heavy a realistic tape of about 130,000 listing rows
#                vs wc -l + cat of its reports into a new file, then sync of that file;
#                norl again with its folder syncs counted as one a tape (bench/dirsync.c)
#   html         the CR LF report-heavy tape with the page map             vs norl without it
#   scaling      clean tapes of 64 MiB, 256 MiB and 1 GiB (the clean case)
#   long         one clean listing of 206 MiB holding 4 seats, for its peak memory   vs wc -l
# and on inputs that are no listing at all, each vs wc -l on the same file, norl's runs cut
# at --limit seconds:
#   nul          64 MiB of zero bytes, as a crash of the machine that wrote a listing leaves
#   letters      64 MiB of "a" without a line feed
#   tabs         64 MiB of tabs without a line feed
#   sparse       a sparse file of 4 GiB (truncate -s), zeros all through
#   micro        the reader's micro-benchmark: the clean CR LF listing mapped, its line ends
#                found by the portable search against the SSE2 one, and by the wider vector
#                searches the processor has; needs Google Benchmark
# Peak memory is the maximum resident set size from /usr/bin/time. norl_count (bench/) reads
# the break-heavy tape as norl does and counts its break records and the substitutions kept;
# norl_steps times the listing, the analysis and the page map apart, in one process.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bench/run.sh [--quick] [--runs N] [--only CASES] [--limit S] [--build DIR] [--dir DIR] [--clean]"
all_cases="clean seat break report html scaling long nul letters tabs sparse micro"
quick=0
runs=
only=
limit=30
build="build-bench"
dir=${BENCH_DIR:-/tmp/norl-bench}
clean_up=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=${2:?$usage}; shift ;;
    --only) only=${2:?$usage}; shift ;;
    --limit) limit=${2:?$usage}; shift ;;
    --build) build=${2:?$usage}; shift ;;
    --dir) dir=${2:?$usage}; shift ;;
    --clean) clean_up=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$runs" ] || runs=$([ $quick = 1 ] && echo 3 || echo 5)
case $runs in '' | *[!0-9]* | 0) echo "bench/run.sh: --runs takes a positive number" >&2; exit 2 ;; esac
case $limit in '' | *[!0-9]* | 0) echo "bench/run.sh: --limit takes a positive number of seconds" >&2; exit 2 ;; esac
case $dir in "$PWD"|"$PWD"/*) echo "bench/run.sh: tapes do not go in the repository" >&2; exit 2;; esac

# The cases asked for, each once.
cases=" "
for c in ${only//,/ }; do
  [ "$c" = damaged ] && c="nul letters tabs sparse"
  for d in $c; do
    case " $all_cases " in *" $d "*) ;; *) echo "bench/run.sh: no case $d (cases: $all_cases damaged)" >&2; exit 2 ;; esac
    cases="$cases$d "
  done
done
[ -n "$only" ] || cases=" $all_cases "
wanted() { case $cases in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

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
cmake --build "$build" -j4 --target norl norl_gen >>"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
rm -f "$build.log"
norl=$PWD/$build/norl
gen=$PWD/$build/tools/gen/norl_gen
# Builds the bench program $1 into variable $2, or leaves it empty with the message $3.
optional_tool() {
  if cmake --build "$build" -j4 --target "$1" >/dev/null 2>&1; then
    printf -v "$2" '%s' "$PWD/$build/bench/$1"
  else
    printf -v "$2" '%s' ""
    say "$3"
  fi
}
count='' steps='' micro=''
wanted break && optional_tool norl_count count \
  "no norl_count target (bench/ is not part of this build): no counts of break records"
wanted html && optional_tool norl_steps steps \
  "no norl_steps target: the page map is timed against norl as a whole only"
wanted micro && optional_tool norl_microbench micro \
  "no norl_microbench target (Google Benchmark, Debian libbenchmark-dev): no micro row"

# The report-heavy case runs norl a second time with its folder syncs counted as they will
# be, one a tape: bench/dirsync.c, preloaded.
dirsync=''
if wanted report; then
  if cc -shared -fPIC -O2 -o "$build/dirsync.so" bench/dirsync.c -ldl 2>/dev/null; then
    dirsync=$PWD/$build/dirsync.so
  else
    say "no C compiler for bench/dirsync.c: report-heavy is timed with today's syncs only"
  fi
fi

MiB=$((1 << 20))
if [ $quick = 1 ]; then
  size_big=$((64 * MiB)); sizes_scaling="$((4 * MiB)) $((16 * MiB))"; report_seats=1000
  size_damaged=$((4 * MiB)); size_sparse=$((256 * MiB))
else
  size_big=$((1024 * MiB)); sizes_scaling="$((64 * MiB)) $((256 * MiB))"; report_seats=10999
  size_damaged=$((64 * MiB)); size_sparse=$((4096 * MiB))
fi
# Seats of the seat-heavy tape hold about size / 2.82 MB pages each: 43,996 seats, about 46
# bytes a page line, 69 lines a printed page for 51 detail lines.
seat_pages=$((size_big / 2820000))
[ $seat_pages -ge 2 ] || seat_pages=2

# Makes input $1 (directory $dir/$1, base T) by running $2... in it, unless it is there
# already, made by the same command.
make_input() {
  local name=$1; shift
  local where=$dir/$name stamp="$*"
  if [ -f "$where/stamp" ] && [ "$(cat "$where/stamp")" = "$stamp" ] && [ -f "$where/T.1" ]; then
    return
  fi
  say "making $name: $stamp"
  rm -rf "$where"
  mkdir -p "$where"
  (cd "$where" && "$@")
  echo "$stamp" >"$where/stamp"
}

# Makes tape $1 with CR LF ends and its LF twin $1-lf, from generator options $2...
make_twins() {
  local name=$1; shift
  make_input "$name" "$gen" "$@" --line-ends crlf --out . --base T >/dev/null
  make_input "$name-lf" "$gen" "$@" --line-ends lf --out . --base T >/dev/null
}

# Writes $2 bytes of byte $3 (tr's octal notation) into T.1.
fill_bytes() { head -c "$2" /dev/zero | tr '\0' "$3" >T.1; }

if wanted clean || wanted seat || wanted break; then
  make_twins clean --profile clean --size "$size_big" --pages 300
fi
if wanted seat; then make_twins seat --profile clean --seats 10999 --pages "$seat_pages" --reselect; fi
if wanted break; then make_twins break --profile clean --size "$size_big" --breaks; fi
if wanted report || wanted html; then
  make_twins report --profile realistic --seats "$report_seats" --pages 40
fi
if wanted scaling; then
  for s in $sizes_scaling; do make_twins "clean-$((s / MiB))" --profile clean --size "$s" --pages 300; done
fi
# One listing of 206 MiB (16 MiB with --quick) holding 4 seats, one a year, a quarter of the
# listing each, their pages numbered 1 to 2099 over and over: the generator's first printed
# page (its leading line, header and footer, its first seat line and page line) repeated
# with the seats and page numbers changed.
size_long=$([ $quick = 1 ] && echo $((16 * MiB)) || echo $((206 * MiB)))
long_awk='
NR == 1 { lead = $0; next }
NR <= 16 { head[NR - 1] = $0; next }
siege == "" && index($0, "\\") > 0 { siege = $0 }
page == "" && substr($0, 15, 1) == ":" { page = $0 }
NR >= 68 && NR <= 70 { foot[NR - 67] = $0 }
END {
  cr = substr(lead, length(lead)) == "\r" ? "\r" : ""
  debut = substr(siege, 1, index(siege, ": ") + 1)
  print lead; n = length(lead) + 1
  for (k = 1; n < size; ++k) {
    for (i = 1; i <= 15; ++i) { print head[i]; n += length(head[i]) + 1 }
    for (i = 16; i <= 66; ++i) {
      if (i == 16 && s < 4 && n >= s * size / 4) {
        ++s; p = 0
        l = debut (1986 + s) "\\" sprintf("%04d", s) cr
      } else {
        p = p % 2099 + 1
        l = substr(page, 1, 30) sprintf("%04d", p) substr(page, 35)
      }
      print l; n += length(l) + 1
    }
    for (i = 1; i <= 3; ++i) { print foot[i]; n += length(foot[i]) + 1 }
  }
}'
if wanted long; then
  make_input long sh -c "'$gen' --profile clean --seats 1 --pages 60 --line-ends crlf --out . --base P >/dev/null && awk -v size=$size_long '$long_awk' P.1 >T.1 && rm -f P.* && echo 'seats 4' >T.truth"
fi
if wanted nul; then make_input nul sh -c "head -c $size_damaged /dev/zero >T.1"; fi
if wanted letters; then make_input letters sh -c "head -c $size_damaged /dev/zero | tr '\\0' a >T.1"; fi
if wanted tabs; then make_input tabs sh -c "head -c $size_damaged /dev/zero | tr '\\0' '\\t' >T.1"; fi
if wanted sparse; then make_input sparse truncate -s "$size_sparse" T.1; fi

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

# Gives the page cache that tape $1 holds back to the machine, which others share.
forget_tape() {
  local f
  for f in "$dir/$1"/T.[0-9]*; do dd if="$f" iflag=nocache count=0 status=none; done
}

# The commands of one case, timed in turn in every round: job NAME norl TAPE ARGS... runs
# norl with ARGS in the tape's directory; job NAME ref TAPE COMMAND runs COMMAND there with
# sh. bound_jobs set: norl's runs are cut at $limit seconds.
# norl_env, when set, is the environment a norl job is given (NAME=VALUE words), taken when
# the job is made.
job_names=() job_kinds=() job_tapes=() job_args=() job_envs=()
bound_jobs=0 norl_env=''
jobs_reset() { job_names=() job_kinds=() job_tapes=() job_args=() job_envs=(); bound_jobs=0; }
job() {
  job_names+=("$1") job_kinds+=("$2") job_tapes+=("$3") job_envs+=("$norl_env")
  shift 3
  job_args+=("$*")
}

# Runs job $1 once and adds "NAME wall-µs user sys rss-KiB" to $out, or "NAME over user sys
# rss-KiB" when its run was cut at the limit. Returns 1 then.
run_job() {
  local j=$1 where=$dir/${job_tapes[$1]} st=0 t0 t1
  if [ "${job_kinds[$j]}" = norl ]; then
    # Reports left from the run before would make norl ask before replacing them; a run cut
    # at the limit may leave a temporary file beside a report.
    rm -f "$where"/T.lst* "$where"/T.ver* "$where"/T.csv* "$where"/T.html*
    local bound=()
    [ "$bound_jobs" = 0 ] || bound=(timeout -k 5 "$limit")
    t0=$(date +%s%N)
    # shellcheck disable=SC2086  # norl's arguments and environment are words
    (cd "$where" && { [ -z "${job_envs[$j]}" ] || export ${job_envs[$j]}; } &&
      /usr/bin/time -o "$out.t" -f "%U %S %M" "${bound[@]}" "$norl" ${job_args[$j]} \
        </dev/null >/dev/null 2>/dev/null) || st=$?
    t1=$(date +%s%N)
    if [ "$bound_jobs" != 0 ] && { [ "$st" = 124 ] || [ "$st" = 137 ]; }; then
      echo "${job_names[$j]} over $(tail -n 1 "$out.t")" >>"$out"
      return 1
    fi
    [ "$st" = 0 ] || { echo "bench/run.sh: norl failed on ${job_tapes[$j]} (exit status $st)" >&2; exit 1; }
  else
    t0=$(date +%s%N)
    (cd "$where" && /usr/bin/time -o "$out.t" -f "%U %S %M" sh -c "${job_args[$j]}" >/dev/null) ||
      { echo "bench/run.sh: the reference failed on ${job_tapes[$j]}" >&2; exit 1; }
    t1=$(date +%s%N)
  fi
  # Wall-clock time in microseconds from date, around /usr/bin/time, which gives the rest.
  echo "${job_names[$j]} $(((t1 - t0) / 1000)) $(tail -n 1 "$out.t")" >>"$out"
}

# Times the jobs, $runs rounds of each in turn; a job cut at the limit is not run again.
run_jobs() {
  local i j t cut=" "
  out=$dir/times.$$
  : >"$out"
  for t in $(printf '%s\n' "${job_tapes[@]}" | sort -u); do refresh_tape "$t"; done
  for ((i = 0; i < runs; i++)); do
    for ((j = 0; j < ${#job_names[@]}; j++)); do
      case $cut in *" $j "*) continue ;; esac
      run_job "$j" || cut="$cut$j "
    done
  done
}

# Medians of job $1's runs: wall seconds, user seconds, system seconds; its peak KiB; and
# "user sys rss-KiB" of its run cut at the limit, if it was.
wall_of() { awk -v k="$1" '$1 == k && $2 != "over" {printf "%.3f\n", $2 / 1e6}' "$out" | median; }
user_of() { awk -v k="$1" '$1 == k && $2 != "over" {print $3}' "$out" | median; }
sys_of() { awk -v k="$1" '$1 == k && $2 != "over" {print $4}' "$out" | median; }
rss_of() { awk -v k="$1" '$1 == k && $2 != "over" {print $5}' "$out" | sort -n | tail -n 1; }
over_of() { awk -v k="$1" '$1 == k && $2 == "over" {print $3, $4, $5; exit}' "$out"; }
jobs_done() { rm -f "$out" "$out.t"; }

# Input size in MiB and line count of tape $1.
tape_mib() { stat -c %s "$dir/$1"/T.[0-9]* | awk -v m=$MiB '{s += $1} END {printf "%.0f", s / m}'; }
tape_lines() { cat "$dir/$1"/T.[0-9]* | wc -l; }
seats_of() { [ ! -f "$dir/$1/T.truth" ] || awk '$1 == "seats" {print $2; exit}' "$dir/$1/T.truth"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b > 0) printf "%.2f", a / b; else printf "n/a"}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

wc_ref='wc -l T.[0-9]*'
rows=()

# Adds the table row of job $1 (norl on tape $2), against the reference job $3, for case
# $4 with line ends $5; $6 is the CR LF / LF ratio or empty, $7 the notes. Sets last_wall,
# last_rss (KiB) and last_ratio.
# Every row's peak is also held against 8 MiB and 1 KiB a seat of its tape: the worst share
# of that limit goes to peak_worst, its case to peak_case.
peak_worst=0 peak_case=''
add_row() {
  local r_wall seats limit
  last_wall=$(wall_of "$1") last_rss=$(rss_of "$1") r_wall=$(wall_of "$3")
  last_ratio=$(ratio "$last_wall" "$r_wall")
  seats=$(seats_of "$2")
  limit=$((8 * 1024 + ${seats:-0}))
  if awk -v a="$last_rss" -v l="$limit" -v w="$peak_worst" 'BEGIN {exit !(a / l > w)}'; then
    peak_worst=$(awk -v a="$last_rss" -v l="$limit" 'BEGIN {print a / l}')
    peak_case="$4, $5"
  fi
  rows+=("| $4 | $5 | $(tape_mib "$2") | $(tape_lines "$2") | $last_wall | $(user_of "$1") | $(sys_of "$1") | $r_wall | $last_ratio | $6 | $(mib "$last_rss") | $7 |")
}

# Times case $1 on tape $2 and its LF twin against reference $3 (run in each tape's
# directory), with norl on tape $5, if given, in the same rounds, and adds its two rows with
# the note $4. Sets crlf_wall, crlf_ratio, crlf_rss, lf_ratio, lf_rss, twin_ratio
# and other_wall, norl's median on tape $5.
twin_case() {
  local name=$1 tape=$2 ref=$3 note=$4 other=${5:-}
  say "timing $name"
  jobs_reset
  job crlf norl "$tape" "${norl_args[@]}"
  job ref-crlf ref "$tape" "$ref"
  job lf norl "$tape-lf" "${norl_args[@]}"
  job ref-lf ref "$tape-lf" "$ref"
  [ -z "$other" ] || job other norl "$other" T
  run_jobs
  twin_ratio=$(ratio "$(wall_of crlf)" "$(wall_of lf)")
  add_row crlf "$tape" ref-crlf "$name" "CR LF" "$twin_ratio" "$note"
  crlf_wall=$last_wall crlf_ratio=$last_ratio crlf_rss=$last_rss
  add_row lf "$tape-lf" ref-lf "$name" LF "" "$note"
  lf_ratio=$last_ratio lf_rss=$last_rss
  other_wall=$(wall_of other)
  jobs_done
  twins+=("$twin_ratio $name")
}
twins=()
norl_args=(T)

# Appends text $1 to the notes of the last $2 rows.
note_rows() {
  local k
  for ((k = ${#rows[@]} - $2; k < ${#rows[@]}; k++)); do rows[k]="${rows[k]% |}; $1 |"; done
}

# Peak memory against 8 MiB and 1 KiB a seat, for both twins of the last clean case on tape
# $1: the worst share of the limit over the clean tapes goes to mem_worst.
mem_worst=
clean_limits() {
  local seats limit
  seats=$(seats_of "$1")
  limit=$((8 * 1024 + seats))
  note_rows "peak limit $(mib "$limit") MiB" 2
  mem_worst=$(awk -v w="${mem_worst:-0}" -v a="$crlf_rss" -v b="$lf_rss" -v l="$limit" \
    'BEGIN {m = (a > b) ? a : b; print (m / l > w) ? m / l : w}')
}

# The vector searches this processor has, widest first, as norl names them: a path it lacks
# is refused with a message on standard error (and the best one taken), which the probe sees.
simd_paths=()
probe_simd() {
  local p probe=$dir/probe
  mkdir -p "$probe"
  : >"$probe/T.1"
  for p in avx512 avx2 sse2 neon; do
    rm -f "$probe"/T.lst "$probe"/T.ver "$probe"/T.csv
    if (cd "$probe" && NORL_SIMD=$p "$norl" T </dev/null 2>&1 >/dev/null) | grep -q "^NORL_SIMD="; then
      continue
    fi
    simd_paths+=("$p")
  done
  rm -rf "$probe"
}

# The clean case with the search norl chooses (the widest), then once for each narrower
# vector search, forced by NORL_SIMD: rows "clean" and "clean, PATH".
clean_wall='' clean_ratio='' clean_lf_ratio='' clean_twin=''
path_results=()
if wanted clean; then
  probe_simd
  twin_case clean clean "$wc_ref" "$(seats_of clean) seats; ${simd_paths[0]:-portable} search, the widest"
  clean_wall=$crlf_wall clean_ratio=$crlf_ratio clean_lf_ratio=$lf_ratio clean_twin=$twin_ratio
  clean_limits clean
  path_results+=("${simd_paths[0]:-portable} $crlf_ratio $lf_ratio $twin_ratio")
  for p in "${simd_paths[@]:1}"; do
    norl_env="NORL_SIMD=$p"
    twin_case "clean, $p" clean "$wc_ref" "$(seats_of clean) seats; NORL_SIMD=$p"
    norl_env=''
    path_results+=("$p $crlf_ratio $lf_ratio $twin_ratio")
  done
fi

# Against the clean CR LF tape of equal size, timed in the same rounds.
seat_over_clean=
if wanted seat; then
  twin_case seat-heavy seat "$wc_ref" "$(seats_of seat) seats" clean
  seat_over_clean=$(ratio "$crlf_wall" "$other_wall")
  note_rows "clean CR LF tape in the same rounds $other_wall s" 2
fi

break_over_clean='' break_mem=''
if wanted break; then
  break_counts=
  [ -z "$count" ] || break_counts=$(cd "$dir/break" && "$count" T)
  breaks=$(awk '$1 == "breaks" {print $2}' <<<"$break_counts")
  kept=$(awk '$1 == "substitutions" {print $2}' <<<"$break_counts")
  seats_break=$(seats_of break)
  twin_case break-heavy break "$wc_ref" "${breaks:-?} break records, ${kept:-?} substitutions kept; peak limit $(mib $((8 * 1024 + seats_break))) MiB" clean
  break_over_clean=$(ratio "$crlf_wall" "$other_wall")
  note_rows "clean CR LF tape in the same rounds $other_wall s" 2
  break_mem=$(awk -v r="$crlf_rss" -v s="$lf_rss" -v l=$((8 * 1024 + seats_break)) \
    'BEGIN {m = (r > s) ? r : s; printf "%.0f", m * 100 / l}')
fi

# norl syncs each report before it takes its name; so does the reference with its copy.
report_ratio=
if wanted report; then
  twin_case report-heavy report \
    "$wc_ref >/dev/null && cat T.lst T.ver T.csv >T.cat && sync T.cat && rm -f T.cat" \
    "$(awk '$1 == "csv" {print $2; exit}' "$dir/report/T.truth") listing rows"
  report_ratio=$crlf_ratio
  report_one_sync=''
  if [ -n "$dirsync" ]; then
    norl_env="LD_PRELOAD=$dirsync"
    twin_case "report-heavy, one folder sync" report \
      "$wc_ref >/dev/null && cat T.lst T.ver T.csv >T.cat && sync T.cat && rm -f T.cat" \
      "norl's folder syncs counted as one a tape (bench/dirsync.c)"
    norl_env=''
    report_one_sync=$crlf_ratio
  fi
fi

# The peak of one long listing with few seats: the pages the reader has passed go back.
long_mem=''
if wanted long; then
  say "timing long"
  jobs_reset
  job norl norl long T
  job ref ref long "$wc_ref"
  run_jobs
  add_row norl long ref long "CR LF" "" "4 seats; peak limit $(mib $((8 * 1024 + 4))) MiB"
  long_mem=$(awk -v r="$last_rss" -v l=$((8 * 1024 + 4)) 'BEGIN {printf "%.0f", r * 100 / l}')
  jobs_done
  forget_tape long
fi

# The page map: norl --html against norl alone on the same CR LF tape, then each step apart.
html_size='' html_vs_listing='' html_vs_writing=''
if wanted html; then
  say "timing html"
  jobs_reset
  job html norl report --html T
  job ref ref report "rm -f T.lst T.ver T.csv && '$norl' T </dev/null >/dev/null 2>&1"
  run_jobs
  add_row html report ref html "CR LF" "" "$(seats_of report) seats"
  jobs_done
  html_size=n/a html_vs_listing=n/a html_vs_writing=n/a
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
    note_rows "listing step $s_lst s (analysis $s_ana s), page $s_html s; page $(awk -v b="$b_html" 'BEGIN {printf "%.1f", b / 1048576}') MiB, listing $(awk -v b="$b_lst" 'BEGIN {printf "%.1f", b / 1048576}') MiB" 1
  fi
fi

scale_input='' scale_time=''
if wanted scaling; then
  first_wall="" first_mib=""
  for s in $sizes_scaling; do
    twin_case "scaling $((s / MiB)) MiB" "clean-$((s / MiB))" "$wc_ref" "$(seats_of "clean-$((s / MiB))") seats"
    clean_limits "clean-$((s / MiB))"
    [ -n "$first_wall" ] || first_wall=$crlf_wall first_mib=$((s / MiB))
  done
  if [ -n "$clean_wall" ]; then
    scale_input=$(awk -v a="$(tape_mib clean)" -v b="$(tape_mib "clean-$first_mib")" 'BEGIN {printf "%.1f", a / b}')
    scale_time=$(ratio "$clean_wall" "$first_wall")
  fi
fi

# Inputs that are no listing: norl against wc -l, norl's runs cut at the limit.
damaged=()
damaged_case() {
  local name=$1 tape=$2 what=$3 r_wall cut c_user c_sys c_rss
  say "timing $name (norl cut at $limit s)"
  jobs_reset
  bound_jobs=1
  job norl norl "$tape" T
  job ref ref "$tape" "$wc_ref"
  run_jobs
  r_wall=$(wall_of ref)
  cut=$(over_of norl)
  if [ -n "$cut" ]; then
    read -r c_user c_sys c_rss <<<"$cut"
    rows+=("| $name | none | $(tape_mib "$tape") | $(tape_lines "$tape") | over $limit | $c_user | $c_sys | $r_wall | over $(ratio "$limit" "$r_wall") | | $(mib "$c_rss") | $what; one run, cut at $limit s |")
    damaged+=("$name over $(ratio "$limit" "$r_wall")")
  else
    add_row norl "$tape" ref "$name" none "" "$what"
    damaged+=("$name $last_ratio")
  fi
  jobs_done
  forget_tape "$tape"
}
mib_damaged=$((size_damaged / MiB))
if wanted nul; then damaged_case nul nul "$mib_damaged MiB of zero bytes"; fi
if wanted letters; then damaged_case letters letters "$mib_damaged MiB of \"a\", no line feed"; fi
if wanted tabs; then damaged_case tabs tabs "$mib_damaged MiB of tabs, no line feed"; fi
if wanted sparse; then damaged_case sparse sparse "sparse file of $((size_sparse / MiB)) MiB"; fi

# The reader's micro-benchmark: medians of $runs repetitions, nanoseconds.
micro_ratio=
if [ -n "$micro" ]; then
  say "timing the reader's micro-benchmark"
  micro_csv=$("$micro" --benchmark_filter='BM_ReaderLines/mapped_(avx512|avx2|sse2|neon|portable)_crlf$' \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null)
  # One repetition has no median: its own line is the figure.
  micro_time() {
    awk -F, -v k="\"BM_ReaderLines/$1\"" -v m="\"BM_ReaderLines/$1_median\"" \
      '$1 == k {t = $3} $1 == m {t = $3; exit} END {print t}' <<<"$micro_csv"
  }
  # The SSE2 search is the portable one's yardstick; on AArch64, NEON.
  m_vector=$(micro_time mapped_sse2_crlf) m_name=SSE2
  [ -n "$m_vector" ] || m_vector=$(micro_time mapped_neon_crlf) m_name=NEON
  m_portable=$(micro_time mapped_portable_crlf)
  micro_ratio=$(ratio "$m_portable" "$m_vector")
  m_others=''
  for p in avx512 avx2; do
    t=$(micro_time "mapped_${p}_crlf")
    [ -z "$t" ] || m_others="$m_others, $p $(awk -v n="$t" 'BEGIN {printf "%.2f", n / 1e6}') ms"
  done
fi

cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
mem=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ {print $2}' "$build/CMakeCache.txt")
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ {print $2}' "$build/CMakeCache.txt")

met() { awk -v a="$1" -v b="$2" 'BEGIN {print (a != "" && a != "n/a" && a + 0 <= b + 0) ? "yes" : "no"}'; }
flags=$(grep -m 1 -E '^(flags|Features)' /proc/cpuinfo | tr ' ' '\n' |
  grep -x -E 'sse2|avx2|avx512f|avx512bw|bmi1|bmi2|asimd' | tr '\n' ' ')
echo "Machine: $(nproc) cores, $cpu (${flags% }), $mem memory; $(uname -sr); $("${compiler:-c++}" --version | head -n 1), build type ${build_type:-default}; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo "Each command run $runs times, alternately; medians of wall-clock seconds; page cache warm."
echo
if [ ${#rows[@]} -gt 0 ]; then
  echo "| case | line ends | input MiB | lines | norl s | user s | sys s | reference s | ratio | CR LF / LF | peak MiB | notes |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
  echo
fi
if [ -n "$micro_ratio" ]; then
  echo "Reader micro-benchmark, clean CR LF listing mapped, medians of $runs: $m_name search $(awk -v n="$m_vector" 'BEGIN {printf "%.2f", n / 1e6}') ms, portable search $(awk -v n="$m_portable" 'BEGIN {printf "%.2f", n / 1e6}') ms$m_others."
  echo
fi
echo "Targets are checked on the CR LF tapes."
echo
echo "| target | figure | met |"
echo "|---|---|---|"
# The clean tape on each search: CR LF at most LIMIT × wc -l, its LF twin no worse, CR LF
# at most 1.02 × LF. The widest search has the tightest limit.
for r in "${path_results[@]}"; do
  read -r p p_crlf p_lf p_twin <<<"$r"
  case $p in
    "${simd_paths[0]:-}") p_limit=1.45 p_what="the widest search this machine has, $p" ;;
    avx2) p_limit=1.65 p_what="AVX2" ;;
    sse2) p_limit=2.0 p_what="SSE2" ;;
    *) p_limit='' p_what=$p ;;
  esac
  if [ -n "$p_limit" ]; then
    echo "| clean CR LF on $p_what: at most $p_limit × wc -l | $p_crlf × | $(met "$p_crlf" "$p_limit") |"
    echo "| clean LF on $p_what: at most $p_limit × wc -l | $p_lf × | $(met "$p_lf" "$p_limit") |"
  fi
  echo "| clean on $p_what: CR LF at most 1.02 × its LF twin | $p_twin × | $(met "$p_twin" 1.02) |"
done
if [ ${#twins[@]} -gt 0 ]; then
  worst=$(printf '%s\n' "${twins[@]}" | sort -n | tail -n 1)
  echo "| every case: CR LF / LF (no target) | worst ${worst%% *} × (${worst#* }) | |"
fi
[ -z "$seat_over_clean" ] || echo "| seat-heavy: at most 1.2 × clean | $seat_over_clean × | $(met "$seat_over_clean" 1.2) |"
[ -z "$break_over_clean" ] || echo "| break-heavy: at most 1.2 × clean | $break_over_clean × | $(met "$break_over_clean" 1.2) |"
if [ -n "$scale_time" ]; then
  scale_limit=$(awk -v s="$scale_input" 'BEGIN {printf "%.1f", s * 17 / 16}')
  echo "| scaling: ${scale_input} × the input costs at most ${scale_limit} × the time | $scale_time × | $(met "$scale_time" "$scale_limit") |"
fi
[ -z "$mem_worst" ] || echo "| clean tapes, both twins: peak at most 8 MiB + 1 KiB a seat | worst $(awk -v w="$mem_worst" 'BEGIN {printf "%.0f", w * 100}') % of the limit | $(met "$mem_worst" 1) |"
[ -z "$break_mem" ] || echo "| break-heavy, both twins: peak at most 8 MiB + 1 KiB a seat | $break_mem % of the limit | $(met "$break_mem" 100) |"
[ -z "$report_ratio" ] || echo "| report-heavy: at most 2 × (wc -l + cat of the reports + sync) | $report_ratio × | $(met "$report_ratio" 2) |"
[ -z "${report_one_sync:-}" ] || echo "| report-heavy, one folder sync a tape: at most 2 × the same | $report_one_sync × | $(met "$report_one_sync" 2) |"
[ -z "$long_mem" ] || echo "| long listing, 4 seats: peak at most 8 MiB + 1 KiB a seat | $long_mem % of the limit | $(met "$long_mem" 100) |"
[ -z "$peak_case" ] || echo "| every row: peak at most 8 MiB + 1 KiB a seat of its tape | worst $(awk -v w="$peak_worst" 'BEGIN {printf "%.0f", w * 100}') % of the limit ($peak_case) | $(met "$peak_worst" 1) |"
for d in "${damaged[@]}"; do
  read -r d_name d_ratio d_over <<<"$d"
  if [ "$d_ratio" = over ]; then
    echo "| $d_name: at most 3 × wc -l | over $d_over × (cut at $limit s) | no |"
  else
    echo "| $d_name: at most 3 × wc -l | $d_ratio × | $(met "$d_ratio" 3) |"
  fi
done
[ -z "$micro_ratio" ] || echo "| reader, clean CR LF listing mapped: portable search at most 1.5 × the $m_name one | $micro_ratio × | $(met "$micro_ratio" 1.5) |"
if [ -n "$html_size" ]; then
  echo "| html: the page at most 3 × the listing's size | $html_size × | $(met "$html_size" 3) |"
  echo "| html: writing the page at most the listing's step (its analysis included) | $html_vs_listing × | $(met "$html_vs_listing" 1) |"
  echo "| html: the page against the listing's writing alone (no target) | $html_vs_writing × | |"
fi

# A whole collection, norl --all against the shell loop, times and targets of its own.
[ -n "$only" ] || { echo; bench/collection.sh --build "$build" --dir "$dir/collection" --runs "$runs" $([ $quick = 0 ] || echo --quick); }

if [ $clean_up = 1 ]; then
  say "removing $dir"
  rm -rf "$dir"
fi
