#!/usr/bin/env python3
"""Whole-process benchmark of quorlex, and the exact check of its I/O contract.

For each kind of data (text-like, binary-like, incompressible) and each decoded size, it packs
the data with quorlex-pack, decodes it with the built quorlex in a fresh working directory,
checks the output file, "debug.log", standard output and the exit status, and measures:

- wall, user and system time and peak resident memory, through /usr/bin/time;
- the system calls by type and by file, through strace.

From the packed stream itself it works out what the contract asks for:

    read(2)  on the input     = 1 (the 4-byte header) + 1 per input byte the decoder consumes
                                (+1 for the read that finds the input ended inside a group)
    write(2) on the output    = 1 per decoded byte
    write(2) on "debug.log"   = 2 per unindented line (header, flag byte: text, line end)
                              + 3 per indented line (token, "### EOF": tab, text, line end)

and checks that the counts agree exactly. Every other system call must be made as often as in a
run over the shortest stream of the same shape (a header alone, or a header and one group cut
short): those are per run (start-up, opening, closing), never per byte or per line. Any
difference fails the run with exit status 1.

Full strace costs tens of microseconds per system call on some machines, so above
--strace-limit decoded bytes the calls other than read and write are counted by strace with a
seccomp filter (which stops only on them) and read and write by the kernel's I/O accounting of
the process (/proc/PID/io), still exactly.
"""

import argparse
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEADER_SIZE = 4
MIN_GROUP_REMAIN = 9

# Bytes of each trace line in "debug.log", CR LF included.
HEADER_LINE = len("header = 00000000\r\n")
FLAG_LINE = len("00000000: 00\r\n")
PRINTABLE_LINE = len("\tA (41)\r\n")
UNPRINTABLE_LINE = len("\t0A\r\n")
REFERENCE_LINE = len("\tEE F0 (len = 03, offset = 0FEE)\r\n")
EOF_LINE = len("\t### EOF\r\n")


def parse_size(text):
    """A byte count written as 64K, 1M, 8M or plain digits."""
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    if text and text[-1] in units:
        return int(text[:-1]) * units[text[-1]]
    return int(text)


def size_name(size):
    """64 KiB, 1 MiB, 8 MiB or plain bytes."""
    for unit, name in ((1 << 20, "MiB"), (1 << 10, "KiB")):
        if size % unit == 0:
            return f"{size // unit} {name}"
    return f"{size} B"


# --- data -----------------------------------------------------------------------------------------

WORDS = (
    "the of and to in a is that for it as was with be by on not he this are or his from at which "
    "but have an they you were their one all we can her has there been if more when will would "
    "who so no she other its may these about them than some time into only could new after first "
    "also over such where most through between under before system window stream decoder output "
    "input header reference literal position length buffer offset value number small large"
).split()


def text_like(size, rng):
    """English-like prose: words of a skewed vocabulary, sentences, lines of about 70 columns."""
    weights = [1.0 / (rank + 1) for rank in range(len(WORDS))]
    out = []
    total = 0
    column = 0
    while total < size:
        words = rng.choices(WORDS, weights, k=rng.randint(6, 18))
        sentence = " ".join(words).capitalize() + rng.choice([". ", ". ", ", ", "; ", "? "])
        if column + len(sentence) > 72:
            sentence = "\n" + sentence
            column = 0
        column += len(sentence)
        out.append(sentence)
        total += len(sentence)
    return "".join(out).encode("ascii")[:size]


def binary_like(size, rng):
    """A table of 32-byte records: counters, timestamps, a few codes, some noise, padding."""
    out = bytearray()
    stamp = 1_700_000_000
    index = 0
    while len(out) < size:
        stamp += rng.randint(1, 40)
        out += struct.pack(
            "<IIHHf8s8x",
            index,
            stamp,
            rng.choice((1, 2, 2, 3, 7)),
            rng.randint(0, 15),
            round(rng.uniform(0, 100), 1),
            rng.randbytes(rng.randint(0, 8)).ljust(8, b"\0"),
        )
        index += 1
    return bytes(out[:size])


