#!/usr/bin/env bash
# CI: builds the Debian package in a build directory of its own, checks it with lintian (any
# error or warning fails), installs it, runs the installed norl on the sample tape and finds
# its manual page, finds norl-pdf and its page and has it refuse a CSV export, then removes
# the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
install_packages "${need[@]}"

if dpkg -s norl >/dev/null 2>&1; then
  echo "deb.sh: a norl package is already installed; remove it first (dpkg -r norl)" >&2
  exit 1
fi

# The package is built as Debian builds its own (-O2 -g, then stripped), warnings as errors.
# Its directory is CI's own: a user's build-pkg may hold other options.
build=build-ci-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORL_TESTS=OFF -DNORL_WERROR=ON
cmake --build "$build" -j2
rm -f "$build"/norl_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/norl_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
if [ "$(dpkg-deb --field "$deb" Suggests)" != "chromium, fonts-dejavu-core" ]; then
  echo "deb.sh: the package does not suggest chromium and fonts-dejavu-core" >&2
  exit 1
fi

# Informational tags (the French words of the manual page look like typos in English) are
# shown; an error or a warning fails the run.
lintian --display-info --fail-on error,warning "$deb"
echo "deb.sh: lintian finds no error and no warning"

demo=$(mktemp -d)
cleanup() {
  dpkg -r norl >/dev/null 2>&1 || true
  rm -rf "$demo"
}
trap cleanup EXIT

dpkg -i "$deb"
cp examples/TAPE01.* "$demo"/
(cd "$demo" && /usr/bin/norl TAPE01 </dev/null >stdout.txt)
cat "$demo"/stdout.txt
for ext in lst ver csv; do
  if [ ! -s "$demo/TAPE01.$ext" ]; then
    echo "deb.sh: TAPE01.$ext is missing or empty" >&2
    exit 1
  fi
done
# A second run finds the three reports and is told, from a pipe, to replace them.
(cd "$demo" && printf ooo | /usr/bin/norl TAPE01 >stdout2.txt)
if [ "$(grep -c 'existe deja' "$demo"/stdout2.txt)" -ne 3 ] ||
  [ "$(grep -c '^OK$' "$demo"/stdout2.txt)" -ne 3 ]; then
  echo "deb.sh: the second run did not replace the three reports:" >&2
  cat "$demo"/stdout2.txt >&2
  exit 1
fi
man -w norl
# The PDF recipe: installed as norl-pdf, with its manual page; a CSV export has no pages.
man -w norl-pdf
/usr/bin/norl-pdf --help | grep -q '^Usage: norl-pdf REPORT'
if (cd "$demo" && /usr/bin/norl-pdf TAPE01.csv 2>/dev/null) || [ -e "$demo/TAPE01.csv.pdf" ]; then
  echo "deb.sh: norl-pdf did not refuse a CSV export" >&2
  exit 1
fi
dpkg -r norl
for f in /usr/bin/norl /usr/bin/norl-pdf; do
  if [ -e "$f" ]; then
    echo "deb.sh: $f is still there after dpkg -r" >&2
    exit 1
  fi
done
echo "deb.sh: the package installs, runs on examples/, has norl-pdf and removes cleanly"
