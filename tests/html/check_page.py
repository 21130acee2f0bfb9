#!/usr/bin/env python3
"""The page map read as a browser would read it: norl --html runs on the sample tape and on
tapes from the listing generator, and each page is parsed with a real HTML parser.

On every page: the markup nests (every element closed in order, self-closing only inside SVG);
it holds no reference outside itself (no script, no src, no href but to an anchor of the
page, no url() and no @import in its style); the tape's label, identifier, size and session
count are shown; the summary counts what the rows show; every seat of the control sheet has
one group of rows, in its order, whose id is its year and seat as the rows print them; the
years link to their first seat and count their seats; the text of each row, written the export's way, is the
matching line of BASE.csv, and of the generator's truth where the tape has one; and each
strip, read rectangle by rectangle, covers its seat's pages once, one rectangle a run, in
the state the seat's rows give each page. Over all the tapes, every state is drawn and a
strip reaches page 2099.

When html5lib is installed (Debian: python3-html5lib), every page is also parsed by it in
strict mode, which fails at the first parse error of the HTML standard.

    check_page.py NORL NORL_GEN EXAMPLES_DIR
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

import bounded

# The symbols code page 437 draws for bytes 0x00 to 0x1F and 0x7F, as the page shows them.
CONTROLE = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def cp437_shown(data):
    """Code page 437 bytes as the page shows them."""
    out = []
    for b in data:
        if b < 0x20:
            out.append(CONTROLE[b])
        elif b == 0x7F:
            out.append("⌂")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
SVG = {"svg", "rect", "g", "path", "title", "defs", "use"}
FORBIDDEN_TAGS = {"script", "link", "iframe", "frame", "object", "embed", "img", "base", "audio",
                  "video", "source", "picture", "form", "noscript"}
REFERENCE_ATTRS = {"src", "href", "xlink:href", "action", "formaction", "data", "poster",
                   "srcset", "background", "cite", "longdesc", "manifest", "ping"}


class Failure(Exception):
    pass


class Element:
    def __init__(self, tag, attrs):
        self.tag = tag
        self.attrs = dict(attrs)
        self.classes = (self.attrs.get("class") or "").split()
        self.parts = []  # its text, nested elements' included
        self.cells = []  # for a tr: the texts of its cells that are not the strip
        self.bold = None  # for an li: the text of its <b>


class PageParser(html.parser.HTMLParser):
    """Checks nesting and references, and gathers the tape, the summary and the seats."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.ids = set()
        self.anchors = []
        self.styles = []
        self.text_of = {}  # what a dt names -> the text of its dd
        self.dt = None
        self.summary = []  # (class, number, text after it)
        self.filter_count = None
        self.seats = []  # each: id, classes, th texts, viewbox, rects, rows, label, vide
        self.years = []  # the years' links: (tag, href, text)

    def error_at(self, message):
        line, col = self.getpos()
        self.errors.append("line %d col %d: %s" % (line, col, message))

    def handle_starttag(self, tag, attrs):
        self.check_attrs(tag, attrs)
        el = Element(tag, attrs)
        self.opened(el)
        if tag in VOID:
            self.closed(el, "")
        else:
            self.stack.append(el)

    def handle_startendtag(self, tag, attrs):
        self.check_attrs(tag, attrs)
        if tag not in SVG and tag not in VOID:
            self.error_at("<%s/> closes itself outside SVG" % tag)
        el = Element(tag, attrs)
        self.opened(el)
        self.closed(el, "")

    def handle_endtag(self, tag):
        if tag in VOID:
            self.error_at("</%s> of a void element" % tag)
            return
        if not self.stack or self.stack[-1].tag != tag:
            self.error_at("</%s> closes <%s>" % (tag, self.stack[-1].tag if self.stack else "nothing"))
            return
        el = self.stack.pop()
        text = "".join(el.parts)
        if self.stack:
            self.stack[-1].parts.append(text)
        self.closed(el, text)

    def handle_data(self, data):
        if self.stack:
            self.stack[-1].parts.append(data)

    def check_attrs(self, tag, attrs):
        if tag in FORBIDDEN_TAGS:
            self.error_at("<%s> in the page" % tag)
        for name, value in attrs:
            value = value or ""
            if name == "id":
                self.ids.add(value)
            if name.startswith("on"):
                self.error_at("script attribute %s" % name)
            if name in REFERENCE_ATTRS:
                if not value.startswith("#"):
                    self.error_at("%s=%r refers outside the page" % (name, value))
                else:
                    self.anchors.append(value[1:])
            if name == "style":
                self.styles.append(value)
            if tag == "meta" and name == "http-equiv":
                self.error_at("<meta http-equiv>")

    # ---- What the page says ----------------------------------------------------------

    def inside(self, tag, cls=None):
        return any(e.tag == tag and (cls is None or cls in e.classes) for e in self.stack)

    def opened(self, el):
        if el.tag == "tbody":
            self.seats.append({"id": el.attrs.get("id"), "classes": el.classes, "th": [],
                               "viewbox": None, "rects": [], "rows": [], "label": None,
                               "vide": False})
        elif el.tag == "svg" and self.inside("td", "c"):
            self.seats[-1]["viewbox"] = el.attrs.get("viewbox")
        elif el.tag == "rect" and self.inside("td", "c"):
            a = el.attrs
            self.seats[-1]["rects"].append((int(a["x"]), int(a["width"]), a["class"]))

    def closed(self, el, text):
        parent = self.stack[-1] if self.stack else None
        if el.tag == "style":
            self.styles.append(text)
        elif el.tag == "dt":
            self.dt = text
        elif el.tag == "dd" and self.dt is not None:
            self.text_of[self.dt] = text
            self.dt = None
        elif el.tag == "b" and parent is not None and parent.tag == "li":
            parent.bold = text
        elif el.tag == "li" and el.bold is not None:
            self.summary.append((el.classes[0] if el.classes else None, el.bold,
                                 text[len(el.bold):]))
        elif el.tag == "a" and el.attrs.get("href") == "#a-revoir":
            self.filter_count = text
        elif el.tag in ("a", "span") and self.inside("nav", "annees"):
            self.years.append((el.tag, el.attrs.get("href"), text))
        elif el.tag == "span" and self.inside("td", "c"):
            self.seats[-1]["label"] = text
        elif el.tag == "th" and self.inside("tbody"):
            self.seats[-1]["th"].append(text)
        elif el.tag == "td" and self.inside("tbody"):
            if "vide" in el.classes:
                self.seats[-1]["vide"] = True
            elif "c" not in el.classes:
                parent.cells.append(text)
        elif el.tag == "tr" and self.inside("tbody") and el.cells:
            self.seats[-1]["rows"].append(el.cells)


