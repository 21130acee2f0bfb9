#!/usr/bin/env python3
"""The page map in a real browser: norl --html writes the sample tape's page, headless
Chromium takes screenshots of it, and the pixels show the strips drawn.

The sample's six seats give six strips, one under the other in the listing's order. In each,
the pixel at the middle of a page has the colour of that page's state: 1987\\0012 is missing
pages 31 to 34 and has page 22 twice, 1988\\0042 has page 11 through a substitute, 1989\\0005
page 4 twice, and every other page of the sample is present once. With the page's filter on
(#a-revoir), only the three strips of the seats that need work are left. The legend names
each state of a page with its own word beside a swatch of that state's colour, the colour
its pages have in the strips, and shows the bar that marks a seat to look at again.

With --gen, in place of the sample's checks, on generated tapes. The page of 800 seats (two
tables, the second laid out only when it comes near the screen), opened at a seat's id in
the second table and at the link of a year, shows that seat's strip just below the table's
head that stays at the top: the browser is asked through its DevTools protocol where the
seat stands, and the screenshot shows its strip there. The page of a tape of several
printed sheets, printed to PDF and read back with pdftotext, names the tape (base name,
label and identifier) on every sheet and numbers each, "Page k sur n"; printed with the
filter on (#a-revoir), every sheet says so as well, and without it none does. The page of a
tape whose cells are as long as cells get (2088 à 2099 beside an anomaly, a substitution of
four figures) fits windows of 1280 x 800 and 1600 x 900: no column's right edge past the
window, and the text of a cell at least half an em from the next one's, measured by the
browser.

The PNG is decoded here, with zlib alone.

    check_browser.py CHROMIUM NORL EXAMPLES_DIR [--save PNG]
    check_browser.py CHROMIUM NORL EXAMPLES_DIR --gen NORL_GEN PDFTOTEXT

--save also writes a screenshot of the page, sized for the README, to PNG.
"""
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import bounded
from devtools import Browser, DevToolsError

# The colours of the page's style: present once, missing, anomaly, substitution, page 0.
COLOURS = {"p": (0x9c, 0xcb, 0xab), "m": (0xd5, 0x5e, 0x00), "a": (0xf0, 0xb4, 0x00),
           "s": (0x00, 0x72, 0xb2), "z": (0xa5, 0x4e, 0x99)}

# The sample's seats in the listing's order: pages of the strip, and the pages whose state is
# not "present once".
SEATS = [
    ("1987\\0003", 8, {}),
    ("1987\\0012", 45, {22: "a", 31: "m", 32: "m", 33: "m", 34: "m"}),
    ("1988\\0007", 15, {}),
    ("1988\\0042", 20, {11: "s"}),
    ("1989\\0005", 8, {4: "a"}),
    ("1990\\0100", 25, {}),
]
A_REVOIR = [SEATS[1], SEATS[3], SEATS[4]]
# The legend, in its order: each state with its word, then the bar of a seat that needs work.
LEGEND = [("p", "présente une fois"), ("m", "manquante"),
          ("a", "présente plusieurs fois (anomalie)"),
          ("s", "remplacée par une autre page (substitution)"),
          ("z", "page 0, qui ne devrait pas exister (comptée en anomalie)")]
BAR = "siège à revoir : pages manquantes, anomalies ou substitutions"
WIDTH, HEIGHT = 1280, 800
SAVE_SIZE = (1200, 640)


class Failure(Exception):
    pass


