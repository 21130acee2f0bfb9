#!/usr/bin/env python3
"""The summary page of a collection, norl-collection.html, read as a browser would read it:
norl --all --html runs on a folder of tapes (the sample, generated tapes in sub-folders, a tape
without seats, a tape whose second listing cannot be read, a label holding characters HTML
must escape), and the page is parsed with a real HTML parser.

The page starts with its marker line and is UTF-8 without control characters; its markup
nests; it holds no script and no reference outside itself but one link a tape, a relative
address of that tape's page map, which is there; its style has a print part. Tapes in
folders whose names are no UTF-8 (code page 437's é), or hold a backslash, are named in the
summary's text so that README's bande_bytes gives back the bytes of their path, and their
links lead to their page maps. The JSON summary (--json) parses with Python's json line by
line, each line an object whose keys are the CSV's header and whose values are the CSV
row's, texts as strings and counts as whole numbers. Each row says
what the tape's row of norl-collection.csv says, in the same order; each tape's counts are
those its own page map shows; the totals are the rows' sums, and the filter counts the tapes
that are not complete, the rows it keeps.

With --browser CHROMIUM, headless Chromium also takes screenshots of the page: the mark of
each state's colour stands on its count above the table and beside each tape in that state,
and with the filter on (#a-revoir) the complete tapes are no longer drawn. In windows of
1280 x 800 and 1600 x 900, no column's right edge is past the window.

    check_collection.py NORL NORL_GEN EXAMPLES_DIR [--browser CHROMIUM]
"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bounded  # noqa: E402
import check_browser  # noqa: E402
import check_page  # noqa: E402

MARQUE = "<!DOCTYPE html><!-- norl-collection -->\n"
TEXTE_ETAT = {"complet": "complète", "a_revoir": "à revoir", "vide": "sans siège",
              "erreur": "en erreur"}
TEXTE_RAPPORTS = {"ecrits": "écrits", "gardes": "gardés", "erreur": "en erreur",
                  "perimes": "périmés", "aucun": "aucun"}
# The colours of the page's style for each state.
COULEURS = {"complet": (0x9c, 0xcb, 0xab), "a_revoir": (0xd5, 0x5e, 0x00),
            "vide": (0xf0, 0xb4, 0x00), "erreur": (0xa5, 0x4e, 0x99)}


class Failure(Exception):
    pass


# README's way back from the bande column to the bytes of the path.
def bande_bytes(bande):
    return re.sub(rb"\\(\\|x([0-9A-F]{2}))",
                  lambda m: bytes.fromhex(m[2].decode()) if m[2] else b"\\", bande.encode())


class IndexParser(check_page.PageParser):
    """The page map's checks, but for one kind of link: the relative address of a file
    beside the page, gathered for the caller to find; and the rows of the table of tapes."""

    def __init__(self):
        super().__init__()
        self.links = []
        self.rows = []  # each: classes, the th text, the td texts, the td classes
        self.totals = {}

    def check_attrs(self, tag, attrs):
        kept = []
        for name, value in attrs:
            if tag == "a" and name == "href" and value and not value.startswith("#"):
                if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^/|^\\", value) or ".." in value.split("/"):
                    self.error_at("href=%r is no relative address below the page" % value)
                self.links.append(value)
                continue
            kept.append((name, value))
        super().check_attrs(tag, kept)

    def opened(self, el):
        if el.tag == "tr" and self.inside("tbody"):
            self.rows.append({"classes": el.classes, "th": None, "td": [], "td_classes": []})

    def closed(self, el, text):
        if el.tag == "th" and self.inside("tbody"):
            self.rows[-1]["th"] = text
        elif el.tag == "td" and self.inside("tbody"):
            self.rows[-1]["td"].append(text)
            self.rows[-1]["td_classes"].append(el.classes)
        elif el.tag == "dt":
            self.dt = text
        elif el.tag == "dd" and self.dt is not None:
            self.totals[self.dt] = text
            self.dt = None
        elif el.tag == "style":
            self.styles.append(text)
        elif el.tag == "a" and el.attrs.get("href") == "#a-revoir":
            self.filter_count = text


def make_collection(tmp, gen, examples):
    col = os.path.join(tmp, "col")
    os.makedirs(os.path.join(col, "a", "b"))
    for f in ("TAPE01.1", "TAPE01.2"):
        shutil.copy(os.path.join(examples, f), col)
    for where, base, opts in (("a", "R1", "--profile realistic --seed 1"),
                              ("a/b", "D1", "--profile damaged --seed 1"),
                              ("a/b", "C1", "--profile clean --seed 2"),
                              ("", "E", "--profile clean --seed 3")):
        subprocess.run([gen] + opts.split() + ["--out", os.path.join(col, where), "--base", base],
                       check=True, stdout=subprocess.DEVNULL)
    # E has one listing, and a folder in place of its second: the tape is in error.
    os.mkdir(os.path.join(col, "E.2"))
    # A tape without seats: its leading line alone.
    with open(os.path.join(col, "VIDE.1"), "wb") as f:
        f.write(b"LISTING DE SESSION\r\n")
    # The sample again, its label holding what HTML must escape and an accent of code page 437.
    os.mkdir(os.path.join(col, "a & b"))
    for f in ("TAPE01.1", "TAPE01.2"):
        lines = open(os.path.join(examples, f), "rb").read().split(b"\n")
        for i in range(4, len(lines), 69):
            line = lines[i]
            lines[i] = line[:30] + b'A&<"B> \x82t\x82     '[:15] + line[45:]
        with open(os.path.join(col, "a & b", "X.1" if f.endswith(".1") else "X.2"), "wb") as g:
            g.write(b"\n".join(lines))
    # Folders named as DOS media name them (é in code page 437, no UTF-8), with a backslash
    # (UTF-8, the summary's escape character), and at length.
    for where in (b"ARCHIV\x82", b"a\\x82b", "archives départementales/1987/boîte-12".encode()):
        os.makedirs(os.path.join(col.encode(), where))
        shutil.copy(os.path.join(examples, "TAPE01.1"), os.path.join(col.encode(), where, b"T.1"))
    return col


def read_summary(col):
    with open(os.path.join(col, "norl-collection.csv"), newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f, delimiter=";"))
    return rows[0], rows[1:]


def check_json(col, header, rows):
    """norl-collection.jsonl says what norl-collection.csv says, a line a tape."""
    raw = open(os.path.join(col, "norl-collection.jsonl"), "rb").read()
    if raw.startswith(b"\xef\xbb\xbf") or b"\r" in raw or (raw and not raw.endswith(b"\n")):
        raise Failure("the JSON summary has a byte order mark, a CR or no final line feed")
    lines = raw.decode("utf-8").split("\n")[:-1]
    if len(lines) != len(rows):
        raise Failure("%d lines of JSON, %d rows of CSV" % (len(lines), len(rows)))
    texts = {"bande", "libelle", "identifiant", "rapports", "etat"}
    for line, row in zip(lines, rows):
        obj = json.loads(line)
        if not isinstance(obj, dict) or list(obj) != header:
            raise Failure("keys %s, the CSV's header %s" % (list(obj), header))
        for key, value in zip(header, row):
            want = value if key in texts else int(value)
            if type(obj[key]) is not type(want) or obj[key] != want:
                raise Failure("%s: %s is %r in JSON, %r in the CSV" % (row[0], key, obj[key],
                                                                      value))


def check_page_map(col, bande, row):
    """The tape's own page map counts what its row says."""
    text = open(os.path.join(col.encode(), bande_bytes(bande) + b".html"),
                "rb").read().decode("utf-8")
    page = check_page.parse_page(text)
    counts = {cls: int(n.replace("\u202f", "")) for cls, n, _ in page.summary}
    want = {"p": int(row[5]), "m": int(row[7]), "a": int(row[9]), "s": int(row[10])}
    if counts != want:
        raise Failure("%s: the page map counts %s, the summary %s" % (bande, counts, want))
    if page.filter_count != "Sièges à revoir seulement (%s)" % row[6]:
        raise Failure("%s: the page map's filter <%s>, the summary %s to look at again" %
                      (bande, page.filter_count, row[6]))