def incompressible(size, rng):
    """Uniformly random bytes."""
    return rng.randbytes(size)


KINDS = {"text": text_like, "binary": binary_like, "random": incompressible}


def make_data(kind, size):
    """The same bytes for the same kind and size on every run."""
    return KINDS[kind](size, random.Random(f"{kind}-{size}"))


# --- what the contract asks -----------------------------------------------------------------------


@dataclass
class StreamCounts:
    """What decoding a compressed file takes, worked out from its bytes alone."""

    input_reads: int = 1  # the header
    produced: int = 0
    groups: int = 0
    printable: int = 0
    unprintable: int = 0
    references: dict = field(default_factory=dict)  # length -> count
    cut_short: bool = False
    log_bytes: int = HEADER_LINE
    unindented_lines: int = 1
    indented_lines: int = 0

    @property
    def tokens(self):
        return self.printable + self.unprintable + sum(self.references.values())

    @property
    def log_lines(self):
        return self.unindented_lines + self.indented_lines

    @property
    def output_writes(self):
        return self.produced

    @property
    def log_writes(self):
        # Text and line end for each line; the tabs of an indented line are flushed on their own.
        # At depth 0 the flush after the (empty) indentation has nothing to write.
        return 2 * self.unindented_lines + 3 * self.indented_lines


def walk(stream):
    """Counts the reads, writes and trace lines that decoding stream takes, as the decoder's loop
    makes them."""
    counts = StreamCounts()
    end = len(stream)
    pos = HEADER_SIZE
    literal_printable = bytes(range(0x20, 0x7F))
    while end - pos >= MIN_GROUP_REMAIN:
        flags = stream[pos]
        pos += 1
        counts.input_reads += 1
        counts.groups += 1
        counts.unindented_lines += 1
        counts.log_bytes += FLAG_LINE
        for bit in range(8):
            literal = (flags >> bit) & 1
            need = 1 if literal else 2
            if end - pos < need:
                # Each byte is its own read: the one that finds the end is made too.
                counts.input_reads += end - pos + 1
                pos = end
                counts.cut_short = True
                counts.indented_lines += 1
                counts.log_bytes += EOF_LINE
                break
            counts.input_reads += need
            counts.indented_lines += 1
            if literal:
                if stream[pos] in literal_printable:
                    counts.printable += 1
                    counts.log_bytes += PRINTABLE_LINE
                else:
                    counts.unprintable += 1
                    counts.log_bytes += UNPRINTABLE_LINE
                counts.produced += 1
            else:
                length = (stream[pos + 1] & 0x0F) + 3
                counts.references[length] = counts.references.get(length, 0) + 1
                counts.log_bytes += REFERENCE_LINE
                counts.produced += length
            pos += need
    return counts


# --- running --------------------------------------------------------------------------------------


class Failure(Exception):
    """A check that did not hold."""


