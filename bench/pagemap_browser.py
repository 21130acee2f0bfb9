#!/usr/bin/env python3
"""How long headless Chromium takes to show a page map: the page is opened from disk in a
fresh browser with a window of 1280 x 800, and timed from the navigation's start to its first
paint, to the end of its parsing and of its load event, then to a screenshot of the first
screen. Chromium's own counters give the time it spent in layout and in style. Each run
starts a new browser with a new profile; the medians are printed, each run's figures after.

    bench/pagemap_browser.py CHROMIUM PAGE.html [--runs N]
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "html"))
from devtools import Browser  # noqa: E402


def measure(chromium, page):
    with Browser(chromium, 1280, 800) as browser:
        t0 = time.monotonic()
        browser.open("file://" + os.path.abspath(page))
        t_load = time.monotonic() - t0
        browser.call("Page.captureScreenshot", format="png")
        t_shot = time.monotonic() - t0
        timing = browser.evaluate(
            "(() => { const n = performance.getEntriesByType('navigation')[0];"
            " const p = performance.getEntriesByName('first-contentful-paint')[0];"
            " return {paint: p ? p.startTime : 0, parsed: n.domInteractive,"
            " load: n.loadEventEnd}; })()")
        metrics = {m["name"]: m["value"]
                   for m in browser.call("Performance.getMetrics")["metrics"]}
    return {"first paint s": timing["paint"] / 1000, "parsed s": timing["parsed"] / 1000,
            "load event s": timing["load"] / 1000, "load seen s": t_load,
            "screenshot s": t_shot, "layout s": metrics.get("LayoutDuration", 0),
            "style s": metrics.get("RecalcStyleDuration", 0)}


def main():
    args = sys.argv[1:]
    runs = 5
    if len(args) == 4 and args[2] == "--runs":
        runs = int(args[3])
        args = args[:2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    chromium, page = args
    results = [measure(chromium, page) for _ in range(runs)]
    print("%s, %.1f MiB, %d runs, medians:" % (os.path.basename(page),
                                               os.path.getsize(page) / 1048576, runs))
    for name in results[0]:
        values = [r[name] for r in results]
        print("  %-14s %6.2f  (%s)" % (name, statistics.median(values),
                                       " ".join("%.2f" % v for v in values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
