#!/usr/bin/env python3
"""tools/report-pdf.sh on real reports: norl runs on the sample tape, on the sample with a
label full of bytes that HTML and sheets handle badly, and on a generated tape whose listing
and control sheet have several pages; each report is made into a PDF, read back with
poppler's pdfinfo and pdftotext.

Each PDF has one page per report page; the text of each PDF page, word for word, is the
text of its report page as code page 437 shows it (frames, accents, and the symbols of
control bytes included), so every seat number and the tape's identifier can be found; the
file gets 0666 minus the umask. An empty report makes no PDF, and a directory at the PDF's
name is left alone.

The script takes one report or more, each with its PDF beside it: two listings give two
PDFs, the second listing untouched. Nothing is lost: an input is never written over (a PDF
whose name is another input's, or a link to one, is refused); a PDF that stands already is
kept without a terminal (exit 1, said), kept by the answer n on one, replaced after o (any
other key asks again); a CSV export is refused. --help prints the usage; an unknown option
or no report is a usage error (exit 2).

    check_report_pdf.py REPORT_PDF_SH NORL NORL_GEN EXAMPLES_DIR
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

# How a page shows code page 437, control bytes and all: the page map's parser test knows.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "html"))
from check_page import cp437_shown  # noqa: E402

# 15 bytes of label: HTML's special characters, control bytes (a form feed and a tab
# among them), é, a frame character and a zero that ends the label.
LABEL = b'A&B<\x01\x0c\x82\x09\x1f\x7f>"\xc4\x00Z'

UMASK = 0o027


class Failure(Exception):
    pass


def shown(data):
    """Code page 437 lines as a sheet shows them: control bytes as their symbols."""
    return "\n".join(cp437_shown(line) for line in data.split(b"\n"))


def report_pages(data):
    """The pages of a report: its CR LF lines up to each form feed that starts a line."""
    pages = data.replace(b"\r\n", b"\n").split(b"\n\f")
    if pages[-1] != b"":
        raise Failure("the report does not end with a form feed")
    return [shown(p) for p in pages[:-1]]


def run(args, **kw):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, **kw)


def pdf_pages(pdf):
    info = run(["pdfinfo", pdf], check=True).stdout.decode()
    n = int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1))
    return [run(["pdftotext", "-f", str(k), "-l", str(k), "-enc", "UTF-8", pdf, "-"],
                check=True).stdout.decode("utf-8") for k in range(1, n + 1)]


def make_pdf(script, where, *reports, stdin=None):
    """Runs the script on reports in where; stdin None for none (/dev/null), else a file
    descriptor (a terminal's)."""
    return subprocess.run([script] + list(reports), cwd=where,
                          stdin=subprocess.DEVNULL if stdin is None else stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=lambda: os.umask(UMASK), timeout=300)


def make_pdf_on_terminal(script, where, keys, *reports):
    """Runs the script on reports with a terminal for standard input, on which keys are
    typed."""
    master, slave = pty.openpty()
    try:
        os.write(master, keys)
        return make_pdf(script, where, *reports, stdin=slave)
    finally:
        os.close(slave)
        os.close(master)


def is_pdf_of(pdf, report):
    """True when pdf is a PDF of as many pages as report has."""
    if not os.path.isfile(pdf) or open(pdf, "rb").read(5) != b"%PDF-":
        return False
    return len(pdf_pages(pdf)) == len(report_pages(open(report, "rb").read()))


def check_report(script, where, report, ident):
    data = open(os.path.join(where, report), "rb").read()
    expected = report_pages(data)
    r = make_pdf(script, where, report)
    pdf = os.path.join(where, report + ".pdf")
    if r.returncode != 0 or r.stdout != (report + ".pdf\n").encode():
        raise Failure("%s: exit %d, %s" % (report, r.returncode, r.stderr.decode()))
    mode = os.stat(pdf).st_mode & 0o7777
    if mode != 0o666 & ~UMASK:
        raise Failure("%s.pdf has mode %o" % (report, mode))
    got = pdf_pages(pdf)
    if len(got) != len(expected):
        raise Failure("%s: %d report pages, %d PDF pages" % (report, len(expected), len(got)))
    for k, (g, e) in enumerate(zip(got, expected), 1):
        if g.split() != e.split():
            gw, ew = g.split(), e.split()
            i = next((i for i in range(min(len(gw), len(ew))) if gw[i] != ew[i]),
                     min(len(gw), len(ew)))
            raise Failure("%s page %d, word %d: PDF <%s>, report <%s>" % (
                report, k, i, " ".join(gw[i:i + 3]), " ".join(ew[i:i + 3])))
    # What a reader searches for: every seat, and the tape's identifier on every page.
    text = "\n".join(got)
    if report.endswith(".ver"):
        seats = re.findall(rb"\| (\d{4}\\-?\d{3,4}) \|", data)
        words = {s.decode() for s in seats}
    else:
        seats = re.findall(rb"\|  \d{4} \| +(-?\d+) \|", data)
        words = {s.decode() for s in seats}
    if not words:
        raise Failure("%s: no seat found in the report" % report)
    missing = [w for w in sorted(words) if w not in text.split()]
    if missing:
        raise Failure("%s.pdf: seats %s not found" % (report, missing[:5]))
    for k, g in enumerate(got, 1):
        if ident not in g.split():
            raise Failure("%s.pdf page %d: identifier %s not found" % (report, k, ident))
    return len(got), len(words)


def check_several(script, tmp):
    """Several reports in one call, and what stands at their PDFs' names; yields each case's
    outcome."""
    where = os.path.join(tmp, "several")
    os.mkdir(where)
    sample = open(os.path.join(tmp, "t0", "TAPE01.lst"), "rb").read()
    sheet = open(os.path.join(tmp, "gen", "T.ver"), "rb").read()
    csv = open(os.path.join(tmp, "t0", "TAPE01.csv"), "rb").read()

    def put(name, data):
        with open(os.path.join(where, name), "wb") as f:
            f.write(data)

    def reset(files):
        for name in os.listdir(where):
            os.remove(os.path.join(where, name))
        for name, data in files.items():
            if isinstance(data, tuple):  # a link
                os.symlink(data[0], os.path.join(where, name))
            else:
                put(name, data)

    def state():
        """Every name, with its bytes, or a link's target."""
        out = {}
        for name in sorted(os.listdir(where)):
            path = os.path.join(where, name)
            out[name] = ("->", os.readlink(path)) if os.path.islink(path) else (
                open(path, "rb").read())
        return out

    def outcome(name, r, code, pdfs, kept, said=None):
        """The exit code, the PDFs made (each of its report's pages, named on standard
        output in order), and the files that must not have changed."""
        if r.returncode != code:
            return False, "%s: exit %d, not %d: %s" % (name, r.returncode, code,
                                                      r.stderr.decode(errors="replace"))
        if r.stdout.decode() != "".join(p + "\n" for p in pdfs):
            return False, "%s: standard output %r" % (name, r.stdout)
        for p in pdfs:
            if not is_pdf_of(os.path.join(where, p), os.path.join(where, p[:-4])):
                return False, "%s: %s is no PDF of its report" % (name, p)
        now = state()
        for f, data in kept.items():
            if now.get(f) != data:
                return False, "%s: %s changed" % (name, f)
        if said and said not in r.stderr.decode():
            return False, "%s: standard error does not say <%s>: %s" % (name, said, r.stderr)
        return True, "%s: exit %d, %s" % (name, code, ", ".join(pdfs) or "no PDF")

    # The second report is a report, no longer the PDF's name.
    reset({"A.lst": sample, "B.ver": sheet})
    yield outcome("two reports", make_pdf(script, where, "A.lst", "B.ver"), 0,
                  ["A.lst.pdf", "B.ver.pdf"], {"A.lst": sample, "B.ver": sheet})
    # Without a terminal, a PDF that stands is kept; the other report still gets its own.
    reset({"A.lst": sample, "A.lst.pdf": b"ancien", "B.ver": sheet})
    yield outcome("a PDF there, no terminal", make_pdf(script, where, "A.lst", "B.ver"), 1,
                  ["B.ver.pdf"], {"A.lst.pdf": b"ancien"}, "kept")
    # An input at a PDF's name, or a link there to an input, is never written over, not
    # even when the user would answer o.
    reset({"A.lst": sample, "A.lst.pdf": sample, "B.ver": sheet, "B.ver.pdf": ("A.lst",)})
    yield outcome("inputs at the PDFs' names",
                  make_pdf_on_terminal(script, where, b"ooo", "A.lst", "A.lst.pdf", "B.ver"), 1,
                  [], {"A.lst": sample, "A.lst.pdf": sample, "B.ver.pdf": ("->", "A.lst")},
                  "not written over")
    reset({"TAPE01.csv": csv, "T.CSV": csv})
    yield outcome("CSV exports", make_pdf(script, where, "TAPE01.csv", "T.CSV"), 1, [],
                  {"TAPE01.csv": csv, "T.CSV": csv}, "CSV")
    # On a terminal: n keeps, any other key asks again, o replaces.
    reset({"A.lst": sample, "A.lst.pdf": b"ancien"})
    r = make_pdf_on_terminal(script, where, b"n", "A.lst")
    yield outcome("answer n", r, 0, [], {"A.lst.pdf": b"ancien"}, "kept")
    r = make_pdf_on_terminal(script, where, b"xo", "A.lst")
    question = "Voulez-vous le remplacer (o/n) ?"
    if r.stderr.decode().count(question) != 2:
        yield False, "answer x then o: asked %d times" % r.stderr.decode().count(question)
    else:
        yield outcome("answer x then o", r, 0, ["A.lst.pdf"], {"A.lst": sample})
    for args, code in ((["--help"], 0), (["-x"], 2), ([], 2)):
        r = make_pdf(script, where, *args)
        usage = (r.stdout if code == 0 else r.stderr).decode()
        yield (r.returncode == code and "Usage: " in usage and
               (code == 0 or not r.stdout),
               "%s: exit %d, the usage" % (" ".join(args) or "no report", r.returncode))


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    script, norl, gen, examples = (os.path.abspath(a) for a in sys.argv[1:])
    failed = passed = 0
    with tempfile.TemporaryDirectory(prefix="norl-pdf-") as tmp:
        tapes = []
        for name, label in (("sample", None), ("odd label", LABEL)):
            where = os.path.join(tmp, "t%d" % len(tapes))
            os.mkdir(where)
            for f in ("TAPE01.1", "TAPE01.2"):
                data = open(os.path.join(examples, f), "rb").read()
                if label:
                    data = data.replace(b"ARCHIVES 1988-A", label)
                open(os.path.join(where, f), "wb").write(data)
            tapes.append((name, where, "TAPE01", "T001"))
        where = os.path.join(tmp, "gen")
        os.mkdir(where)
        subprocess.run([gen, "--profile", "realistic", "--seed", "1", "--seats", "30",
                        "--out", where, "--base", "T"], check=True, stdout=subprocess.DEVNULL)
        tapes.append(("generated", where, "T", None))
        for name, where, base, ident in tapes:
            r = run([norl, base], cwd=where)
            if r.returncode != 0:
                print("FAIL %s: norl exited with %d" % (name, r.returncode))
                failed += 1
                continue
            if ident is None:
                ident = re.search(rb"ID : (\S+) \|", open(os.path.join(where, base + ".lst"),
                                                          "rb").read()).group(1).decode()
            for ext in ("lst", "ver"):
                try:
                    pages, seats = check_report(script, where, base + "." + ext, ident)
                    print("ok   %s %s: %d pages, %d seats found" % (name, ext, pages, seats))
                    passed += 1
                except Failure as e:
                    print("FAIL %s %s: %s" % (name, ext, e))
                    failed += 1

        # No page, no PDF; a directory at the PDF's name stays a directory, and nothing is
        # left beside it.
        where = os.path.join(tmp, "edge")
        os.mkdir(where)
        open(os.path.join(where, "E.lst"), "wb").close()
        shutil.copy(os.path.join(tmp, "t0", "TAPE01.lst"), os.path.join(where, "D.lst"))
        os.mkdir(os.path.join(where, "D.lst.pdf"))
        for name, report in (("empty report", "E.lst"), ("directory at the PDF's name", "D.lst")):
            r = make_pdf(script, where, report)
            left = sorted(os.listdir(where))
            if (r.returncode != 1 or not r.stderr or
                    left != ["D.lst", "D.lst.pdf", "E.lst"] or
                    os.listdir(os.path.join(where, "D.lst.pdf"))):
                print("FAIL %s: exit %d, files %s" % (name, r.returncode, left))
                failed += 1
            else:
                print("ok   %s: refused" % name)
                passed += 1
        for ok, what in check_several(script, tmp):
            print("%s %s" % ("ok  " if ok else "FAIL", what))
            passed += ok
            failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
