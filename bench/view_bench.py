#!/usr/bin/env python3
"""What quorlex-view's reports cost: size, memory and time to write them, and in Chromium the
time to first render, to search and to scroll.

    python3 bench/view_bench.py [--build build/default] [--sizes 1M,8M,64M] [--no-browser]
                                [--json FILE]

- writing: for each kind of input (random bytes, text-like, binary-like, zeros, and text packed
  by quorlex-pack) and each size, one run of quorlex-view as a direct child: wall time, peak
  resident memory from its own resource usage, and the report's size against the input's.
- the page, in Chromium and in Firefox where each is found (QUORLEX_CHROMIUM or chromium,
  QUORLEX_FIREFOX or firefox-esr on PATH), in a window of 1400 x 900: the reports of random bytes
  of each size opened three times each, the first render taken from the page's own mark; on the
  largest up to 8 MiB, the time each kind of search takes to answer, the time a jump of the list
  takes to its next painted frame, and the first render of the diff report of two streams that
  quorlex-pack made of texts of that size differing in a thousand bytes.

Each figure is set against its bound and the verdict printed: peak memory at most 64 MiB plus
twice the report, a report at most 4 times the input plus 300 KB, 64 MiB reported in under 10 s,
the 8 MiB report's first render under 1.5 s, each of its searches under 0.3 s and the diff of
two 8 MiB streams rendered in under 3 s, in each browser. A bound
exceeded makes the exit status 1.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
# The same text-like, binary-like and random data as the other benchmarks.
from harness import make_data, parse_size, size_name  # noqa: E402

# The DevTools driver of the browser test, so both drive Chromium alike.
sys.path.insert(0, os.path.join(REPO, "tests", "view"))
import browser_test  # noqa: E402

MIB = 1 << 20
FIXED = 300 * 1024
WRITE_LIMIT_S = 10.0
RENDER_LIMIT_MS = 1500
SEARCH_LIMIT_MS = 300
DIFF_LIMIT_MS = 3000

over = []


def verdict(ok, what):
    if not ok:
        over.append(what)
    return "within" if ok else "OVER"


def inputs(size, packer, work):
    """Inputs of size bytes of each kind; the packed kind is text packed down to about size."""
    kinds = {
        "random": make_data("random", size),
        "text": make_data("text", size),
        "binary": make_data("binary", size),
        "zeros": bytes(size),
    }
    if os.path.exists(packer):
        # Text packs to about a third; pack three times as much so the input is near size.
        source = os.path.join(work, "source.txt")
        packed = os.path.join(work, "packed.qlx")
        with open(source, "wb") as out:
            out.write(make_data("text", 3 * size))
        subprocess.run([packer, source, packed], check=True, capture_output=True)
        with open(packed, "rb") as f:
            kinds["packed text"] = f.read()
        os.remove(source)
        os.remove(packed)
    return kinds


def write_report(view, data, work):
    """One run of view; returns (wall seconds, peak KiB, report bytes). The peak comes from
    /usr/bin/time, a small parent: a child forked from this script would count its memory too."""
    path = os.path.join(work, "input.bin")
    report = os.path.join(work, "report.html")
    with open(path, "wb") as out:
        out.write(data)
    start = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", view, path, report],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    message = run.stderr.decode(errors="replace")
    if run.returncode != 0:
        raise RuntimeError("quorlex-view failed: " + message)
    return wall, int(message.strip().splitlines()[-1]), os.path.getsize(report)


def writing(args, work, figures):
    print("writing reports: wall time, peak memory, size (each against its bound)")
    for size in args.sizes:
        for kind, data in inputs(size, args.packer, work).items():
            wall, kib, report = write_report(args.view, data, work)
            memory_bound = 64 * MIB + 2 * report
            size_bound = 4 * len(data) + FIXED
            line = (f"  {size_name(size):>7} {kind:12} input {len(data):>9}: {wall:6.2f} s, "
                    f"peak {kib / 1024:7.1f} MiB ({verdict(kib * 1024 <= memory_bound, f'memory of {kind} {size_name(size)}')}"
                    f" {memory_bound / MIB:.0f}), report {report:>10} = {report / len(data):.2f} x "
                    f"({verdict(report <= size_bound, f'size of {kind} {size_name(size)}')})")
            if size >= 64 * MIB:
                line += f", time {verdict(wall < WRITE_LIMIT_S, f'time of {kind} {size_name(size)}')}"
            print(line)
            figures.append({"kind": kind, "size": size, "input": len(data), "seconds": wall,
                            "peak_kib": kib, "report": report})


def diff_inputs(size):
    """Two streams of about size bytes that quorlex-pack made from texts that differ in one byte
    in a thousand places: the diff report's inputs."""
    text = bytearray(make_data("text", 3 * size))
    other = bytearray(text)
    for k in range(1, 1001):
        other[k * len(other) // 1001] ^= 0x20
    return bytes(text), bytes(other)


def write_diff(args, size, work):
    """The diff report of two packed texts of about size bytes each, or None when the view
    makes none (a view from before the diff)."""
    if not os.path.exists(args.packer):
        return None
    names = []
    for k, data in enumerate(diff_inputs(size)):
        source = os.path.join(work, "diff-%d.txt" % k)
        with open(source, "wb") as out:
            out.write(data)
        packed = os.path.join(work, "diff-%d.qlx" % k)
        subprocess.run([args.packer, "-f", source, packed], check=True, capture_output=True)
        os.remove(source)
        names.append(packed)
    report = os.path.join(work, "diff-%d.html" % size)
    run = subprocess.run([args.view] + names + [report], capture_output=True)
    return report if run.returncode == 0 else None


def page_in(name, browser, args, work, figures):
    """The figures of the page in one browser."""
    sizes = args.sizes
    # Searches and scrolling are measured on the largest report the bound speaks of.
    searched = max([size for size in sizes if size <= 8 * MIB] or [min(sizes)])
    print(f"the page in headless {name}: first render (median of 3 loads)")
    for size in sizes:
        report = os.path.join(work, "random-%d.html" % size)
        if not os.path.exists(report):
            path = os.path.join(work, "random-%d.bin" % size)
            with open(path, "wb") as out:
                out.write(make_data("random", size))
            subprocess.run([args.view, path, report], check=True)
        renders = []
        for _ in range(3):
            browser.open(report)
            renders.append(browser.eval(
                "performance.getEntriesByName('quorlex-first-render')[0].startTime"))
        render = statistics.median(renders)
        line = f"  {size_name(size):>7} random: first render {render:6.0f} ms"
        if size == 8 * MIB:
            line += f" ({verdict(render < RENDER_LIMIT_MS, f'first render of 8 MiB in {name}')} {RENDER_LIMIT_MS} ms)"
        print(line)
        figures.append({"browser": name, "page": "first render", "size": size, "ms": render})
    browser.open(os.path.join(work, "random-%d.html" % searched))
    largest = size_name(searched)
    print(f"  {largest} random: searches from the first line (median of 3)")
    searches = [
        ("trace text", "trace-text", "offset = 0FEE"),
        ("trace text, the last group", "trace-text", browser.eval(
            "(() => { for (let i = quorlexView.count - 1; ; i--) { const t = quorlexView.item(i);"
            " if (t.kind === 'group') return t.line; } })()")),
        ("trace regex", "trace-regex", r"^[0-9A-F]{2} F[0-9A-F] \(len = 12"),
        ("output text", "output-text", "quorlex"),
        ("output bytes", "output-hex", "41 42 ?? 44"),
        ("output bytes, many hits", "output-hex", "00 ?? 00"),
    ]
    for label, mode, query in searches:
        times = []
        for _ in range(3):
            times.append(browser.eval("""(() => {
                quorlexView.select(0);
                const form = document.getElementById('search');
                form.elements.mode.value = %s;
                form.elements.mode.dispatchEvent(new Event('change'));
                form.elements.q.value = %s;
                const start = performance.now();
                form.requestSubmit();
                return performance.now() - start; })()""" % (json.dumps(mode), json.dumps(query))))
        ms = statistics.median(times)
        hits = browser.eval("quorlexView.search() ? quorlexView.search().total : 0")
        print(f"    {label:26} {ms:6.0f} ms, {hits} hits "
              f"({verdict(ms < SEARCH_LIMIT_MS, f'search {label} of {largest} in {name}')} {SEARCH_LIMIT_MS} ms)")
        figures.append({"browser": name, "page": "search " + label, "size": searched, "ms": ms,
                        "hits": hits})
    frames = browser.eval("""(async () => {
        const list = document.getElementById('list');
        const times = [];
        for (let k = 0; k < 40; k++) {
          const start = performance.now();
          list.scrollTop = (k * 7919 * 20) % list.scrollHeight;
          await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
          times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        return [times[times.length >> 1], times[times.length - 1]];
      })()""")
    print(f"  {largest} random: a jump of the list paints in {frames[0]:.1f} ms (median), "
          f"{frames[1]:.1f} ms (slowest)")
    figures.append({"browser": name, "page": "scroll jump", "size": searched,
                    "median_ms": frames[0], "slowest_ms": frames[1]})
    diff = os.path.join(work, "diff-%d.html" % searched)
    if os.path.exists(diff):
        renders = []
        for _ in range(3):
            browser.open(diff)
            renders.append(browser.eval(
                "performance.getEntriesByName('quorlex-first-render')[0].startTime"))
        render = statistics.median(renders)
        differences = browser.eval("quorlexView.diff ? quorlexView.diff().total : null")
        print(f"  {largest} packed text, two streams {differences} differences apart: first render "
              f"{render:6.0f} ms ({verdict(render < DIFF_LIMIT_MS, f'diff of {largest} in {name}')} "
              f"{DIFF_LIMIT_MS} ms)")
        figures.append({"browser": name, "page": "diff first render", "size": searched,
                        "ms": render, "differences": differences})
    else:
        print("  the diff report: not made by this quorlex-view")
    problems = browser.eval("quorlexView.problems()")
    if problems:
        over.append("problems in the page in %s: %r" % (name, problems[:3]))


def page(args, work, figures):
    searched = max([size for size in args.sizes if size <= 8 * MIB] or [min(args.sizes)])
    write_diff(args, searched, work)
    drivers = [("Chromium", browser_test.Browser,
                browser_test.find_browser("QUORLEX_CHROMIUM", ("chromium", "chromium-browser"),
                                          "Chromium")),
               ("Firefox", browser_test.Firefox,
                browser_test.find_browser("QUORLEX_FIREFOX", ("firefox-esr", "firefox"), "Firefox"))]
    for name, driver, executable in drivers:
        if not executable:
            print(f"the page in {name}: not measured")
            continue
        browser = driver(executable, work)
        try:
            # The window of the Chromium figures before, in both browsers.
            browser.resize(1400, 900)
            page_in(name, browser, args, work, figures)
            if name == "Chromium":
                errors = browser.errors()
                if errors:
                    over.append("errors in the page: %r" % errors[:3])
        finally:
            browser.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "default"))
    parser.add_argument("--sizes", default="1M,8M,64M", help="input sizes, as 1M,8M,64M")
    parser.add_argument("--no-browser", action="store_true", help="leave out the page's figures")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    args.view = os.path.join(args.build, "view", "quorlex-view")
    args.packer = os.path.join(args.build, "pack_command", "quorlex-pack")
    args.sizes = [parse_size(size) for size in args.sizes.split(",")]
    figures = []
    work = tempfile.mkdtemp(prefix="quorlex-view-bench-")
    try:
        writing(args, work, figures)
        if not args.no_browser:
            page(args, work, figures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=1)
    if over:
        print("over the bounds: " + "; ".join(over))
        return 1
    print("every figure within its bound")
    return 0


if __name__ == "__main__":
    sys.exit(main())