def read_png(path):
    """Width, height and rows of RGB triples of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("%s is not a PNG" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure("PNG of depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def state_of(pixel):
    for state, colour in COLOURS.items():
        if all(abs(a - b) <= 8 for a, b in zip(pixel, colour)):
            return state
    return None


def longest_run(row):
    """The longest run of pixels of the strips' colours in a line: (first x, last x). Two
    pixels of another colour inside it, where the edge of a rectangle blends two colours, do
    not end it."""
    best, start, last = (0, -1), None, None
    for x, px in enumerate(row + [(-100, -100, -100)] * 3):
        if state_of(px) is not None:
            if start is None:
                start = x
            last = x
        elif start is not None and x - last > 2:
            if last - start > best[1] - best[0]:
                best = (start, last)
            start = None
    return best


def strips_of(rows):
    """The strips of a screenshot, top to bottom: (y of the middle, first x, last x). A strip
    is a band at least 8 lines high of lines that each hold a run of 200 pixels or more of
    the strips' colours: the legend's swatches are shorter, the summary's coloured borders
    thinner."""
    bands, start = [], None
    for y, row in enumerate(rows + [[]]):
        x0, x1 = longest_run(row)
        if x1 - x0 + 1 >= 200:
            if start is None:
                start = y
        elif start is not None:
            if y - start >= 8:
                middle = (start + y - 1) // 2
                bands.append((middle,) + longest_run(rows[middle]))
            start = None
    return bands


def check_strips(path, seats):
    _, _, rows = read_png(path)
    bands = strips_of(rows)
    if len(bands) != len(seats):
        raise Failure("%s: %d strips drawn, %d seats" % (os.path.basename(path), len(bands),
                                                         len(seats)))
    for (y, x0, x1), (name, pages, states) in zip(bands, seats):
        width = x1 - x0 + 1
        for page in range(1, pages + 1):
            x = x0 + int((page - 0.5) * width / pages)
            got = state_of(rows[y][x])
            want = states.get(page, "p")
            if got != want:
                raise Failure("%s: page %d at (%d, %d) is %s, not %s (pixel %s)" %
                              (name, page, x, y, got, want, rows[y][x]))


# Each item of the legend: its text, and the box of its swatch, in the window's pixels.
LEGEND_JS = """[...document.querySelectorAll('.legende li')].map((li) => {
  const r = li.querySelector('svg, span').getBoundingClientRect();
  return {text: li.textContent, x: r.left, y: r.top, w: r.width, h: r.height};
})"""


def check_legend(chromium, page, tmp):
    """The legend's items in the browser, each swatch's colour read from a screenshot at its
    middle; the bar's swatch is white with the colour of missing pages at its left edge."""
    with Browser(chromium, WIDTH, HEIGHT) as browser:
        browser.open("file://" + os.path.abspath(page))
        items = browser.evaluate(LEGEND_JS)
        shot = os.path.join(tmp, "legend.png")
        png = browser.call("Page.captureScreenshot", format="png")["data"]
        open(shot, "wb").write(base64.b64decode(png))
    _, _, rows = read_png(shot)
    texts = [item["text"] for item in items]
    if texts != [word for _, word in LEGEND] + [BAR]:
        raise Failure("the legend says %s" % texts)
    for item, (state, word) in zip(items, LEGEND):
        x, y = int(item["x"] + item["w"] / 2), int(item["y"] + item["h"] / 2)
        if state_of(rows[y][x]) != state:
            raise Failure("<%s> is drawn %s at (%d, %d), not in the colour of %s" %
                          (word, rows[y][x], x, y, state))
    bar = items[-1]
    y = int(bar["y"] + bar["h"] / 2)
    edge, middle = rows[y][int(bar["x"] + 2)], rows[y][int(bar["x"] + bar["w"] / 2)]
    if state_of(edge) != "m" or middle != (255, 255, 255):
        raise Failure("the bar's swatch is %s at its left edge and %s in its middle" %
                      (edge, middle))
    return len(items)


def run_norl(norl, base, where):
    """Writes the page map of tape base in where, within the suite's bounds on a run."""
    code, _, err = bounded.run([os.path.abspath(norl), "--html", base], where)
    if code != 0:
        raise Failure("norl exited with %d\n%s" % (code, err.decode("cp437")))