def parse_page(text, parser=PageParser):
    """Parses text with parser (PageParser or a kind of it) and checks what every page of
    norl must be: nested, no url() or @import in its style, every anchor an element's id."""
    p = parser()
    p.feed(text)
    p.close()
    if p.stack:
        p.errors.append("unclosed at the end: %s" % p.stack)
    style = "\n".join(p.styles)
    if re.search(r"url\s*\(", style, re.I):
        p.errors.append("url() in the style")
    if re.search(r"@import", style, re.I):
        p.errors.append("@import in the style")
    for anchor in p.anchors:
        if anchor not in p.ids:
            p.errors.append("#%s names no element" % anchor)
    if p.errors:
        raise Failure("\n".join(p.errors[:20]))
    return p


def strict_parse(text):
    """Parses with html5lib in strict mode when it is there; returns whether it was."""
    try:
        import html5lib
    except ImportError:
        return False
    html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(text)
    return True


# ---- From the rows to the pages ----------------------------------------------------------

def pages_of(field):
    """The pages of a cell: "" none, "12" one, "3 à 7" a range."""
    if field == "":
        return []
    m = re.fullmatch(r"(\d+)(?: à (\d+))?", field)
    if not m:
        raise Failure("cell <%s> is not a range" % field)
    a = int(m.group(1))
    b = int(m.group(2)) if m.group(2) else a
    if b <= a and m.group(2):
        raise Failure("range <%s> runs backwards" % field)
    return list(range(a, b + 1))


