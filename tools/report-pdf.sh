#!/usr/bin/env bash
# Makes a PDF of each of norl's paginated reports given (BASE.lst, BASE.ver), one A4 sheet
# per report page, whose text can be searched and copied: REPORT.pdf beside each REPORT.
#
#   tools/report-pdf.sh TAPE01.lst TAPE01.ver    # TAPE01.lst.pdf and TAPE01.ver.pdf
#
# The Debian package installs it as norl-pdf (man norl-pdf).
#
# A report is code page 437 text with CR LF line ends and a form feed after every page. It
# becomes a small HTML page in UTF-8, one <pre> a report page, each after the first on a new
# sheet, which headless Chromium prints to PDF: the PDF holds real text in an embedded
# monospace font (DejaVu Sans Mono), frames and accents included, so pdftotext and a
# viewer's search find every seat number. A 10-point font fits the 77 columns and the 57
# lines of a page on a portrait sheet. Needs Chromium and iconv (Debian: apt-get install
# chromium fonts-dejavu-core; CHROMIUM names another binary).
#
# Nothing is lost: an input is never written over (a PDF whose name is that of another input,
# or a link to one, is refused), and a PDF that stands already is replaced only when the
# user answers o to the question, on a terminal; without one it is kept, and said. A CSV
# export has no pages (and a PDF is no report): both are refused. An empty report (a tape
# without seats) has no page: no PDF is made. A PDF gets the mode of a new file, 0666 minus
# the umask, and replaces what stood at its name only once it is complete.
#
# Exit status: 0 when every report has its PDF, or kept the one it had by the answer n; 1 when
# one or more could not be made or a PDF was kept for want of a terminal to ask on; 2 for a
# usage error.
set -euo pipefail

prog=${0##*/}
usage() {
  cat <<EOF
Usage: $prog REPORT...
Makes REPORT.pdf beside each REPORT, a paginated report of norl (BASE.lst, BASE.ver),
one A4 sheet per report page, with text that can be searched.

  -h, --help   this text

A PDF that exists already is replaced only when you answer o on a terminal.
Needs Chromium (Debian: apt-get install chromium fonts-dejavu-core; CHROMIUM names
another binary).
EOF
}

reports=()
options=true
for arg in "$@"; do
  if $options && [ "$arg" = -- ]; then
    options=false
  elif $options && { [ "$arg" = --help ] || [ "$arg" = -h ]; }; then
    usage
    exit 0
  elif $options && [ "${arg:0:1}" = - ] && [ "$arg" != - ]; then
    echo "$prog: unknown option $arg (a report named so is given as ./$arg)" >&2
    usage >&2
    exit 2
  else
    reports+=("$arg")
  fi
done
if [ ${#reports[@]} -eq 0 ]; then
  usage >&2
  exit 2
fi

chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || ! command -v "$chromium" >/dev/null; then
  echo "$prog: Chromium is missing (Debian: apt-get install chromium fonts-dejavu-core)" >&2
  exit 1
fi

work=$(mktemp -d)
tmp=
trap 'rm -rf "$work"; [ -z "$tmp" ] || rm -f -- "$tmp"' EXIT

# The symbols code page 437 draws for its control bytes, as the page map shows them: text
# copied from a listing may hold such a byte, which would otherwise vanish from the sheet or,
# for a form feed inside a line, end it. Carriage returns are the CR of each CR LF; a form
# feed at the start of a line ends a report page, and the last one ends the report.
symbols=(' ' ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼)
controls=(-e '$ s/^\f$//' -e 's/^\f/<\/pre><pre>/')
for byte in $(seq 0 31); do
  case $byte in 10 | 13) continue ;; esac  # line feed, carriage return
  controls+=(-e "s/\\x$(printf %02x "$byte")/${symbols[$byte]}/g")
done
controls+=(-e 's/\x7f/⌂/g')
escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }

# The HTML page of report $1, on standard output.
write_page() {
  printf '<!DOCTYPE html>\n<html lang="fr">\n<head>\n<meta charset="utf-8">\n<title>'
  printf '%s' "$(basename -- "$1")" | escape
  printf '</title>\n<style>\n'
  printf '@page{size:A4 portrait;margin:12mm 15mm}\n'
  printf 'body{margin:0}\n'
  printf 'pre{margin:0;font:10pt/1.17 "DejaVu Sans Mono",monospace;white-space:pre}\n'
  printf 'pre+pre{break-before:page}\n'
  printf '</style>\n</head>\n<body>\n<pre>'
  tr -d '\r' <"$1" | iconv -f CP437 -t UTF-8 | escape | LC_ALL=C sed "${controls[@]}" || return 1
  printf '</pre>\n</body>\n</html>\n'
}

# True when name is one of the inputs, or the same file as one (a link, a hard link).
is_input() {
  local input
  for input in "${reports[@]}"; do
    if [ "$1" = "$input" ] || [ "$1" -ef "$input" ]; then
      return 0
    fi
  done
  return 1
}

# Asks on the terminal whether to replace $1, as norl asks: one key, o or O replaces, n or N
# (or the end of input) keeps, any other key asks again. True for o.
replace_asked() {
  local key
  while :; do
    printf 'Le fichier [%s] existe deja\nVoulez-vous le remplacer (o/n) ? ' "$1" >&2
    if ! IFS= read -r -n 1 key; then
      echo >&2
      return 1
    fi
    echo >&2
    case $key in
      o | O) return 0 ;;
      n | N) return 1 ;;
    esac
  done
}

