"""A collection walked over files that are not listings: every section-1 manual page of this
system (decompressed), every package's copyright file and the common licences, each copied
under a tape's name. norl --all writes no report beside any that gives no seat: its row says
vide and aucun, its line 'aucun rapport'; a file that happens to give seats gets its reports
as any tape does.

    check_not_listings.py NORL
"""
import csv
import glob
import gzip
import io
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "html"))
import bounded  # noqa: E402


def sources():
    """The files to copy, in a fixed order: (tape name, bytes)."""
    pages = sorted(glob.glob("/usr/share/man/man1/*"))
    for i, path in enumerate(pages):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:  # a link to a page that is not installed
            continue
        if path.endswith(".gz"):
            try:
                data = gzip.decompress(data)
            except (OSError, EOFError):
                continue
        yield "M%05d" % i, data
    for i, path in enumerate(sorted(glob.glob("/usr/share/doc/*/copyright"))):
        with open(path, "rb") as f:
            yield "C%05d" % i, f.read()
    for i, path in enumerate(sorted(glob.glob("/usr/share/common-licenses/*"))):
        if os.path.isfile(path):
            with open(path, "rb") as f:
                yield "L%05d" % i, f.read()


def main():
    norl = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        col = os.path.join(tmp, "col")
        os.mkdir(col)
        bandes = []
        for name, data in sources():
            with open(os.path.join(col, name + ".1"), "wb") as f:
                f.write(data)
            bandes.append(name)
        if len(bandes) < 10:
            print("too few files to copy on this system: %d" % len(bandes))
            return 1
        code, out, err = bounded.run([norl, "--all", "col"], tmp)
        if code not in (4, 5):
            print("exit code %d\n%s" % (code, err.decode(errors="replace")[:2000]))
            return 1
        with open(os.path.join(col, "norl-collection.csv"), encoding="utf-8-sig", newline="") as f:
            rows = {r["bande"]: r for r in csv.DictReader(f, delimiter=";")}
        lines = out.decode("cp437").splitlines()
        failures = []
        vides = 0
        for name in bandes:
            row = rows.get(name)
            reports = [e for e in ("lst", "ver", "csv", "html")
                       if os.path.lexists(os.path.join(col, name + "." + e))]
            if row is None:
                failures.append("%s: no summary row" % name)
            elif row["sieges"] == "0":
                vides += 1
                if row["rapports"] != "aucun" or reports:
                    failures.append("%s: no seat, rapports %s, reports %s"
                                    % (name, row["rapports"], reports))
            elif row["etat"] != "erreur" and sorted(reports) != ["csv", "lst", "ver"]:
                failures.append("%s: %s seats and reports %s" % (name, row["sieges"], reports))
        sans = sum(1 for line in lines if line.endswith(", aucun rapport"))
        if sans != vides:
            failures.append("%d lines say 'aucun rapport' for %d tapes without seat" % (sans, vides))
        if failures:
            print("\n".join(failures[:50]))
            return 1
        print("%d files, %d without seat: no report beside any" % (len(bandes), vides))
        return 0


if __name__ == "__main__":
    sys.exit(main())
