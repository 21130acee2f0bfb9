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

    check_report_pdf.py REPORT_PDF_SH NORL NORL_GEN EXAMPLES_DIR
"""
import os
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


def make_pdf(script, where, report, pdf=None):
    args = [script, report] + ([pdf] if pdf else [])
    return run(args, cwd=where, preexec_fn=lambda: os.umask(UMASK))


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
        shutil.copy(os.path.join(tmp, "t0", "TAPE01.lst"), where)
        os.mkdir(os.path.join(where, "dir.pdf"))
        cases = (("empty report", ["E.lst"]),
                 ("directory at the PDF's name", ["TAPE01.lst", "dir.pdf"]))
        for name, args in cases:
            r = make_pdf(script, where, *args)
            left = sorted(os.listdir(where))
            if (r.returncode != 1 or not r.stderr or
                    left != ["E.lst", "TAPE01.lst", "dir.pdf"] or
                    os.listdir(os.path.join(where, "dir.pdf"))):
                print("FAIL %s: exit %d, files %s" % (name, r.returncode, left))
                failed += 1
            else:
                print("ok   %s: refused" % name)
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