def check_index(col):
    raw = open(os.path.join(col, "norl-collection.html"), "rb").read()
    if b"\r" in raw:
        raise Failure("a carriage return in the page")
    text = raw.decode("utf-8")
    if not text.startswith(MARQUE):
        raise Failure("the page does not start with its marker line")
    if re.search(r"[\x00-\x08\x0b-\x1f\x7f]", text):
        raise Failure("a control character in the page")
    p = check_page.parse_page(text, IndexParser)
    style = "\n".join(p.styles)
    if "@media print" not in style or "@page" not in style:
        raise Failure("no print style")
    strict = check_page.strict_parse(text)

    header, rows = read_summary(col)
    check_json(col, header, rows)
    if len(p.rows) != len(rows):
        raise Failure("%d rows in the page, %d in the summary" % (len(p.rows), len(rows)))
    for got, row in zip(p.rows, rows):
        bande = row[0]
        want = row[1:12] + [TEXTE_RAPPORTS[row[12]], TEXTE_ETAT[row[13]]]
        if got["th"] != bande or got["td"] != want:
            raise Failure("row <%s> %s, the summary <%s> %s" % (got["th"], got["td"], bande, want))
        if ("r" in got["classes"]) != (row[13] != "complet"):
            raise Failure("%s: marked %s, state %s" % (bande, got["classes"], row[13]))
        if row[13] not in got["td_classes"][-1]:
            raise Failure("%s: the state's cell has classes %s" % (bande, got["td_classes"][-1]))
        # A tape without reports has no page map, and no link to one.
        if row[12] != "aucun":
            check_page_map(col, bande, row)
    links = [urllib.parse.unquote_to_bytes(link) for link in p.links]
    if links != [bande_bytes(row[0]) + b".html" for row in rows if row[12] != "aucun"]:
        raise Failure("links %s" % links)
    for link in links:
        if not os.path.isfile(os.path.join(col.encode(), link)):
            raise Failure("the link %s leads nowhere" % link)
    escaped = {row[0] for row in rows if "\\" in row[0]}
    if escaped != {"ARCHIV\\x82/T", "a\\\\x82b/T"}:
        raise Failure("names with an escape: %s" % sorted(escaped))

    def total(k):
        return str(sum(int(row[k]) for row in rows))
    want = {"Bandes": str(len(rows)), "Sièges": total(5), "Sièges à revoir": total(6),
            "Pages manquantes": total(8), "Avertissements": total(11)}
    if p.totals != want:
        raise Failure("totals %s, the rows' sums %s" % (p.totals, want))
    pas_complets = sum(1 for row in rows if row[13] != "complet")
    if p.filter_count != "Bandes à revoir seulement (%d)" % pas_complets:
        raise Failure("filter link <%s>" % p.filter_count)
    return rows, strict