def expected_states(rows):
    """Each page of the strip and its state, from the seat's rows alone: page 0 when an
    anomaly starts there, then up to the last present page; a page counted twice or more is
    an anomaly, else a missing page is missing, else a page a substitution stands in for is
    one, else it is present once."""
    present, missing, anomaly, subst = set(), set(), set(), set()
    for f_present, f_missing, f_anomaly, f_subst in rows:
        present.update(pages_of(f_present))
        missing.update(pages_of(f_missing))
        anomaly.update(pages_of(f_anomaly))
        if f_subst:
            m = re.fullmatch(r"(\d+) -> (.{7})", f_subst, re.S)
            if not m:
                raise Failure("substitution cell <%s>" % f_subst)
            subst.add(int(m.group(1)))
    zero = 0 in anomaly
    if not present and not zero:
        return {}
    first = 0 if zero else 1
    last = max(present) if present else 0
    states = {}
    for page in range(first, last + 1):
        if page == 0:
            states[page] = "z"
        elif page in anomaly:
            states[page] = "a"
        elif page in missing:
            states[page] = "m"
        elif page in subst:
            states[page] = "s"
        elif page in present:
            states[page] = "p"
        else:
            raise Failure("page %d of the strip is in no cell" % page)
    return states


def drawn_states(seat):
    """Each page of the strip and its state, from its rectangles: they must follow each other
    from x = 0 to the width of the drawing, each a maximal run."""
    if not seat["rects"]:
        if seat["viewbox"] is not None:
            raise Failure("an empty drawing")
        return {}
    m = re.fullmatch(r"0 0 (\d+) 1", seat["viewbox"] or "")
    if not m:
        raise Failure("viewBox <%s>" % seat["viewbox"])
    width = int(m.group(1))
    x, states, previous = 0, [], None
    for rx, rw, cls in seat["rects"]:
        if rx != x or rw < 1:
            raise Failure("rectangle at %d, width %d, where %d was expected" % (rx, rw, x))
        if cls == previous:
            raise Failure("two rectangles of class %s follow each other" % cls)
        states.extend([cls] * rw)
        x += rw
        previous = cls
    if x != width:
        raise Failure("rectangles reach %d of a drawing %d wide" % (x, width))
    first = 0 if states[0] == "z" else 1
    return {first + i: s for i, s in enumerate(states)}


# ---- One tape ----------------------------------------------------------------------------

def run_norl(norl, where, base):
    try:
        code, out, _ = bounded.run([norl, "--html", base], where)
    except bounded.Runaway as e:
        raise Failure(str(e)) from None
    if code != 0:
        raise Failure("norl exited with %d" % code)
    for ext in ("lst", "ver", "csv", "html"):
        step = "Creation de [%s.%s] en cours...OK\n\n" % (base, ext)
        if step.encode() not in out:
            raise Failure("no OK for %s.%s" % (base, ext))


def read_truth(path):
    """The truth's label, identifier, size, sessions, seats and export lines (cp437 text)."""
    if not os.path.exists(path):
        return None
    lines = open(path, "rb").read().decode("cp437").split("\n")
    truth = {"full": False, "seats": [], "csv": []}
    i = 0
    while i < len(lines):
        line = lines[i]
        if line == "check full":
            truth["full"] = True
        elif line.startswith("seats "):
            n = int(line.split()[1])
            truth["seats"] = [tuple(int(v) for v in lines[i + 1 + k].split()[1:3])
                              for k in range(n)]
            i += n
        elif line.startswith("csv "):
            n = int(line.split()[1])
            truth["csv"] = lines[i + 1:i + 1 + n]
            i += n
        i += 1
    return truth


