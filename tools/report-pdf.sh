#!/usr/bin/env bash
# Makes a PDF of one of norl's paginated reports (BASE.lst or BASE.ver), one A4 sheet per
# report page, without CUPS:
#
#   tools/report-pdf.sh TAPE01.lst [TAPE01.lst.pdf]
#
# The report is code page 437 text with CR LF line ends and a form feed after every page.
# paps would print each CR as a line of its own and the last form feed as a blank last
# sheet, so both go before it; its 9-point monospace font fits the 77 columns and the 57
# lines of a page on a portrait A4 sheet. Needs paps and ps2pdf (Debian: apt-get install
# paps ghostscript). An empty report (a tape without seats) has no page: no PDF is made.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 REPORT [PDF]    (PDF defaults to REPORT.pdf)" >&2
  exit 2
fi
report=$1
pdf=${2:-$1.pdf}
for tool in paps ps2pdf; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (Debian: apt-get install paps ghostscript)" >&2
    exit 1
  fi
done
if [ ! -f "$report" ]; then
  echo "$0: $report: no such report" >&2
  exit 1
fi
if [ ! -s "$report" ]; then
  echo "$0: $report is empty: no page to print" >&2
  exit 1
fi

# Written beside the PDF under another name, then renamed: a failure leaves no half PDF.
tmp=$(mktemp "$pdf.XXXXXX")
trap 'rm -f "$tmp"' EXIT
tr -d '\r' <"$report" | sed '$ s/^\f$//' |
  paps --encoding=CP437 --font="Monospace 9" --paper=a4 | ps2pdf - "$tmp"
mv "$tmp" "$pdf"
trap - EXIT
echo "$pdf"
