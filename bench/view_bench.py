#!/usr/bin/env python3
"""What quorlex-view's reports cost: size, memory and time to write them, and in Chromium the
time to first render, to search and to scroll.

    python3 bench/view_bench.py [--build build/default] [--sizes 1M,8M,64M] [--no-browser]
                                [--json FILE]

- writing: for each kind of input (random bytes, text-like, binary-like, zeros, and text packed
  by quorlex-pack) and each size, one run of quorlex-view as a direct child: wall time, peak
  resident memory from its own resource usage, and the report's size against the input's.
- the page, where Chromium is found (QUORLEX_CHROMIUM or chromium on PATH): the reports of random
  bytes of each size opened three times each, the first render taken from the page's own mark;
  on the largest up to 8 MiB, the time each kind of search takes to answer, and the time a jump
  of the list takes to its next painted frame.

Each figure is set against its bound and the verdict printed: peak memory at most 64 MiB plus
twice the report, a report at most 4 times the input plus 300 KB, 64 MiB reported in under 10 s,
the 8 MiB report's first render under 1.5 s and each of its searches under a second. A bound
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
SEARCH_LIMIT_MS = 1000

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


def page(args, work, figures):
    executable = browser_test.find_browser("QUORLEX_CHROMIUM", ("chromium", "chromium-browser"),
                                           "Chromium")
    if not executable:
        print("the page: not measured")
        return
    sizes = args.sizes
    # Searches and scrolling are measured on the largest report the bound speaks of.
    searched = max([size for size in sizes if size <= 8 * MIB] or [min(sizes)])
    browser = browser_test.Browser(executable, work)
    try:
        print("the page in headless Chromium, 1400 x 900: first render (median of 3 loads)")
        for size in sizes:
            path = os.path.join(work, "random-%d.bin" % size)
            with open(path, "wb") as out:
                out.write(make_data("random", size))
            report = os.path.join(work, "random-%d.html" % size)
            subprocess.run([args.view, path, report], check=True)
            renders = []
            for _ in range(3):
                browser.open(report)
                renders.append(browser.eval(
                    "performance.getEntriesByName('quorlex-first-render')[0].startTime"))
            render = statistics.median(renders)
            line = f"  {size_name(size):>7} random: first render {render:6.0f} ms"
            if size == 8 * MIB:
                line += f" ({verdict(render < RENDER_LIMIT_MS, 'first render of 8 MiB')} {RENDER_LIMIT_MS} ms)"
            print(line)
            figures.append({"page": "first render", "size": size, "ms": render})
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
                  f"({verdict(ms < SEARCH_LIMIT_MS, f'search {label} of {largest}')} {SEARCH_LIMIT_MS} ms)")
            figures.append({"page": "search " + label, "size": searched, "ms": ms, "hits": hits})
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
        figures.append({"page": "scroll jump", "size": searched, "median_ms": frames[0],
                        "slowest_ms": frames[1]})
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
    args.packer = os.path.join(args.build, "pack", "quorlex-pack")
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