# Makes the PDF of report $1; returns 1 when it was not made, or was kept for want of a
# terminal, 0 otherwise.
make_pdf() {
  local report=$1 pdf=$1.pdf page=$work/report.html
  case ${report,,} in
    *.csv)
      echo "$prog: $report is a CSV export, which has no pages: open it in a spreadsheet" >&2
      return 1
      ;;
    *.pdf)
      echo "$prog: $report is a PDF already" >&2
      return 1
      ;;
  esac
  if [ ! -f "$report" ]; then
    echo "$prog: $report: no such report" >&2
    return 1
  fi
  if [ ! -s "$report" ]; then
    echo "$prog: $report is empty: no page to print" >&2
    return 1
  fi
  if [ -d "$pdf" ]; then
    echo "$prog: $pdf is a directory" >&2
    return 1
  fi
  if is_input "$pdf"; then
    echo "$prog: $pdf is one of the reports given: it is not written over" >&2
    return 1
  fi
  if [ -e "$pdf" ] || [ -L "$pdf" ]; then
    if [ ! -t 0 ]; then
      echo "$prog: $pdf exists already: kept, no terminal to ask on" >&2
      return 1
    fi
    if ! replace_asked "$pdf"; then
      echo "$prog: $pdf kept" >&2
      return 0
    fi
  fi

  if ! write_page "$report" >"$page"; then
    echo "$prog: $report could not be read" >&2
    return 1
  fi
  rm -f -- "$work/report.pdf"
  local args=(--headless --disable-gpu --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$work/profile"
    --no-pdf-header-footer --print-to-pdf="$work/report.pdf")
  # Chromium refuses to run as root with its sandbox.
  [ "$(id -u)" != 0 ] || args+=(--no-sandbox)
  if ! timeout 120 "$chromium" "${args[@]}" "file://$(realpath "$page")" </dev/null \
    >"$work/chromium.log" 2>&1 || [ "$(head -c 5 "$work/report.pdf" 2>/dev/null)" != "%PDF-" ]; then
    echo "$prog: Chromium did not print $report:" >&2
    tail -n 5 "$work/chromium.log" >&2
    return 1
  fi

  # Written beside the PDF under another name, then renamed: a failure leaves no half PDF.
  # (The steps are checked one by one: set -e does not hold in a function whose status is
  # tested.)
  if ! tmp=$(mktemp -- "$pdf.XXXXXX") || ! cat "$work/report.pdf" >"$tmp" ||
    ! chmod "$(printf '%04o' $((0666 & ~$(umask))))" -- "$tmp" || ! mv -T -- "$tmp" "$pdf"; then
    echo "$prog: $pdf was not written" >&2
    [ -z "$tmp" ] || rm -f -- "$tmp"
    tmp=
    return 1
  fi
  tmp=
  echo "$pdf"
}

status=0
for report in "${reports[@]}"; do
  make_pdf "$report" || status=1
done
exit $status