def fresh_dir(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def check_run(workdir, status, stdout, expected_output, counts):
    """The run left exactly what the decode of the stream should leave."""
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    if stdout != b"":
        raise Failure(f"standard output holds {stdout[:200]!r}, expected nothing")
    with open(os.path.join(workdir, "out.bin"), "rb") as f:
        output = f.read()
    if output != expected_output:
        raise Failure(
            f"the output differs from the data ({len(output)} bytes, expected "
            f"{len(expected_output)})"
        )
    with open(os.path.join(workdir, "debug.log"), "rb") as f:
        log = f.read()
    lines = log.count(b"\r\n")
    if len(log) != counts.log_bytes or lines != counts.log_lines:
        raise Failure(
            f'"debug.log" holds {len(log)} bytes in {lines} lines, '
            f"expected {counts.log_bytes} in {counts.log_lines}"
        )


def timed_run(quorlex, compressed, workdir):
    """One run: wall, user and system seconds and peak resident KiB.

    The peak comes from /usr/bin/time, whose child is quorlex alone: a child forked from this
    script would count the script's own pages, which it holds until exec. The times come from
    the rusage of the time process, which takes in its waited-for child's to the microsecond
    (time itself adds about a millisecond)."""
    report = os.path.join(workdir, "..", "time.txt")
    with open(os.path.join(workdir, "..", "stdout.bin"), "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(
            ["/usr/bin/time", "-f", "%M", "-o", report, quorlex, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
        )
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    with open(os.path.join(workdir, "..", "stdout.bin"), "rb") as f:
        stdout = f.read()
    with open(report) as f:
        # time puts "Command exited with non-zero status N" first when there is one.
        peak = int(f.read().split()[-1])
    return child.returncode, stdout, wall, usage.ru_utime, usage.ru_stime, peak


def kernel_io_run(quorlex, compressed, workdir):
    """One run as a direct child: its read and write system calls from /proc/PID/io, read after
    it has exited but before it is reaped."""
    with open(os.path.join(workdir, "..", "stdout.bin"), "wb") as out:
        child = subprocess.Popen(
            [quorlex, compressed, "out.bin"], cwd=workdir, stdin=subprocess.DEVNULL, stdout=out
        )
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    with open(f"/proc/{child.pid}/io") as f:
        io = dict(line.split(": ") for line in f.read().splitlines())
    child.wait()
    with open(os.path.join(workdir, "..", "stdout.bin"), "rb") as f:
        stdout = f.read()
    return child.returncode, stdout, int(io["syscr"]), int(io["syscw"])


CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)")
FD_ARG = re.compile(r"^(-?\d+)[,)]?")
PATH_ARG = re.compile(r'^(?:AT_FDCWD|-?\d+), "((?:[^"\\]|\\.)*)"')
FD_CALLS = {"read", "write", "pread64", "pwrite64", "lseek", "newfstatat", "fstat", "fcntl",
            "ftruncate", "close", "dup", "dup2", "dup3", "fsync", "fdatasync", "readv", "writev"}


def strace_full(quorlex, compressed, workdir, input_path):
    """One run under strace -f: the count of each system call, by the file it acts on
    ("input", "output", "debug.log", "stdout", or "-" for none of those)."""
    trace = os.path.join(workdir, "..", "strace.fifo")
    if os.path.exists(trace):
        os.unlink(trace)
    os.mkfifo(trace)
    with open(os.path.join(workdir, "..", "stdout.bin"), "wb") as out:
        tracer = subprocess.Popen(
            ["strace", "-f", "-q", "-s", "0", "-o", trace, quorlex, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
        )
    files = {0: "stdin", 1: "stdout", 2: "stderr"}
    names = {input_path: "input", "out.bin": "output", "debug.log": "debug.log"}
    counts = {}
    status = None
    with open(trace, errors="replace") as lines:
        for line in lines:
            if " +++ exited with " in line:
                status = int(line.rsplit(" ", 2)[-2])
                continue
            match = CALL.match(line)
            if match is None:
                continue
            name, args, result = match.groups()
            target = "-"
            fd = FD_ARG.match(args) if name in FD_CALLS else None
            if fd:
                target = files.get(int(fd.group(1)), "-")
            if name == "openat":
                path = PATH_ARG.match(args)
                target = names.get(path.group(1), "-") if path else "-"
                if result.isdigit():
                    files[int(result)] = target
            elif result.isdigit() and (
                name in ("dup", "dup2", "dup3") or (name == "fcntl" and "F_DUPFD" in args)
            ):
                files[int(result)] = target
            elif name == "close" and fd:
                files.pop(int(fd.group(1)), None)
            counts[(name, target)] = counts.get((name, target), 0) + 1
    tracer.wait()
    os.unlink(trace)
    if tracer.returncode != 0 and status is None:
        raise Failure(f"strace failed with status {tracer.returncode}")
    with open(os.path.join(workdir, "..", "stdout.bin"), "rb") as f:
        stdout = f.read()
    return status, stdout, counts


def strace_others(quorlex, compressed, workdir):
    """One run under strace -c with a seccomp filter: the count of every system call other than
    read and write, which run untraced at full speed."""
    summary = os.path.join(workdir, "..", "summary.txt")
    with open(os.path.join(workdir, "..", "stdout.bin"), "wb") as out:
        status = subprocess.call(
            ["strace", "-f", "-qq", "-c", "--seccomp-bpf", "-e", "trace=!read,write", "-o",
             summary, quorlex, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
        )
    counts = {}
    with open(summary) as f:
        for line in f:
            cells = line.split()
            if len(cells) >= 5 and cells[0][0].isdigit() and cells[-1] != "total":
                counts[(cells[-1], "all files")] = int(cells[3])
    with open(os.path.join(workdir, "..", "stdout.bin"), "rb") as f:
        stdout = f.read()
    return status, stdout, counts


# --- one case -------------------------------------------------------------------------------------


@dataclass
class Baseline:
    """The system calls of a run over the shortest stream of one shape: what every run of that
    shape makes once."""

    stream: bytes
    full: dict  # (name, file) -> count, from strace_full
    others: dict  # (name, "all files") -> count, from strace_others
    syscr: int
    syscw: int


# The shortest stream that ends after its last group, and the shortest that ends inside one (four
# references, then the fifth cut off). The second shape throws once, and the C++ runtime's first
# throw makes one futex call of its own initialisation.
WHOLE_SHAPE = b"\0\0\0\0"
CUT_SHAPE = b"\0\0\0\0" + b"\0" * 9


def measure_baseline(quorlex, root, stream):
    compressed = os.path.join(root, "baseline.qlx")
    with open(compressed, "wb") as f:
        f.write(stream)
    counts = walk(stream)
    expected_output = b"\0" * counts.produced
    workdir = fresh_dir(root, "baseline-run")
    status, stdout, full = strace_full(quorlex, compressed, workdir, compressed)
    check_run(workdir, status, stdout, expected_output, counts)
    workdir = fresh_dir(root, "baseline-run")
    status, stdout, others = strace_others(quorlex, compressed, workdir)
    check_run(workdir, status, stdout, expected_output, counts)
    workdir = fresh_dir(root, "baseline-run")
    status, stdout, syscr, syscw = kernel_io_run(quorlex, compressed, workdir)
    check_run(workdir, status, stdout, expected_output, counts)
    return Baseline(stream, full, others, syscr, syscw)


def contract_calls(counts):
    """The per-byte and per-line calls, by file, that the stream asks for."""
    return {
        ("read", "input"): counts.input_reads,
        ("write", "output"): counts.output_writes,
        ("write", "debug.log"): counts.log_writes,
    }


def check_full(counts, calls, baseline):
    """Every call is either the contract's or one that the header-only run makes as often."""
    header = contract_calls(walk(baseline.stream))
    expected = dict(baseline.full)
    for key, value in header.items():
        expected[key] = expected.get(key, 0) - value
    for key, value in contract_calls(counts).items():
        expected[key] = expected.get(key, 0) + value
    expected = {key: value for key, value in expected.items() if value}
    wrong = [
        f"{name} on {target}: {calls.get(key, 0)}, expected {expected.get(key, 0)}"
        for key in sorted(set(calls) | set(expected))
        for name, target in [key]
        if calls.get(key, 0) != expected.get(key, 0)
    ]
    if wrong:
        raise Failure("system calls leave the contract: " + "; ".join(wrong))


def check_split(counts, others, syscr, syscw, baseline):
    """As check_full, with read and write counted by the kernel in total."""
    header = walk(baseline.stream)
    wrong = [
        f"{name}: {others.get((name, t), 0)}, expected {baseline.others.get((name, t), 0)}"
        for name, t in sorted(set(others) | set(baseline.others))
        if others.get((name, t), 0) != baseline.others.get((name, t), 0)
    ]
    want_r = baseline.syscr - header.input_reads + counts.input_reads
    want_w = (
        baseline.syscw
        - header.output_writes
        - header.log_writes
        + counts.output_writes
        + counts.log_writes
    )
    if syscr != want_r:
        wrong.append(f"read-type calls: {syscr}, expected {want_r}")
    if syscw != want_w:
        wrong.append(f"write-type calls: {syscw}, expected {want_w}")
    if wrong:
        raise Failure("system calls leave the contract: " + "; ".join(wrong))


def run_case(tools, root, name, size, data, compressed_bytes, baselines, args, full_strace):
    """Packs (unless given a compressed stream), decodes, checks and measures one input."""
    casedir = fresh_dir(root, name)
    compressed = os.path.join(casedir, "in.qlx")
    if compressed_bytes is None:
        source = os.path.join(casedir, "data.bin")
        with open(source, "wb") as f:
            f.write(data)
        packed = subprocess.run(
            [tools["pack"], source, compressed], capture_output=True, cwd=casedir
        )
        if packed.returncode != 0:
            raise Failure(f"quorlex-pack failed: {packed.stderr.decode(errors='replace')}")
        with open(compressed, "rb") as f:
            compressed_bytes = f.read()
    else:
        with open(compressed, "wb") as f:
            f.write(compressed_bytes)
    counts = walk(compressed_bytes)
    baseline = baselines[counts.cut_short]
    expected_output = data[: counts.produced]
    if not counts.cut_short and expected_output != data:
        raise Failure("the packed stream does not decode to all of the data")

    runs = []
    for _ in range(args.repeat):
        workdir = fresh_dir(casedir, "run")
        status, stdout, *measured = timed_run(tools["quorlex"], compressed, workdir)
        check_run(workdir, status, stdout, expected_output, counts)
        runs.append(measured)
    # The run of median wall time; peak memory varies by a few pages from run to run, so its
    # median is taken on its own.
    wall, user, system, _ = sorted(runs)[len(runs) // 2]
    peak = sorted(run[3] for run in runs)[len(runs) // 2]

    workdir = fresh_dir(casedir, "run")
    if full_strace:
        status, stdout, calls = strace_full(tools["quorlex"], compressed, workdir, compressed)
        check_run(workdir, status, stdout, expected_output, counts)
        check_full(counts, calls, baseline)
        method = "strace"
    else:
        status, stdout, others = strace_others(tools["quorlex"], compressed, workdir)
        check_run(workdir, status, stdout, expected_output, counts)
        workdir = fresh_dir(casedir, "run")
        status, stdout, syscr, syscw = kernel_io_run(tools["quorlex"], compressed, workdir)
        check_run(workdir, status, stdout, expected_output, counts)
        check_split(counts, others, syscr, syscw, baseline)
        calls = dict(others)
        calls[("read-type", "(kernel count)")] = syscr
        calls[("write-type", "(kernel count)")] = syscw
        method = "strace -c (others) + /proc/PID/io (read, write)"
    if not args.keep:
        shutil.rmtree(casedir, ignore_errors=True)

    tokens = counts.tokens
    return {
        "case": name,
        "kind": name.split()[0],
        "size": size,
        "peak_rss_kib_runs": sorted(run[3] for run in runs),
        "decoded_bytes": counts.produced,
        "input_bytes": len(compressed_bytes),
        "tokens": tokens,
        "groups": counts.groups,
        "literals_printable": counts.printable,
        "literals_unprintable": counts.unprintable,
        "references": dict(sorted(counts.references.items())),
        "log_lines": counts.log_lines,
        "log_bytes": counts.log_bytes,
        "wall_s": wall,
        "user_s": user,
        "sys_s": system,
        "user_share": user / (user + system) if user + system > 0 else 0.0,
        "decoded_mb_s": counts.produced / 1e6 / wall if wall > 0 else 0.0,
        "wall_ns_per_token": wall * 1e9 / tokens if tokens else 0.0,
        "peak_rss_kib": peak,
        "syscalls": {f"{name} {target}": value for (name, target), value in sorted(calls.items())},
        "contract": {f"{n} {t}": v for (n, t), v in contract_calls(counts).items()},
        "syscalls_per_token": sum(calls.values()) / tokens if tokens else 0.0,
        "count_method": method,
    }


# --- report ---------------------------------------------------------------------------------------


def print_result(result, out):
    r = result
    out.write(
        f"{r['case']:<18} {r['input_bytes']:>9} {r['tokens']:>9} {r['wall_s']:>8.3f} "
        f"{r['user_s']:>7.3f} {r['sys_s']:>7.3f} {100 * r['user_share']:>5.1f}% "
        f"{r['decoded_mb_s']:>7.3f} {r['wall_ns_per_token']:>8.0f} {r['peak_rss_kib']:>7} "
        f"{r['syscalls_per_token']:>7.3f}\n"
    )
    out.flush()


def print_calls(results, out):
    out.write("\nSystem calls by type and file, per token in brackets; * marks the contract's\n")
    for r in results:
        out.write(f"\n{r['case']} ({r['count_method']}):\n")
        for key, value in r["syscalls"].items():
            mark = "*" if key in r["contract"] else " "
            per = value / r["tokens"] if r["tokens"] else 0.0
            out.write(f"  {mark} {key:<30} {value:>10}  ({per:.4f})\n")


# A decoder that kept anything per token would grow by megabytes at 8 MiB; the peak of one
# run varies by a few hundred KiB from run to run.
RSS_GROWTH_LIMIT_KIB = 1024


def check_flat(results, out):
    """Peak memory and wall time per token from the smallest to the largest size of each kind;
    returns the number of kinds whose peak memory grew."""
    grew = 0
    lines = []
    for kind in dict.fromkeys(r["kind"] for r in results):
        rows = sorted((r for r in results if r["kind"] == kind and r["size"]),
                      key=lambda r: r["size"])
        if len(rows) < 2:
            continue
        small, large = rows[0], rows[-1]
        growth = large["peak_rss_kib"] - small["peak_rss_kib"]
        cost = large["wall_ns_per_token"] / small["wall_ns_per_token"]
        verdict = "same" if growth <= RSS_GROWTH_LIMIT_KIB else "GROWS"
        grew += growth > RSS_GROWTH_LIMIT_KIB
        lines.append(
            f"{kind}: peak RSS {small['peak_rss_kib']} KiB at {size_name(small['size'])}, "
            f"{large['peak_rss_kib']} KiB at {size_name(large['size'])} ({growth:+d} KiB: "
            f"{verdict}); wall time per token x{cost:.2f}"
        )
    if lines:
        out.write("\nFrom the smallest to the largest size:\n")
        for line in lines:
            out.write(f"  {line}\n")
    return grew


def find_tools(args):
    build = os.path.abspath(args.build)
    tools = {
        "quorlex": args.quorlex or os.path.join(build, "tool", "quorlex"),
        "pack": args.pack or os.path.join(build, "pack", "quorlex-pack"),
    }
    for name, path in tools.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: {name} not found at {path}; build first or pass --{name}")
    for program in ("strace", "/usr/bin/time"):
        if shutil.which(program) is None:
            sys.exit(f"bench: {program} is missing (apt-get install strace time)")
    return {key: os.path.abspath(path) for key, path in tools.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "default"),
                        help="build directory holding tool/quorlex and pack/quorlex-pack")
    parser.add_argument("--quorlex", help="the quorlex binary (default: from --build)")
    parser.add_argument("--pack", help="the quorlex-pack binary (default: from --build)")
    parser.add_argument("--sizes", default="64K,1M,8M", help="decoded sizes, comma-separated")
    parser.add_argument("--kinds", default="text,binary,random", help="kinds of data")
    parser.add_argument("--repeat", type=int, default=3,
                        help="timed runs per case; the median is reported")
    parser.add_argument("--strace-limit", default="1M",
                        help="full strace up to this decoded size; above it, the split count")
    parser.add_argument("--quick", action="store_true",
                        help="the CI check: 16 KiB of each kind and a cut-short stream, full "
                        "strace, contract only")
    parser.add_argument("--json", help="write the results to this file")
    parser.add_argument("--keep", action="store_true", help="keep the work files")
    parser.add_argument("--workdir", help="where to put the work files (default: a temp dir)")
    args = parser.parse_args()
    if args.quick:
        args.sizes = "16K"
    tools = find_tools(args)
    sizes = [parse_size(s) for s in args.sizes.split(",") if s]
    kinds = [k for k in args.kinds.split(",") if k]
    strace_limit = parse_size(args.strace_limit)
    for kind in kinds:
        if kind not in KINDS:
            sys.exit(f"bench: unknown kind {kind}; one of {', '.join(KINDS)}")

    root = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="quorlex-bench-"))
    os.makedirs(root, exist_ok=True)
    out = sys.stdout
    failures = 0
    results = []
    try:
        baselines = {
            False: measure_baseline(tools["quorlex"], root, WHOLE_SHAPE),
            True: measure_baseline(tools["quorlex"], root, CUT_SHAPE),
        }
        out.write(
            f"{'case':<18} {'in bytes':>9} {'tokens':>9} {'wall s':>8} {'user s':>7} "
            f"{'sys s':>7} {'user':>6} {'MB/s':>7} {'ns/tok':>8} {'RSS KiB':>7} {'sc/tok':>7}\n"
        )
        cases = [(f"{kind} {size_name(size)}", kind, size) for size in sizes for kind in kinds]
        if args.quick:
            cases.append(("text cut-short", "text", None))
        for name, kind, size in cases:
            data = make_data(kind, size or sizes[0])
            try:
                compressed = cut_short(tools, root, data) if size is None else None
                full = size is None or size <= strace_limit
                result = run_case(tools, root, name, size, data, compressed, baselines, args, full)
            except Failure as failure:
                failures += 1
                out.write(f"{name:<18} FAILED: {failure}\n")
                continue
            results.append(result)
            print_result(result, out)
        print_calls(results, out)
        failures += check_flat(results, out)
    finally:
        if not args.keep and not args.workdir:
            shutil.rmtree(root, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"results": results, "failures": failures}, f, indent=2)
    out.write(f"\n{len(results)} passed, {failures} failed\n")
    return 1 if failures else 0


def cut_short(tools, root, data):
    """The packed data with its last group cut inside its tokens, so the decode ends on a read
    that finds no byte."""
    casedir = fresh_dir(root, "cut")
    source = os.path.join(casedir, "data.bin")
    compressed = os.path.join(casedir, "in.qlx")
    with open(source, "wb") as f:
        f.write(data)
    subprocess.run([tools["pack"], source, compressed], check=True, capture_output=True)
    with open(compressed, "rb") as f:
        stream = f.read()
    shutil.rmtree(casedir, ignore_errors=True)
    # A group with a reference has at least 9 token bytes; keeping 8 of them leaves the 9 bytes
    # after the flag byte that start a group, and the last token unfinished.
    pos = HEADER_SIZE
    cut = None
    while len(stream) - pos >= MIN_GROUP_REMAIN:
        flags = stream[pos]
        size = sum(1 if (flags >> bit) & 1 else 2 for bit in range(8))
        if size > 8:
            cut = pos + 1 + 8
        pos += 1 + size
    if cut is None:
        raise Failure("the packed data has no group with a reference to cut")
    return stream[:cut]

if __name__ == "__main__":
    sys.exit(main())
