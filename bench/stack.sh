#!/usr/bin/env bash
# Measures the deepest stack a tape's run needs, on every input of the fuzz corpus and the
# kept regressions, under `ulimit -s`: for each input, the smallest stack limit in KiB under
# which `norl [--html] T` still ends normally, found by halving. The collection's threads get
# twice the deepest (PILE_FIL in src/system/travaux.h). The figure covers the whole
# process on its main stack, its start and its environment included, so it is an upper bound
# of what one tape's audit takes in a thread.
#
#   bench/stack.sh [--build DIR]    build directory (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
case ${1:-} in
  --build) build=${2:?usage: bench/stack.sh [--build DIR]} ;;
  '') ;;
  *) echo "usage: bench/stack.sh [--build DIR]" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -DNORL_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target norl >/dev/null
norl=$PWD/$build/norl

python3 - "$norl" tests/fuzz/corpus/* tests/fuzz/regressions/* <<'EOF'
import os, shutil, subprocess, sys, tempfile

# An input is one tape, cut into listings as tests/fuzz/fuzz_tape.h says: its first byte
# chooses the console (bit 0, UTF-8) and whether the page map is written (bit 3 clear).
SEPARATEUR, LISTINGS_MAX = b"@@norl-session@@\n", 8
norl, entrees = sys.argv[1], sys.argv[2:]

def Listings(octets):
    reste, listings = octets[1:], []
    while len(listings) + 1 < LISTINGS_MAX and SEPARATEUR in reste:
        avant, reste = reste.split(SEPARATEUR, 1)
        listings.append(avant)
    return listings + [reste] if octets else []

def Passe(nKio, dossier, args, lc):
    for nom in os.listdir(dossier):
        if not nom.startswith("T."): continue
        if not nom[2:].isdigit(): os.unlink(os.path.join(dossier, nom))
    r = subprocess.run(["sh", "-c", 'ulimit -s %d && exec "$@"' % nKio, "sh", norl] + args,
                       cwd=dossier, env=dict(os.environ, LC_ALL=lc), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode in (0, 4)

pire = 0
for entree in entrees:
    octets = open(entree, "rb").read()
    dossier = tempfile.mkdtemp()
    try:
        for n, listing in enumerate(Listings(octets), 1):
            open(os.path.join(dossier, "T.%d" % n), "wb").write(listing)
        html = not octets or (octets[0] & 8) == 0
        lc = "C.UTF-8" if octets and octets[0] & 1 else "C"
        args = (["--html"] if html else []) + ["T"]
        bas, haut = 8, 8192  # in KiB: haut always passes, bas never does
        if not Passe(haut, dossier, args, lc):
            sys.exit("%s: fails even with %d KiB" % (entree, haut))
        while haut - bas > 1:
            milieu = (bas + haut) // 2
            if Passe(milieu, dossier, args, lc): haut = milieu
            else: bas = milieu
        pire = max(pire, haut)
        print("%-40s %4d KiB" % (os.path.basename(entree), haut))
    finally:
        shutil.rmtree(dossier)
print("deepest: %d KiB; twice that: %d KiB" % (pire, 2 * pire))
EOF