def check_tape(norl, where, base, seen):
    run_norl(norl, where, base)
    raw = open(os.path.join(where, base + ".html"), "rb").read()
    if b"\r" in raw:
        raise Failure("a carriage return in the page")
    text = raw.decode("utf-8")  # strict: fails on any byte that is not UTF-8
    if re.search(r"[\x00-\x08\x0b-\x1f\x7f]", text):
        raise Failure("a control character in the page")
    if not text.startswith('<!DOCTYPE html>\n<html lang="fr">\n'):
        raise Failure("the page does not start as an HTML page in French")
    if '<meta charset="utf-8">' not in text:
        raise Failure("no <meta charset=\"utf-8\">")
    page = parse_page(text)
    seen["strict"] = strict_parse(text)

    # The tape, as the control sheet's header shows it.
    ver = open(os.path.join(where, base + ".ver"), "rb").read()
    sheet_seats = [(int(y), int(s)) for y, s in re.findall(rb"\| (\d{4})\\(-?\d{3,4}) \|", ver)]
    head = re.search(rb"\| Bande : (.{15})\s*(-?\d+) Ko\s+(\d+) session\(s\)\s+ID : (.*) \|\r\n",
                     ver)
    if head:
        label, size, sessions, ident = head.groups()
        expected = {"Bande": cp437_shown(label), "Taille": "%s Ko" % int(size),
                    "Sessions": str(int(sessions)), "Identifiant": cp437_shown(ident)}
        shown = dict(page.text_of)
        shown["Taille"] = shown.get("Taille", "").replace("\u202f", "")
        for name, value in expected.items():
            if shown.get(name) != value:
                raise Failure("%s shows <%s>, the sheet <%s>" % (name, shown.get(name), value))
    ident = page.text_of.get("Identifiant")
    if ident == "—":
        ident = ""

    # Seats: those of the sheet, in its order; the rows, the export's lines.
    html_seats = []
    html_csv = []
    for seat in page.seats:
        if len(seat["th"]) != 2:
            raise Failure("a seat group with %d headers" % len(seat["th"]))
        year, number = int(seat["th"][0]), int(seat["th"][1])
        html_seats.append((year, number))
        if seat["vide"] and seat["rows"]:
            raise Failure("seat %d\\%d is empty and has rows" % (year, number))
        for row in seat["rows"]:
            if len(row) != 4:
                raise Failure("seat %d\\%d: a row of %d cells" % (year, number, len(row)))
            html_csv.append("%s;%d;%d;%s;" % (ident, year, number,
                                             ";".join(c.replace(" à ", " a ") for c in row)))
        try:
            states = expected_states(seat["rows"])
            drawn = drawn_states(seat)
        except Failure as e:
            raise Failure("seat %d\\%d: %s" % (year, number, e))
        if states != drawn:
            diff = [p for p in sorted(set(states) | set(drawn)) if states.get(p) != drawn.get(p)]
            raise Failure("seat %d\\%d: page %d is %s in the rows, drawn %s" %
                          (year, number, diff[0], states.get(diff[0]), drawn.get(diff[0])))
        if drawn:
            if seat["label"] != "p. %d" % max(drawn):
                raise Failure("seat %d\\%d: label <%s>" % (year, number, seat["label"]))
            seen["states"].update(drawn.values())
            if max(drawn) == 2099:
                seen["2099"] = True
        needs = any(r[1] or r[2] or r[3] for r in seat["rows"])
        if needs != ("r" in seat["classes"]):
            raise Failure("seat %d\\%d: needs work %s, marked %r" %
                          (year, number, needs, seat["classes"]))
        seen["seats"] += 1
    if html_seats != sheet_seats:
        raise Failure("the page's seats are not the sheet's")
    check_years(page)
    csv = open(os.path.join(where, base + ".csv"), "rb").read()
    csv_lines = [cp437_shown(line) for line in csv.split(b"\r\n")[:-1]] if csv else []
    if html_csv != csv_lines:
        diff = next(i for i in range(max(len(html_csv), len(csv_lines)))
                    if i >= len(html_csv) or i >= len(csv_lines) or html_csv[i] != csv_lines[i])
        raise Failure("row %d: page <%s>, export <%s>" % (
            diff, html_csv[diff] if diff < len(html_csv) else "none",
            csv_lines[diff] if diff < len(csv_lines) else "none"))
    truth = read_truth(os.path.join(where, base + ".truth"))
    if truth and truth["full"]:
        if html_csv != [cp437_shown(l.encode("cp437")) for l in truth["csv"]]:
            raise Failure("the page's rows are not the truth's")
        if html_seats != truth["seats"]:
            raise Failure("the page's seats are not the truth's")
        seen["truth"] += 1

    # The summary counts what the rows show.
    def count(pred):
        return sum(1 for seat in page.seats if any(pred(r) for r in seat["rows"]))
    counts = {"p": len(page.seats), "m": count(lambda r: r[1]), "a": count(lambda r: r[2]),
              "s": count(lambda r: r[3])}
    for cls, number, _ in page.summary:
        if int(number.replace("\u202f", "")) != counts[cls]:
            raise Failure("summary %s shows %s, the rows %d" % (cls, number, counts[cls]))
    if len(page.summary) != 4:
        raise Failure("a summary of %d counts" % len(page.summary))
    a_revoir = sum(1 for seat in page.seats if "r" in seat["classes"])
    if page.filter_count != "Sièges à revoir seulement (%d)" % a_revoir:
        raise Failure("filter link <%s>" % page.filter_count)


