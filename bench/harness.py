"""What the whole-process benchmark (bench/bench.py) and the system-call check of the I/O
contract (bench/syscalls.py) both need: the data they decode, packing it with quorlex-pack, what
decoding a stream takes as worked out from its bytes alone, and running the built quorlex (or the
floor of bench/floor.c) in a fresh working directory with a check of everything the run leaves.
"""

import argparse
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from contextlib import contextmanager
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


# --- what decoding a stream takes -----------------------------------------------------------------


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


# --- cases and runs -------------------------------------------------------------------------------


class Failure(Exception):
    """A check that did not hold."""


def fresh_dir(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


@dataclass
class Case:
    """One compressed input in a directory of its own, and what decoding it must leave."""

    name: str
    kind: str
    size: int
    casedir: str
    compressed: str  # the path of the input, in casedir
    stream: bytes
    counts: StreamCounts
    expected_output: bytes


def stream_case(casedir, name, kind, size, data, stream):
    """The case of stream, which decodes to the start of data (all of it unless it is cut
    short)."""
    compressed = os.path.join(casedir, "in.qlx")
    write_bytes(compressed, stream)
    counts = walk(stream)
    expected_output = data[: counts.produced]
    if not counts.cut_short and expected_output != data:
        raise Failure("the packed stream does not decode to all of the data")
    return Case(name, kind, size, casedir, compressed, stream, counts, expected_output)


def packed_case(tools, root, name, kind, size, reshape=None):
    """The case of the data of kind and size packed by quorlex-pack, its stream passed through
    reshape when one is given."""
    casedir = fresh_dir(root, name)
    data = make_data(kind, size)
    source = os.path.join(casedir, "data.bin")
    compressed = os.path.join(casedir, "in.qlx")
    write_bytes(source, data)
    packed = subprocess.run([tools["pack"], source, compressed], capture_output=True, cwd=casedir)
    if packed.returncode != 0:
        raise Failure(f"quorlex-pack failed: {packed.stderr.decode(errors='replace')}")
    stream = read_bytes(compressed)
    if reshape is not None:
        stream = reshape(stream)
    return stream_case(casedir, name, kind, size, data, stream)


def stdout_path(workdir):
    """Where a run in workdir sends its standard output: beside workdir, which holds only what
    quorlex itself writes."""
    return os.path.join(workdir, "..", "stdout.bin")


def check_run(workdir, status, stdout, case):
    """The run left exactly what the decode of the case's stream should leave."""
    counts = case.counts
    if status != 0:
        raise Failure(f"exit status {status}, expected 0")
    if stdout != b"":
        raise Failure(f"standard output holds {stdout[:200]!r}, expected nothing")
    output = read_bytes(os.path.join(workdir, "out.bin"))
    if output != case.expected_output:
        raise Failure(
            f"the output differs from the data ({len(output)} bytes, expected "
            f"{len(case.expected_output)})"
        )
    log = read_bytes(os.path.join(workdir, "debug.log"))
    lines = log.count(b"\r\n")
    if len(log) != counts.log_bytes or lines != counts.log_lines:
        raise Failure(
            f'"debug.log" holds {len(log)} bytes in {lines} lines, '
            f"expected {counts.log_bytes} in {counts.log_lines}"
        )


def checked_run(program, case, run, name="run"):
    """One run of program (quorlex or the floor) over the case in a fresh working directory
    named name, made by run(program, compressed, workdir), which returns the exit status, the
    standard output and what it measured; checks what the run left and returns the measures."""
    workdir = fresh_dir(case.casedir, name)
    status, stdout, *measured = run(program, case.compressed, workdir)
    check_run(workdir, status, stdout, case)
    return measured


def check_same_files(case, name, other):
    """The runs named name and other over the case left the same output file and "debug.log",
    byte for byte."""
    for left in ("out.bin", "debug.log"):
        mine = read_bytes(os.path.join(case.casedir, name, left))
        theirs = read_bytes(os.path.join(case.casedir, other, left))
        if mine != theirs:
            at = next((i for i, (a, b) in enumerate(zip(mine, theirs)) if a != b),
                      min(len(mine), len(theirs)))
            raise Failure(f"{left} of {name} and {other} differ from byte {at} on "
                          f"({len(mine)} and {len(theirs)} bytes)")


def case_result(case):
    """The figures of the case's stream, the start of every result."""
    counts = case.counts
    return {
        "case": case.name,
        "kind": case.kind,
        "size": case.size,
        "decoded_bytes": counts.produced,
        "input_bytes": len(case.stream),
        "tokens": counts.tokens,
        "groups": counts.groups,
        "literals_printable": counts.printable,
        "literals_unprintable": counts.unprintable,
        "references": dict(sorted(counts.references.items())),
        "log_lines": counts.log_lines,
        "log_bytes": counts.log_bytes,
    }


CASE_HEADER = f"{'case':<18} {'in bytes':>9} {'tokens':>9}"


def case_cells(result):
    """The first cells of a result's row, under CASE_HEADER."""
    return f"{result['case']:<18} {result['input_bytes']:>9} {result['tokens']:>9}"


# --- the programs ---------------------------------------------------------------------------------


def argument_parser(doc, sizes):
    """The options both programs take; doc is the program's docstring, sizes its default sizes."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build", "default"),
                        help="build directory holding tool/quorlex, pack_command/quorlex-pack and "
                        "bench/floor")
    parser.add_argument("--quorlex", help="the quorlex binary (default: from --build)")
    parser.add_argument("--pack", help="the quorlex-pack binary (default: from --build)")
    parser.add_argument("--floor", help="the floor of the I/O contract, bench/floor.c built "
                        "(default: from --build)")
    parser.add_argument("--sizes", default=sizes, help="decoded sizes, comma-separated")
    parser.add_argument("--kinds", default="text,binary,random", help="kinds of data")
    parser.add_argument("--json", help="write the results to this file")
    parser.add_argument("--keep", action="store_true", help="keep the work files")
    parser.add_argument("--workdir", help="where to put the work files (default: a temp dir)")
    return parser


def parse_arguments(parser, programs):
    """The parsed options, with sizes and kinds as lists and the paths of quorlex, quorlex-pack
    and the floor as args.tools; exits with a message when a kind is unknown or when one of
    the tools or of programs (name -> its Debian package) is missing."""
    args = parser.parse_args()
    args.sizes = [parse_size(s) for s in args.sizes.split(",") if s]
    args.kinds = [k for k in args.kinds.split(",") if k]
    for kind in args.kinds:
        if kind not in KINDS:
            sys.exit(f"{parser.prog}: unknown kind {kind}; one of {', '.join(KINDS)}")
    build = os.path.abspath(args.build)
    tools = {
        "quorlex": args.quorlex or os.path.join(build, "tool", "quorlex"),
        "pack": args.pack or os.path.join(build, "pack_command", "quorlex-pack"),
        "floor": args.floor or os.path.join(build, "bench", "floor"),
    }
    for name, path in tools.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"{parser.prog}: {name} not found at {path}; build first or pass --{name}")
    for program, package in programs.items():
        if shutil.which(program) is None:
            sys.exit(f"{parser.prog}: {program} is missing (apt-get install {package})")
    args.tools = {key: os.path.abspath(path) for key, path in tools.items()}
    return args


def size_cases(args):
    """(name, kind, size) of every size and kind asked for, smallest size first."""
    return [(f"{kind} {size_name(size)}", kind, size) for size in args.sizes for kind in args.kinds]


@contextmanager
def work_root(args):
    """The directory of the work files, removed afterwards unless kept or given."""
    root = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="quorlex-bench-"))
    os.makedirs(root, exist_ok=True)
    try:
        yield root
    finally:
        if not args.keep and not args.workdir:
            shutil.rmtree(root, ignore_errors=True)


def run_cases(args, root, cases, run_one, row, out):
    """Runs run_one(name, ...) for each case tuple and prints the row of its result, or its
    failure; returns the results and the number of failures. A failed case keeps its work files
    for a look with --workdir."""
    results = []
    failures = 0
    for name, *rest in cases:
        try:
            result = run_one(name, *rest)
        except Failure as failure:
            failures += 1
            out.write(f"{name:<18} FAILED: {failure}\n")
            continue
        if not args.keep:
            shutil.rmtree(os.path.join(root, name), ignore_errors=True)
        results.append(result)
        out.write(row(result))
        out.flush()
    return results, failures


def finish(args, results, failures, out):
    """Writes the JSON file when asked and the tally line; returns the exit status."""
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"results": results, "failures": failures}, f, indent=2)
    out.write(f"\n{len(results)} passed, {failures} failed\n")
    return 1 if failures else 0
