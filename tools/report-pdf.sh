#!/usr/bin/env bash
# Makes a PDF of one of norl's paginated reports (BASE.lst or BASE.ver), one A4 sheet per
# report page, whose text can be searched and copied:
#
#   tools/report-pdf.sh TAPE01.lst [TAPE01.lst.pdf]
#
# The report is code page 437 text with CR LF line ends and a form feed after every page. It
# becomes a small HTML page in UTF-8, one <pre> a report page, each after the first on a new
# sheet, which headless Chromium prints to PDF: the PDF holds real text in an embedded
# monospace font (DejaVu Sans Mono), frames and accents included, so pdftotext and a
# viewer's search find every seat number. A 10-point font fits the 77 columns and the 57
# lines of a page on a portrait sheet. Needs Chromium and iconv (Debian: apt-get install
# chromium fonts-dejavu-core; CHROMIUM names another binary). An empty report (a tape
# without seats) has no page: no PDF is made. The PDF gets the mode of a new file, 0666
# minus the umask, and replaces what stood at its name only once it is complete.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 REPORT [PDF]    (PDF defaults to REPORT.pdf)" >&2
  exit 2
fi
report=$1
pdf=${2:-$1.pdf}
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || ! command -v "$chromium" >/dev/null; then
  echo "$0: Chromium is missing (Debian: apt-get install chromium fonts-dejavu-core)" >&2
  exit 1
fi
if [ ! -f "$report" ]; then
  echo "$0: $report: no such report" >&2
  exit 1
fi
if [ ! -s "$report" ]; then
  echo "$0: $report is empty: no page to print" >&2
  exit 1
fi
if [ -d "$pdf" ]; then
  echo "$0: $pdf is a directory" >&2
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

page=$work/report.html
{
  printf '<!DOCTYPE html>\n<html lang="fr">\n<head>\n<meta charset="utf-8">\n<title>'
  printf '%s' "$(basename -- "$report")" | escape
  printf '</title>\n<style>\n'
  printf '@page{size:A4 portrait;margin:12mm 15mm}\n'
  printf 'body{margin:0}\n'
  printf 'pre{margin:0;font:10pt/1.17 "DejaVu Sans Mono",monospace;white-space:pre}\n'
  printf 'pre+pre{break-before:page}\n'
  printf '</style>\n</head>\n<body>\n<pre>'
  tr -d '\r' <"$report" | iconv -f CP437 -t UTF-8 | escape | LC_ALL=C sed "${controls[@]}"
  printf '</pre>\n</body>\n</html>\n'
} >"$page"

args=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile"
  --no-pdf-header-footer --print-to-pdf="$work/report.pdf")
# Chromium refuses to run as root with its sandbox.
[ "$(id -u)" != 0 ] || args+=(--no-sandbox)
if ! timeout 120 "$chromium" "${args[@]}" "file://$(realpath "$page")" </dev/null \
  >"$work/chromium.log" 2>&1 || [ "$(head -c 5 "$work/report.pdf" 2>/dev/null)" != "%PDF-" ]; then
  echo "$0: Chromium did not print $report:" >&2
  tail -n 5 "$work/chromium.log" >&2
  exit 1
fi

# Written beside the PDF under another name, then renamed: a failure leaves no half PDF.
tmp=$(mktemp -- "$pdf.XXXXXX")
cat "$work/report.pdf" >"$tmp"
chmod "$(printf '%04o' $((0666 & ~$(umask))))" -- "$tmp"
mv -T -- "$tmp" "$pdf"
tmp=
echo "$pdf"