def bands(rows_px, colour):
    """The bands of lines in which a pixel of colour stands, top to bottom."""
    n, inside = 0, False
    for row in rows_px:
        here = any(all(abs(a - b) <= 6 for a, b in zip(px, colour)) for px in row)
        if here and not inside:
            n += 1
        inside = here
    return n


def check_in_browser(chromium, col, rows, tmp):
    page = os.path.join(col, "norl-collection.html")
    states = [row[13] for row in rows]
    for name, fragment in (("every tape", ""), ("tapes to look at", "#a-revoir")):
        out = os.path.join(tmp, "index%s.png" % ("-filtre" if fragment else ""))
        check_browser.screenshot(chromium, page, out, fragment, size=(1500, 1000))
        _, _, px = check_browser.read_png(out)
        for state, colour in COULEURS.items():
            shown = 0 if fragment and state == "complet" else states.count(state)
            # The state's count above the table, then each tape in that state.
            if bands(px, colour) != 1 + shown:
                raise Failure("%s: %d marks of %s, %d expected" % (name, bands(px, colour),
                                                                   state, 1 + shown))
        print("ok   browser, %s" % name)
    for size in check_browser.SIZES:
        m = check_browser.measure(chromium, page, size)
        if m["right"] > m["width"]:
            raise Failure("%d x %d: a column ends at %.1f px, past the window's %d px" %
                          (size + (m["right"], m["width"])))
        print("ok   browser, %d x %d: every column in the window" % size)


def main():
    args = sys.argv[1:]
    chromium = None
    if len(args) == 5 and args[3] == "--browser":
        chromium = args[4]
        args = args[:3]
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    norl, gen, examples = (os.path.abspath(a) for a in args)
    with tempfile.TemporaryDirectory(prefix="norl-collection-") as tmp:
        col = make_collection(tmp, gen, examples)
        code, _, err = bounded.run([norl, "--all", "--html", "--json", "-j", "2", "col"], tmp)
        if code != 4:
            print("FAIL norl --all exited with %d\n%s" % (code, err.decode("cp437")[:2000]))
            return 1
        try:
            rows, strict = check_index(col)
            states = sorted(set(row[13] for row in rows))
            print("ok   %d tapes (%s), the JSON summary agrees; %s" % (len(rows), ", ".join(states),
                                            "html5lib strict parse too" if strict
                                            else "html5lib not installed"))
            if chromium:
                check_in_browser(chromium, col, rows, tmp)
        except (Failure, check_page.Failure, check_browser.Failure,
                check_browser.DevToolsError, subprocess.SubprocessError) as e:
            print("FAIL %s" % str(e).replace("\n", "\n     "))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