def check_years(page):
    """Each seat's id is its year and seat as its row prints them, once in the page; the
    years, when there are seats, each count theirs and link to the first, or show 0 without
    a link."""
    ids = []
    for seat in page.seats:
        expected = "%s-%s" % (seat["th"][0], seat["th"][1])
        if seat["id"] != expected:
            raise Failure("seat %s\\%s has id %r" % (seat["th"][0], seat["th"][1], seat["id"]))
        ids.append(expected)
    if len(set(ids)) != len(ids):
        raise Failure("two seats have the same id")
    if not page.seats:
        if page.years:
            raise Failure("years shown for a tape without seats")
        return
    if len(page.years) != 4:
        raise Failure("%d years shown" % len(page.years))
    for year, (tag, href, text) in zip(range(1987, 1991), page.years):
        of_year = [seat for seat in page.seats if seat["th"][0] == str(year)]
        n = len(of_year)
        want = "%d %d %s" % (year, n, "sièges" if n > 1 else "siège")
        if text.replace("\u202f", "") != want:
            raise Failure("year %d shows <%s>, not <%s>" % (year, text, want))
        link = "#" + of_year[0]["id"] if of_year else None
        if (tag, href) != (("a", link) if of_year else ("span", None)):
            raise Failure("year %d: <%s href=%s>, first seat %s" % (year, tag, href, link))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    norl, gen, examples = (os.path.abspath(a) for a in sys.argv[1:])
    tapes = [("sample", None)]
    gen_cases = [
        "--profile clean --seed 1",
        "--profile clean --seed 2 --seats 2 --pages 2000",
        "--profile realistic --seed 1",
        "--profile realistic --seed 2 --sessions 4 --reselect",
        "--profile realistic --seed 3 --breaks",
        "--profile realistic --seed 4 --seats 40 --pages 30",
        "--profile damaged --seed 1",
        "--profile damaged --seed 2 --reselect --breaks",
        "--profile damaged --seed 3 --seats 30",
    ]
    tapes += [(opts, opts.split()) for opts in gen_cases]
    seen = {"states": set(), "2099": False, "seats": 0, "truth": 0, "strict": False}
    failed = 0
    with tempfile.TemporaryDirectory(prefix="norl-html-") as tmp:
        for n, (name, opts) in enumerate(tapes):
            where = os.path.join(tmp, "t%d" % n)
            os.mkdir(where)
            if opts is None:
                for f in ("TAPE01.1", "TAPE01.2"):
                    shutil.copy(os.path.join(examples, f), where)
                base = "TAPE01"
            else:
                base = "T"
                subprocess.run([gen] + opts + ["--out", where, "--base", base], check=True,
                               stdout=subprocess.DEVNULL)
            try:
                check_tape(norl, where, base, seen)
                print("ok   %s" % name)
            except Failure as e:
                failed += 1
                print("FAIL %s\n     %s" % (name, str(e).replace("\n", "\n     ")))
    for state in "pmasz":
        if state not in seen["states"]:
            failed += 1
            print("FAIL no strip draws state %s" % state)
    if not seen["2099"]:
        failed += 1
        print("FAIL no strip reaches page 2099")
    print("%d seats checked, %d tapes against their truth; %s" % (
        seen["seats"], seen["truth"],
        "html5lib strict parse too" if seen["strict"] else "html5lib not installed"))
    print("%d passed, %d failed" % (len(tapes) - min(failed, len(tapes)), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
