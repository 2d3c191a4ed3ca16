#!/usr/bin/env python3
"""quorlex-info against cat: the rate at which it reads compressed input, and its peak memory.

    python3 bench/info_bench.py [--build build/default] [--sizes 8M,32M] [--rounds 5]

For each kind of data (text-like, binary-like, incompressible, as bench/bench.py makes them) the
benchmark packs 4 MiB with the built quorlex-pack and repeats the packed stream's groups until the
compressed file has each of --sizes bytes: any sequence of groups is a stream, and one of the same
kind costs the same per byte. Each round runs, one after the other and in an order that turns with
the round, `cat FILE` and quorlex-info's listing, -t, --tokens and --tokens --json on the file,
with standard output on the null device, from the page cache (a first run warms it). The figures
are the median over the rounds of each run's wall time, as MB/s of compressed input (10^6 bytes),
and each program's rate over cat's of the same round; the peak resident memory of each program,
from one more run under /usr/bin/time (a child of this script would count the script's own
memory), set beside the same at the smallest size, which shows whether memory grows with the
input.

The targets, at least 200 MB/s for the listing and the test and 20 MB/s for the token table, are
reported, never failed on: timing is the machine's to vary. Every run is checked (exit status,
the decoded size of the listing against the token table's out_length summed by awk at the
smallest size), and so is the peak memory: a failed check makes the exit status 1.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  the data of bench/bench.py

TARGETS = {"list": 200, "test": 200, "tokens": 20, "tokens-json": 20}
SOURCE_SIZE = 4 << 20

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"  FAILED: {what}")


def timed(command, stdout_path):
    """Runs command with standard output to stdout_path (the null device): (exit status, wall
    seconds)."""
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL, check=False).returncode
        return status, time.perf_counter() - start


def peak(command, work):
    """The peak resident KiB of command alone, under /usr/bin/time."""
    report = os.path.join(work, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(report, encoding="ascii") as f:
        return int(f.read().split()[-1])


def compressed_file(packer, kind, size, work):
    """A compressed file of exactly size bytes whose groups are those of packed data of kind."""
    source = os.path.join(work, f"{kind}.in")
    packed = os.path.join(work, f"{kind}.qlx")
    if not os.path.exists(packed):
        with open(source, "wb") as f:
            f.write(harness.make_data(kind, SOURCE_SIZE))
        run = subprocess.run([packer, source, packed], capture_output=True)
        check(run.returncode == 0, f"{kind}: quorlex-pack failed: {run.stderr!r}")
    with open(packed, "rb") as f:
        groups = f.read()[harness.HEADER_SIZE:]
    path = os.path.join(work, f"{kind}-{size}.qlx")
    with open(path, "wb") as f:
        f.write(b"\0\0\0\0")
        left = size - harness.HEADER_SIZE
        while left > 0:
            f.write(groups[:left])
            left -= min(left, len(groups))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(harness.REPO, "build", "default"))
    parser.add_argument("--sizes", default="8M,32M",
                        help="compressed sizes, smallest first (default 8M,32M)")
    parser.add_argument("--kinds", default="text,binary,random")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--json", help="write the figures to this file")
    args = parser.parse_args()
    info = os.path.join(args.build, "info", "quorlex-info")
    packer = os.path.join(args.build, "pack_command", "quorlex-pack")
    sizes = [harness.parse_size(size) for size in args.sizes.split(",")]
    commands = {
        "cat": lambda path: ["cat", path],
        "list": lambda path: [info, path],
        "test": lambda path: [info, "-t", path],
        "tokens": lambda path: [info, "--tokens", path],
        "tokens-json": lambda path: [info, "--tokens", "--json", path],
    }
    results = []
    with tempfile.TemporaryDirectory(prefix="info-bench-") as work:
        out = os.devnull
        for kind in args.kinds.split(","):
            for size in sizes:
                path = compressed_file(packer, kind, size, work)
                timed(commands["cat"](path), out)
                walls = {name: [] for name in commands}
                ratios = {name: [] for name in commands}
                peaks = {name: peak(commands[name](path), work) for name in commands}
                for round_number in range(args.rounds):
                    names = list(commands)
                    turn = round_number % len(names)
                    order = names[turn:] + names[:turn]
                    this_round = {}
                    for name in order:
                        status, wall = timed(commands[name](path), out)
                        # -t fails the file: its header is 0.
                        expected = 1 if name == "test" else 0
                        check(status == expected, f"{kind} {size}: {name} exit status {status}")
                        walls[name].append(wall)
                        this_round[name] = wall
                    for name in commands:
                        ratios[name].append(this_round["cat"] / this_round[name])
                if size == sizes[0]:
                    listed = json.loads(subprocess.run([info, "--json", path], capture_output=True,
                                                       check=True).stdout)
                    summed = subprocess.run(
                        ["sh", "-c", 'quorlex_info="$1"; "$quorlex_info" --tokens "$2" | '
                         "awk -F'\\t' 'NR > 1 { s += $6 } END { printf \"%d\", s }'",
                         "sh", info, path], capture_output=True, check=True)
                    written = int(summed.stdout)
                    check(written == listed["decoded_size"],
                          f"{kind}: the token table writes {written} bytes, the listing says "
                          f"{listed['decoded_size']}")
                result = {"kind": kind, "size": size}
                for name in commands:
                    result[name] = {
                        "mb_per_s": size / statistics.median(walls[name]) / 1e6,
                        "of_cat": statistics.median(ratios[name]),
                        "peak_kib": peaks[name],
                    }
                results.append(result)

    print(f"{'kind':8} {'size':>9} " + " ".join(f"{name:>22}" for name in commands))
    for result in results:
        cells = []
        for name in commands:
            figures = result[name]
            mark = ""
            if name in TARGETS:
                mark = "+" if figures["mb_per_s"] >= TARGETS[name] else "!"
            cells.append(f"{figures['mb_per_s']:8.1f} MB/s{mark:1} {figures['peak_kib']:6d} KiB")
        print(f"{result['kind']:8} {harness.size_name(result['size']):>9} " + " ".join(
            f"{cell:>22}" for cell in cells))
    print("MB/s of compressed input (median of the rounds), peak resident memory; + meets the "
          "target (list, test 200 MB/s; tokens 20 MB/s), ! does not")
    for kind in args.kinds.split(","):
        by_size = [r for r in results if r["kind"] == kind]
        for name in commands:
            if name == "cat":
                continue
            grown = by_size[-1][name]["peak_kib"] - by_size[0][name]["peak_kib"]
            check(grown <= 1024, f"{kind}: {name}'s peak memory grows by {grown} KiB from "
                  f"{harness.size_name(sizes[0])} to {harness.size_name(sizes[-1])}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
