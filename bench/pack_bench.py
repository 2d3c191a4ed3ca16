#!/usr/bin/env python3
"""The packer's figures: what it packs, cuts or refuses, its size against the exact minimum, its
CPU time against another packer in paired runs, and its peak memory.

    python3 bench/pack_bench.py [--build build/default] [--old PACKER] [--sizes 1K,...,64M]
                                [--kinds prose,...] [--pairs N] [--skip-large] [FILE ...]

- outcomes: a corpus of varied inputs (random data of many lengths and alphabets, zeros, runs,
  texts, records), each packed and, when packed, decoded by the built quorlex and compared byte
  for byte; the count of whole, cut and refused files, each verdict checked against
  bench/exact_minimum (refused only when no file of either shape exists, cut only when no whole
  one does).
- sizes: a row per kind of input and size: prose, repetitive text (many near-identical
  passages), source code, binary records, random bytes, random data over 2, 3 and 4 byte values,
  runs and zeros, made here the same way on every run, and the first bytes of each FILE given.
  Each row gives the packed size against the exact minimum of its shape (checked by
  bench/exact_minimum, which also decodes the file), the CPU time (user and system) and peak
  resident memory of the packer, and with --old the median ratio of CPU times over --pairs paired
  runs (more for short inputs, about 0.3 s of CPU in all), the two packers taking turns to go
  first.
- memory: peak resident size for 1 GiB of text through a pipe and 1 GiB of zeros (--skip-large
  leaves these out).

A file more than 0.1 % above the exact minimum, one that does not decode, or any other failed
check is listed and makes the exit status 1. CPU times are reported, never failed on: timing is
the machine's to vary.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import binary_like, make_data, parse_size, size_name, text_like  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CUT_NOTE = "note: the last group is cut inside a reference"
MIB = 1 << 20
# The largest packed size allowed, against the exact minimum of its shape.
SIZE_TARGET = 1.001

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"  FAILED: {what}")


# --- inputs ---------------------------------------------------------------------------------------


def prose(size, rng):
    """English-like prose, as the whole-process benchmark decodes."""
    return text_like(size, rng)


NAMES = ("Alice Example", "Bob Sample", "Carol Tester", "Dave Builder", "Eve Packager",
         "Frank Maintainer", "Grace Upstream", "Heidi Porter", "Ivan Releaser", "Judy Writer")
LICENSES = ("GPL-2+", "GPL-3+", "LGPL-2.1+", "BSD-3-clause", "MIT", "Apache-2.0", "Expat")


def passages(size, rng):
    """Long repetitive text: documents made of the same few dozen passages, each copied with a
    few words changed, the way the license texts and copyright files of a system repeat each
    other; a passage recurs a few kilobytes later, often further than the window reaches."""
    clauses = [text_like(rng.randint(300, 2400), rng).decode("ascii") for _ in range(40)]
    weights = [1.0 / (rank + 1) for rank in range(len(clauses))]
    out = []
    total = 0
    document = 0
    while total < size:
        lines = [f"Files: src/part{document % 97}/*\n",
                 f"Copyright: {rng.randint(1990, 2026)} {rng.choice(NAMES)}\n",
                 f"License: {rng.choice(LICENSES)}\n"]
        for index in rng.choices(range(len(clauses)), weights, k=rng.randint(2, 6)):
            words = clauses[index].split(" ")
            for _ in range(rng.randint(0, 4)):
                words[rng.randrange(len(words))] = rng.choice(NAMES).split()[0]
            lines.append(" ".join(words) + "\n\n")
        text = "".join(lines)
        out.append(text)
        total += len(text)
        document += 1
    return "".join(out).encode("ascii")[:size]


KEYWORDS = ("if", "else", "for", "while", "return", "const", "static", "struct", "switch",
            "case", "break", "sizeof", "unsigned", "int", "char", "void", "size_t", "uint8_t")
IDENTIFIERS = ("buffer", "length", "offset", "window", "count", "state", "stream", "header",
               "table", "index", "value", "result", "source", "target", "position", "group",
               "flags", "token", "cursor", "limit")


def source(size, rng):
    """C-like source code: functions of statements over a small vocabulary, indented, with
    comments, numbers and string literals."""
    out = []
    total = 0
    while total < size:
        name = "_".join(rng.sample(IDENTIFIERS, 2))
        lines = [f"/* {rng.choice(IDENTIFIERS)} of the {rng.choice(IDENTIFIERS)} */\n",
                 f"static {rng.choice(('int', 'size_t', 'void'))} {name}("
                 f"const uint8_t *{rng.choice(IDENTIFIERS)}, size_t {rng.choice(IDENTIFIERS)}) {{\n"]
        depth = 1
        for _ in range(rng.randint(4, 30)):
            a, b, c = rng.choice(IDENTIFIERS), rng.choice(IDENTIFIERS), rng.choice(IDENTIFIERS)
            kind = rng.random()
            if kind < 0.2 and depth < 4:
                lines.append("  " * depth + f"{rng.choice(('if', 'while'))} ({a} < {b}) {{\n")
                depth += 1
            elif kind < 0.3 and depth > 1:
                depth -= 1
                lines.append("  " * depth + "}\n")
            elif kind < 0.5:
                lines.append("  " * depth + f"{a}[{b}] = {c} + {rng.randint(0, 4096)};\n")
            elif kind < 0.6:
                lines.append("  " * depth + f'log_message("{a} %d", {b});\n')
            else:
                lines.append("  " * depth + f"{a} = {b}({c}, {rng.choice(KEYWORDS)});\n")
        while depth > 1:
            depth -= 1
            lines.append("  " * depth + "}\n")
        lines.append("}\n\n")
        text = "".join(lines)
        out.append(text)
        total += len(text)
    return "".join(out).encode("ascii")[:size]


def binary(size, rng):
    """32-byte records of counters, timestamps, codes, noise and padding."""
    return binary_like(size, rng)


def random_bytes(size, rng):
    """Uniformly random bytes."""
    return rng.randbytes(size)


def few_values(values):
    """Random data over `values` byte values, whose every short piece recurs dozens of times in the
    window, so that the search walks long chains to prove its matches the longest."""
    def make(size, rng):
        return bytes(rng.choices(rng.sample(range(256), values), k=size))
    return make


def runs(size, rng):
    """Runs of one byte value each, 1 to 200 long."""
    out = bytearray()
    while len(out) < size:
        out += bytes([rng.randrange(256)]) * rng.randint(1, 200)
    return bytes(out[:size])


def zeros(size, rng):
    """Zeros only."""
    del rng
    return bytes(size)


KINDS = {"prose": prose, "passages": passages, "source": source, "binary": binary,
         "random": random_bytes, "random2": few_values(2), "random3": few_values(3),
         "random4": few_values(4), "runs": runs, "zeros": zeros}
DEFAULT_SIZES = "1K,16K,256K,1M,8M,64M"


# --- running --------------------------------------------------------------------------------------


def timed(command):
    """Runs command; returns (exit status, CPU seconds, its rusage's peak (which counts this
    script's pages), standard error)."""
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    err = child.stderr.read()
    child.stderr.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return (child.returncode, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
            err.decode(errors="replace"))


def peak_of(command):
    """The peak resident KiB of command alone, through /usr/bin/time: a child forked from this
    script would count the script's own pages until it execs."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # time puts "Command exited with non-zero status N" first when there is one.
        return int(report.read().split()[-1])


def no_output(path):
    """Removes a packer's earlier output: a packer replaces one only when forced, which older
    packers did not know of, so every run starts without one."""
    if os.path.exists(path):
        os.remove(path)


def pack(packer, data, work):
    """Packs data with packer in work; returns (outcome, packed bytes or None, CPU seconds)."""
    src = os.path.join(work, "in")
    dst = os.path.join(work, "out")
    with open(src, "wb") as f:
        f.write(data)
    no_output(dst)
    status, cpu, _, err = timed([packer, src, dst])
    if status != 0:
        return "refused", None, cpu
    with open(dst, "rb") as f:
        packed = f.read()
    return ("cut" if CUT_NOTE in err else "whole"), packed, cpu


def exact(tool, data, work, packed=None):
    """The exact smallest whole and cut sizes, None where no such file exists, and with packed
    the shape it decodes in ("whole", "cut" or "wrong")."""
    src = os.path.join(work, "exact-in")
    with open(src, "wb") as f:
        f.write(data)
    command = [tool, src]
    if packed is not None:
        command.append(os.path.join(work, "exact-packed"))
        with open(command[-1], "wb") as f:
            f.write(packed)
    run = subprocess.run(command, capture_output=True, text=True)
    words = run.stdout.split()
    whole, cut = words[1], words[3]
    shape = words[6] if packed is not None else None
    return (None if whole == "none" else int(whole)), (None if cut == "none" else int(cut)), shape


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
        whole, cut, _ = exact(args.exact, data, work)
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
        print(f"  the other packer: {old_counts['whole']} whole, {old_counts['cut']} cut, "
              f"{old_counts['refused']} refused")
    if above:
        print(f"  above the exact minimum: mean {100 * sum(above) / len(above):.4f} %, "
              f"largest {100 * max(above):.4f} %")


def inputs(args):
    """(kind, size, bytes) for every row, the largest input of a kind made once."""
    rows = []
    for kind in args.kinds:
        sizes = [size for size in args.sizes if size <= args.max_size]
        if not sizes:
            continue
        data = KINDS[kind](max(sizes), random.Random(f"pack-bench-{kind}"))
        rows.extend((kind, size, data[:size]) for size in sizes)
    for path in args.files:
        with open(path, "rb") as f:
            data = f.read(args.max_size)
        sizes = [size for size in args.sizes if size <= len(data)]
        rows.extend((os.path.basename(path), size, data[:size]) for size in sizes)
    return rows


def sizes(args, work):
    print("size against the exact minimum of its shape, CPU time and peak memory")
    header = f"  {'input':10} {'size':>7} {'packed':>10} {'minimum':>10} {'ratio':>8} {'CPU s':>7}"
    if args.old:
        header += f" {'vs other':>8} {'range':>13} {'other packed':>12} {'other ratio':>11}"
    print(header + f" {'peak MiB':>8}" + (f" {'other':>6}" if args.old else ""))
    for kind, size, data in inputs(args):
        outcome, packed, first_cpu = pack(args.packer, data, work)
        if packed is None:
            check(False, f"{kind} {size_name(size)}: refused")
            continue
        whole, cut, shape = exact(args.exact, data, work, packed)
        check(shape == outcome, f"{kind} {size_name(size)}: decodes {shape}, said {outcome}")
        smallest = whole if outcome == "whole" else cut
        ratio = len(packed) / smallest
        check(ratio <= SIZE_TARGET, f"{kind} {size_name(size)}: {ratio:.5f} x the minimum")
        src = os.path.join(work, "in")
        dst = os.path.join(work, "out")
        now_cpu, ratios = [], []
        old_size = 0
        # Short runs are timed in more pairs, about 0.3 s of CPU in all, for a steady median.
        pairs = min(100, max(args.pairs, int(0.3 / max(first_cpu, 1e-3))))
        for turn in range(pairs):
            order = [("now", args.packer)] + ([("old", args.old)] if args.old else [])
            if turn % 2:
                order.reverse()
            got = {}
            for label, packer in order:
                no_output(dst)
                status, cpu, peak, _ = timed([packer, src, dst])
                check(status == 0, f"{kind} {size_name(size)}: {label} packer exit status {status}")
                got[label] = (cpu, peak)
                if label == "old" and status == 0:
                    old_size = os.path.getsize(dst)
            now_cpu.append(got["now"][0])
            if args.old:
                ratios.append(got["now"][0] / max(got["old"][0], 1e-6))
        no_output(dst)
        now_peak = [peak_of([args.packer, src, dst])]
        if args.old:
            no_output(dst)
            old_peak = [peak_of([args.old, src, dst])]
        line = (f"  {kind:10} {size_name(size):>7} {len(packed):10} {smallest:10} {ratio:8.5f}"
                f" {statistics.median(now_cpu):7.3f}")
        if args.old:
            line += (f" {statistics.median(ratios):8.3f} {min(ratios):6.3f}-{max(ratios):6.3f}"
                     f" {old_size:12} {old_size / smallest:11.5f}")
        line += f" {max(now_peak) / 1024:8.1f}"
        if args.old:
            line += f" {max(old_peak) / 1024:6.1f}"
        print(line, flush=True)


def peak_memory(command, feed, report):
    """Runs command with feed() writing to its standard input, under /usr/bin/time writing the
    peak to report; returns (status, seconds, KiB)."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL)
    feed(child.stdin)
    child.stdin.close()
    status = child.wait()
    with open(report) as f:
        kib = int(f.read().split()[-1])
    return status, time.perf_counter() - start, kib


def memory(args, work):
    print("peak resident memory through a pipe (1 GiB each)")
    out = os.path.join(work, "large.qlx")
    report = os.path.join(work, "peak.txt")
    block = make_data("text", 8 * MIB)

    def text(pipe):
        for _ in range(128):
            pipe.write(block)

    def zero_bytes(pipe):
        chunk = bytes(8 * MIB)
        for _ in range(128):
            pipe.write(chunk)

    for name, feed in (("text", text), ("zeros", zero_bytes)):
        no_output(out)
        status, seconds, kib = peak_memory(["/usr/bin/time", "-f", "%M", "-o", report,
                                        args.packer, "/dev/stdin", out], feed, report)
        size = os.path.getsize(out) if status == 0 else 0
        print(f"  {name:6} exit {status}, {seconds:6.1f} s, peak {kib / 1024:6.1f} MiB, "
              f"packed to {100 * size / (1 << 30):.1f} %")
        check(status == 0, f"1 GiB of {name}: exit status {status}")
        check(kib < 16 * 1024, f"1 GiB of {name}: peak {kib} KiB")
        os.remove(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", help="real files to add rows of, their first bytes")
    parser.add_argument("--build", default=os.path.join(REPO, "build", "default"))
    parser.add_argument("--old", help="another quorlex-pack to compare CPU time with")
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help=f"default {DEFAULT_SIZES}")
    parser.add_argument("--kinds", default=",".join(KINDS), help="default all: " + ",".join(KINDS))
    parser.add_argument("--pairs", type=int, default=5, help="paired runs per row (default 5)")
    parser.add_argument("--skip-large", action="store_true", help="leave out the 1 GiB runs")
    parser.add_argument("--skip-corpus", action="store_true", help="leave out the corpus")
    args = parser.parse_args()
    args.sizes = [parse_size(size) for size in args.sizes.split(",")]
    args.kinds = [kind for kind in args.kinds.split(",") if kind]
    unknown = [kind for kind in args.kinds if kind not in KINDS]
    if unknown:
        parser.error(f"unknown kinds: {', '.join(unknown)}")
    args.max_size = max(args.sizes)
    args.packer = os.path.join(args.build, "pack_command", "quorlex-pack")
    args.decoder = os.path.join(args.build, "tool", "quorlex")
    args.exact = os.path.join(args.build, "bench", "exact_minimum")
    with tempfile.TemporaryDirectory() as work:
        if not args.skip_corpus:
            outcomes(args, work)
        sizes(args, work)
        if not args.skip_large:
            memory(args, work)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