def run_chromium(chromium, page, out, options, fragment=""):
    profile = tempfile.mkdtemp(prefix="norl-chromium-")
    try:
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile] + options
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        args.append("file://" + os.path.abspath(page) + fragment)
        subprocess.run(args, check=True, timeout=120, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if not os.path.exists(out):
        raise Failure("nothing from Chromium at %s" % os.path.basename(out))


def screenshot(chromium, page, out, fragment="", size=(WIDTH, HEIGHT)):
    run_chromium(chromium, page, out, ["--hide-scrollbars", "--force-device-scale-factor=1",
                                       "--screenshot=" + out, "--window-size=%d,%d" % size],
                 fragment)


def check_at_seat(chromium, norl, gen, tmp):
    """Opens the page of an 800-seat tape at a seat of its second table and at the link of a
    year; each time the seat must be the page's target, stand just below the table's head,
    and have its strip drawn there."""
    where = os.path.join(tmp, "big")
    os.mkdir(where)
    subprocess.run([gen, "--profile", "clean", "--seed", "1", "--seats", "200", "--pages", "3",
                    "--out", where, "--base", "T"], check=True, stdout=subprocess.DEVNULL)
    run_norl(norl, "T", where)
    page = os.path.join(where, "T.html")
    text = open(page, encoding="utf-8").read()
    ids = re.findall(r"<tbody id=([^ >]+)", text)
    years = re.findall(r'<a href="#([^"]+)">(\d{4}) <b>', text)
    if len(ids) != 800 or len(years) != 4:
        raise Failure("%d seats and %d years' links in the page" % (len(ids), len(years)))
    done = []
    for name, fragment in (("seat %s, in the second table" % ids[650], ids[650]),
                           ("link of year %s" % years[2][1], years[2][0])):
        with Browser(chromium, WIDTH, HEIGHT) as browser:
            browser.open("file://" + os.path.abspath(page) + "#" + fragment)
            where_is = browser.evaluate(
                "(() => { const t = document.getElementById(%s);"
                " const head = t.closest('table').querySelector('thead th');"
                " return {target: document.querySelector(':target') === t,"
                " top: t.getBoundingClientRect().top,"
                " bottom: t.getBoundingClientRect().bottom,"
                " head: head.getBoundingClientRect().bottom}; })()" % json.dumps(fragment))
            shot = os.path.join(tmp, "at-%s.png" % fragment)
            png = browser.call("Page.captureScreenshot", format="png")["data"]
            open(shot, "wb").write(base64.b64decode(png))
        if not where_is["target"]:
            raise Failure("%s: the seat is not the page's target" % name)
        top, bottom, head = where_is["top"], where_is["bottom"], where_is["head"]
        if not head - 1 <= top <= head + 60:
            raise Failure("%s: the seat's top is at %.0f px, the head's bottom at %.0f px" %
                          (name, top, head))
        _, _, rows = read_png(shot)
        bands = strips_of(rows)
        if not bands or not top <= bands[0][0] <= bottom:
            raise Failure("%s: first strip at %s, the seat from %.0f to %.0f px" %
                          (name, bands[0][0] if bands else "none", top, bottom))
        done.append("%s: shown %.0f px below the top, under the table's head" % (name, top))
    return done


# Where the columns of a page end, and the narrowest gap between the texts of neighbouring
# cells of a row of the table, with the font size of the rows: for the strip's cell, the
# text is the number of its last page.
LAYOUT_JS = """(() => {
  const text = (el) => { const r = document.createRange(); r.selectNodeContents(el);
                         return r.getBoundingClientRect(); };
  let gap = null;
  for (const tr of document.querySelectorAll('tbody tr')) {
    const boxes = [];
    for (const cell of tr.children) {
      const el = cell.classList.contains('c') ? cell.querySelector('span') : cell;
      if (el && el.textContent.trim()) boxes.push([text(el), el.textContent]);
    }
    for (let i = 1; i < boxes.length; i++) {
      const g = boxes[i][0].left - boxes[i - 1][0].right;
      if (gap === null || g < gap.px) gap = {px: g, left: boxes[i - 1][1], right: boxes[i][1]};
    }
  }
  const cells = document.querySelector('tbody td');
  return {width: document.documentElement.clientWidth,
          right: Math.max(...[...document.querySelectorAll('thead th, table')].map(
              (el) => el.getBoundingClientRect().right)),
          font: cells ? parseFloat(getComputedStyle(cells).fontSize) : null, gap: gap};
})()"""
SIZES = ((1280, 800), (1600, 900))


def measure(chromium, page, size):
    """What LAYOUT_JS finds on page in a window of that size."""
    with Browser(chromium, *size) as browser:
        browser.open("file://" + os.path.abspath(page))
        return browser.evaluate(LAYOUT_JS)


def check_layout(chromium, norl, gen, tmp):
    """The page of a tape with the longest cells, at both sizes: every column in the window,
    and half an em at least between the texts of neighbouring cells."""
    where = os.path.join(tmp, "long")
    os.mkdir(where)
    subprocess.run([gen, "--profile", "realistic", "--seed", "2", "--seats", "6", "--pages",
                    "1500", "--sessions", "1", "--out", where, "--base", "T"], check=True,
                   stdout=subprocess.DEVNULL)
    run_norl(norl, "T", where)
    # The widest cells there are: a range of four figures on both sides beside another cell,
    # and a substitution of a four-figure page.
    csv = open(os.path.join(where, "T.csv"), encoding="cp437").read()
    if (not re.search(r"^([^;]*;){3,4}\d{4} a \d{4};[^;]", csv, re.M) or
            not re.search(r";\d{4} -> ", csv)):
        raise Failure("the tape has no cells of four figures beside another: nothing to measure")
    done = []
    for size in SIZES:
        m = measure(chromium, os.path.join(where, "T.html"), size)
        if m["right"] > m["width"]:
            raise Failure("%d x %d: a column ends at %.1f px, past the window's %d px" %
                          (size + (m["right"], m["width"])))
        if m["gap"]["px"] < m["font"] / 2:
            raise Failure("%d x %d: <%s> and <%s> only %.1f px apart, less than half an em" %
                          (size + (m["gap"]["left"], m["gap"]["right"], m["gap"]["px"])))
        done.append("%d x %d: every column in the window, cells %.1f px apart at least (%s, %s)"
                    % (size + (m["gap"]["px"], m["gap"]["left"], m["gap"]["right"])))
    return done


def print_pdf(chromium, page, pdf, pdftotext, fragment=""):
    """The page printed as a user prints it (the browser's own headers and footers left
    out): the text of each sheet."""
    run_chromium(chromium, page, pdf, ["--no-pdf-header-footer", "--print-to-pdf=" + pdf],
                 fragment)
    return subprocess.run([pdftotext, "-layout", pdf, "-"], check=True,
                          stdout=subprocess.PIPE).stdout.decode("utf-8").split("\f")[:-1]


def check_print(chromium, norl, gen, pdftotext, tmp):
    """The page of a tape of several sheets, printed with and without the filter: the number
    of sheets, each naming the tape, numbered, and saying when the filter is on."""
    where = os.path.join(tmp, "gen")
    os.mkdir(where)
    subprocess.run([gen, "--profile", "realistic", "--seed", "1", "--seats", "30",
                    "--out", where, "--base", "T"], check=True, stdout=subprocess.DEVNULL)
    run_norl(norl, "T", where)
    head = re.search(rb"\| Bande : (.{15}).*ID : (.*) \|\r\n",
                     open(os.path.join(where, "T.ver"), "rb").read())
    label, ident = (head.group(k).decode("cp437").strip() for k in (1, 2))
    page = os.path.join(where, "T.html")
    name = "Carte des pages – T – %s (%s)" % (label, ident)
    filtre = "Sièges à revoir seulement"
    counts = []
    for fragment in ("", "#a-revoir"):
        sheets = print_pdf(chromium, page, os.path.join(where, "T%s.pdf" % len(counts)),
                           pdftotext, fragment)
        if len(sheets) < 3:
            raise Failure("%s: %d sheets printed, too few to show a sheet after the first" %
                          (fragment or "all seats", len(sheets)))
        for k, sheet in enumerate(sheets, 1):
            if name not in sheet:
                raise Failure("sheet %d does not name the tape <%s>" % (k, name))
            if "Page %d sur %d" % (k, len(sheets)) not in sheet:
                raise Failure("sheet %d does not say Page %d sur %d" % (k, k, len(sheets)))
            if (filtre in sheet) != bool(fragment):
                raise Failure("%s: sheet %d %s <%s>" % (fragment or "all seats", k,
                                                       "lacks" if fragment else "says", filtre))
        counts.append(len(sheets))
    return counts


def check_sample(chromium, norl, examples, tmp, save):
    """The sample's strips, with and without the filter; yields each check's outcome."""
    for f in ("TAPE01.1", "TAPE01.2"):
        shutil.copy(os.path.join(examples, f), tmp)
    run_norl(norl, "TAPE01", tmp)
    page = os.path.join(tmp, "TAPE01.html")
    shots = (("every seat", "", SEATS), ("seats that need work", "#a-revoir", A_REVOIR))
    for k, (name, fragment, seats) in enumerate(shots):
        out = os.path.join(tmp, "shot%d.png" % k)
        try:
            screenshot(chromium, page, out, fragment)
            check_strips(out, seats)
            yield True, "%s: %d strips" % (name, len(seats))
        except (Failure, subprocess.SubprocessError) as e:
            yield False, "%s: %s" % (name, e)
    try:
        yield True, "legend: %d items, each with its word and colour" % check_legend(
            chromium, page, tmp)
    except (Failure, DevToolsError, subprocess.SubprocessError) as e:
        yield False, "legend: %s" % e
    if save:
        # The README's picture: the page alone, without the window's empty bottom.
        screenshot(chromium, page, save, size=SAVE_SIZE)


def check_generated(chromium, norl, gen, pdftotext, tmp):
    """A seat's id and a year's link in the browser, and the printed sheets."""
    try:
        for what in check_at_seat(chromium, norl, gen, tmp):
            yield True, what
    except (Failure, DevToolsError, subprocess.SubprocessError) as e:
        yield False, "at a seat: %s" % e
    try:
        yield True, ("printed: %d sheets, each names the tape and carries its number; with the "
                     "filter %d, each saying so" % tuple(
                         check_print(chromium, norl, gen, pdftotext, tmp)))
    except (Failure, subprocess.SubprocessError) as e:
        yield False, "printed: %s" % e
    try:
        for what in check_layout(chromium, norl, gen, tmp):
            yield True, what
    except (Failure, DevToolsError, subprocess.SubprocessError) as e:
        yield False, "layout: %s" % e


def main():
    args = sys.argv[1:]
    save = gen = None
    if len(args) == 6 and args[3] == "--gen":
        gen, pdftotext = args[4:6]
        args = args[:3]
    if len(args) == 5 and args[3] == "--save":
        save = args[4]
        args = args[:3]
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    chromium, norl, examples = args
    failed = passed = 0
    with tempfile.TemporaryDirectory(prefix="norl-browser-") as tmp:
        checks = (check_generated(chromium, norl, gen, pdftotext, tmp) if gen else
                  check_sample(chromium, norl, examples, tmp, save))
        for ok, what in checks:
            print("%s %s" % ("ok  " if ok else "FAIL", what))
            passed += ok
            failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
