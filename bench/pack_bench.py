#!/usr/bin/env python3
"""The packer's figures: what it packs, cuts or refuses, its size against the exact minimum, its
speed, and its peak memory on inputs far larger than the memory it holds.

    python3 bench/pack_bench.py [--build build/default] [--old PACKER] [--skip-large]

- outcomes: a corpus of varied inputs (random data of many lengths and alphabets, zeros, runs,
  texts, records), each packed and, when packed, decoded by the built quorlex and compared byte
  for byte; the count of whole, cut and refused files, each verdict checked against
  bench/exact_minimum (refused only when no file of either shape exists, cut only when no whole
  one does).
- size: text, binary and random data of several sizes, against the exact minimum of their shape.
- speed: 8 MiB of each kind, best of three runs, with the packer given by --old beside.
- memory: peak resident size for 1 GiB of text through a pipe and 1 GiB of zeros (--skip-large
  leaves these out).

Every failed check is listed and makes the exit status 1.
"""

import argparse
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import make_data  # noqa: E402  the same text, binary and random data as bench.py

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CUT_NOTE = "note: the last group is cut inside a reference"
MIB = 1 << 20

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"  FAILED: {what}")


def pack(packer, data, work):
    """Packs data with packer in work; returns (outcome, packed bytes or None, (wall, CPU)
    seconds), CPU being user and system time."""
    src = os.path.join(work, "in")
    dst = os.path.join(work, "out")
    with open(src, "wb") as f:
        f.write(data)
    if os.path.exists(dst):
        os.remove(dst)
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run([packer, src, dst], capture_output=True, stdin=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    seconds = (time.perf_counter() - start, cpu)
    messages = (run.stdout + run.stderr).decode(errors="replace")
    if run.returncode != 0:
        return "refused", None, seconds
    with open(dst, "rb") as f:
        packed = f.read()
    return ("cut" if CUT_NOTE in messages else "whole"), packed, seconds


def exact(tool, data, work):
    """The exact smallest whole and cut sizes, None where no such file exists."""
    src = os.path.join(work, "exact-in")
    with open(src, "wb") as f:
        f.write(data)
    words = subprocess.run([tool, src], capture_output=True, check=True, text=True).stdout.split()
    whole, cut = words[1], words[3]
    return (None if whole == "none" else int(whole)), (None if cut == "none" else int(cut))


def decodes(decoder, packed, data, cut, work):
    """Whether the built quorlex turns packed back into data, ending its trace in ### EOF iff cut."""
    run_dir = tempfile.mkdtemp(dir=work)
    with open(os.path.join(run_dir, "in.qlx"), "wb") as f:
        f.write(packed)
    run = subprocess.run([decoder, "in.qlx", "out"], cwd=run_dir, capture_output=True,
                         stdin=subprocess.DEVNULL)
    with open(os.path.join(run_dir, "out"), "rb") as f:
        out = f.read()
    with open(os.path.join(run_dir, "debug.log"), "rb") as f:
        log = f.read()
    ok = run.returncode == 0 and run.stdout == b"" and out == data
    return ok and log.endswith(b"\t### EOF\r\n") == cut


def corpus():
    """270 varied inputs, the same on every run: (name, bytes)."""
    rng = random.Random("pack-corpus")
    items = []
    lengths = [1, 2, 5, 7, 8, 9, 10, 13, 15, 16, 17, 23, 31, 33, 63, 100, 257, 1000, 4095, 4097,
               10007, 65537]
    for alphabet in (2, 4, 16, 256):
        for n in lengths:
            symbols = rng.sample(range(256), alphabet)
            items.append((f"random/{alphabet}/{n}", bytes(rng.choice(symbols) for _ in range(n))))
    for n in lengths:
        items.append((f"zeros/{n}", bytes(n)))
    for k in range(40):
        n = rng.choice(lengths[3:])
        out = bytearray()
        while len(out) < n:
            out += bytes([rng.randrange(256)]) * rng.randint(1, 40)
        items.append((f"runs/{n}/{k}", bytes(out[:n])))
    for k in range(60):
        n = rng.randint(1, 70000) if k % 3 else rng.randint(1, 300)
        items.append((f"text/{n}", make_data("text", n)))
    for k in range(40):
        n = rng.randint(1, 70000)
        items.append((f"binary/{n}", make_data("binary", n)))
    for k in range(20):
        # Zeros, then random bytes, then text: a header, a payload, a trailer.
        parts = [bytes(rng.randint(0, 40)), rng.randbytes(rng.randint(1, 5000)),
                 make_data("text", rng.randint(1, 3000))]
        items.append((f"mixed/{k}", b"".join(parts)))
    return items


def outcomes(args, work):
    print("outcomes over the corpus")
    counts = {"whole": 0, "cut": 0, "refused": 0}
    old_counts = {"whole": 0, "cut": 0, "refused": 0}
    above = []
    items = corpus()
    for name, data in items:
        outcome, packed, _ = pack(args.packer, data, work)
        counts[outcome] += 1
        whole, cut = exact(args.exact, data, work)
        expected = "whole" if whole else "cut" if cut else "refused"
        check(outcome == expected, f"{name}: {outcome}, the format allows {expected}")
        if packed is not None:
            check(decodes(args.decoder, packed, data, outcome == "cut", work),
                  f"{name}: the decoder does not give the input back")
            smallest = whole if outcome == "whole" else cut
            if smallest:
                above.append(len(packed) / smallest - 1)
        if args.old:
            old_outcome, _, _ = pack(args.old, data, work)
            old_counts[old_outcome] += 1
    print(f"  {len(items)} inputs: {counts['whole']} whole, {counts['cut']} cut, "
          f"{counts['refused']} refused")
    if args.old:
        print(f"  the old packer: {old_counts['whole']} whole, {old_counts['refused']} refused")
    if above:
        print(f"  above the exact minimum: mean {100 * sum(above) / len(above):.3f} %, "
              f"largest {100 * max(above):.3f} %")


def sizes(args, work):
    print("size against the exact minimum of its shape")
    print(f"  {'kind':8} {'bytes':>9} {'packed':>9} {'minimum':>9} {'above':>8}")
    for kind in ("text", "binary", "random"):
        for n in (64 << 10, 256 << 10, MIB + 1, 4 * MIB + 3):
            if kind == "text" and n > MIB + 1 and args.quick:
                continue
            data = make_data(kind, n)
            outcome, packed, _ = pack(args.packer, data, work)
            whole, cut = exact(args.exact, data, work)
            smallest = whole if outcome == "whole" else cut
            if packed is None or smallest is None:
                check(False, f"{kind} {n}: {outcome}")
                continue
            above = len(packed) / smallest - 1
            print(f"  {kind:8} {n:9} {len(packed):9} {smallest:9} {100 * above:7.3f}%")
            check(above <= 0.005, f"{kind} {n}: {100 * above:.3f} % above the minimum")


def speed(args, work):
    print("speed at 8 MiB, best of three: wall (with the flush to disk) and CPU seconds")
    packers = [("now", args.packer)] + ([("old", args.old)] if args.old else [])
    for kind in ("text", "binary", "random", "zeros"):
        data = bytes(8 * MIB) if kind == "zeros" else make_data(kind, 8 * MIB)
        line = f"  {kind:8}"
        for label, packer in packers:
            runs = [pack(packer, data, work) for _ in range(3)]
            wall = min(run[2][0] for run in runs)
            cpu = min(run[2][1] for run in runs)
            packed = runs[0][1]
            ratio = f"{100 * len(packed) / len(data):.1f} %" if packed else "refused"
            line += f"  {label} {wall:6.3f} / {cpu:6.3f} s ({ratio})"
        print(line)


def peak_memory(command, feed):
    """Runs command with feed() writing to its standard input; returns (status, seconds, KiB)."""
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M"] + command, stdin=subprocess.PIPE,
                             stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    feed(child.stdin)
    child.stdin.close()
    err = child.stderr.read().decode()
    status = child.wait()
    return status, time.perf_counter() - start, int(err.strip().splitlines()[-1])


def memory(args, work):
    print("peak resident memory through a pipe (1 GiB each)")
    out = os.path.join(work, "large.qlx")
    block = make_data("text", 8 * MIB)

    def text(pipe):
        for _ in range(128):
            pipe.write(block)

    def zeros(pipe):
        chunk = bytes(8 * MIB)
        for _ in range(128):
            pipe.write(chunk)

    for name, feed in (("text", text), ("zeros", zeros)):
        status, seconds, kib = peak_memory([args.packer, "/dev/stdin", out], feed)
        size = os.path.getsize(out) if status == 0 else 0
        print(f"  {name:6} exit {status}, {seconds:6.1f} s, peak {kib / 1024:6.1f} MiB, "
              f"packed to {100 * size / (1 << 30):.1f} %")
        check(status == 0, f"1 GiB of {name}: exit status {status}")
        check(kib < 64 * 1024, f"1 GiB of {name}: peak {kib} KiB")
        os.remove(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "default"))
    parser.add_argument("--old", help="another quorlex-pack to compare speed and outcomes with")
    parser.add_argument("--skip-large", action="store_true", help="leave out the 1 GiB runs")
    parser.add_argument("--quick", action="store_true", help="leave out the 4 MiB text minimum")
    args = parser.parse_args()
    args.packer = os.path.join(args.build, "pack", "quorlex-pack")
    args.decoder = os.path.join(args.build, "tool", "quorlex")
    args.exact = os.path.join(args.build, "bench", "exact_minimum")
    with tempfile.TemporaryDirectory() as work:
        outcomes(args, work)
        sizes(args, work)
        speed(args, work)
        if not args.skip_large:
            memory(args, work)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
