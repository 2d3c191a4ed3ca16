#!/usr/bin/env python3
"""The exact check of quorlex's I/O contract: its system calls, by type and by file.

For each kind of data (text-like, binary-like, incompressible) and each decoded size, it packs
the data with quorlex-pack, decodes it with the built quorlex in a fresh working directory,
checks the output file, "debug.log", standard output and the exit status, and counts the system
calls by type and by file through strace.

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

With --floor-sequence, each fully traced case is also run with the floor of bench/floor.c, and
the two runs must leave the same files and make the same system calls in the same order from the
first one of their own (the log's look at the standard descriptors) to the exit: the same files,
the same byte counts, the runtimes' one-time calls aside (the first allocation's, the first
throw's).

--quick is the check that CI runs: 16 KiB of each kind and a stream cut inside a group, with the
floor's sequence checked too.
"""

import os
import re
import subprocess
import sys
from dataclasses import dataclass

import harness


def kernel_io_run(quorlex, compressed, workdir):
    """One run as a direct child: its read and write system calls from /proc/PID/io, read after
    it has exited but before it is reaped."""
    with open(harness.stdout_path(workdir), "wb") as out:
        child = subprocess.Popen(
            [quorlex, compressed, "out.bin"], cwd=workdir, stdin=subprocess.DEVNULL, stdout=out
        )
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    with open(f"/proc/{child.pid}/io") as f:
        io = dict(line.split(": ") for line in f.read().splitlines())
    child.wait()
    return child.returncode, harness.read_bytes(harness.stdout_path(workdir)), int(io["syscr"]), int(io["syscw"])


CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)")
FD_ARG = re.compile(r"^(-?\d+)[,)]?")
PATH_ARG = re.compile(r'^(?:AT_FDCWD|-?\d+), "((?:[^"\\]|\\.)*)"')
FD_CALLS = {"read", "write", "pread64", "pwrite64", "lseek", "newfstatat", "fstat", "fcntl",
            "ftruncate", "close", "dup", "dup2", "dup3", "fsync", "fdatasync", "readv", "writev"}


def strace_calls(program, compressed, workdir):
    """One run under strace -f: its exit status, standard output and every system call in order,
    as (name, file it acts on, byte count) with the file one of "input", "output", "debug.log",
    "stdin", "stdout", "stderr" or "-" for none of those, and the byte count that of a read or
    write (None for other calls)."""
    trace = os.path.join(workdir, "..", "strace.fifo")
    if os.path.exists(trace):
        os.unlink(trace)
    os.mkfifo(trace)
    with open(harness.stdout_path(workdir), "wb") as out:
        tracer = subprocess.Popen(
            ["strace", "-f", "-q", "-s", "0", "-o", trace, program, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
        )
    files = {0: "stdin", 1: "stdout", 2: "stderr"}
    names = {compressed: "input", "out.bin": "output", "debug.log": "debug.log"}
    calls = []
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
            size = int(args.rsplit(",", 1)[-1]) if name in ("read", "write") else None
            calls.append((name, target, size))
    tracer.wait()
    os.unlink(trace)
    if tracer.returncode != 0 and status is None:
        raise harness.Failure(f"strace failed with status {tracer.returncode}")
    return status, harness.read_bytes(harness.stdout_path(workdir)), calls


def strace_full(quorlex, compressed, workdir):
    """One run under strace -f: the count of each system call, by the file it acts on."""
    status, stdout, calls = strace_calls(quorlex, compressed, workdir)
    counts = {}
    for name, target, _ in calls:
        counts[(name, target)] = counts.get((name, target), 0) + 1
    return status, stdout, counts


# Where a run's own calls begin, after the loader and the language runtime have started it: the
# first look at the standard descriptors, which the log's text output makes before it opens
# "debug.log".
OWN_CALLS_START = ("fcntl", "stdin", None)
# The runtimes' own one-time calls, which may fall among the tool's: the C library's first
# allocation (its random key and its heap) and the C++ runtime's first throw (a futex). The count
# check holds them to once per run.
RUNTIME_CALLS = {"getrandom", "brk", "futex"}


def own_calls(calls):
    """The calls from OWN_CALLS_START to the end, without the runtime's."""
    if OWN_CALLS_START not in calls:
        raise harness.Failure("the run never looked at its standard descriptors")
    start = calls.index(OWN_CALLS_START)
    return [call for call in calls[start:] if call[0] not in RUNTIME_CALLS]


def check_floor_sequence(tools, case):
    """quorlex and the floor make the same system calls in the same order after start-up, with
    the same files and byte counts, and leave the same files."""
    (tool_calls,) = harness.checked_run(tools["quorlex"], case, strace_calls, "quorlex")
    (floor_calls,) = harness.checked_run(tools["floor"], case, strace_calls, "floor")
    harness.check_same_files(case, "floor", "quorlex")
    mine, theirs = own_calls(tool_calls), own_calls(floor_calls)
    for index, (a, b) in enumerate(zip(mine, theirs)):
        if a != b:
            raise harness.Failure(f"the floor's calls leave the tool's at call {index} of its own: "
                          f"quorlex {a}, floor {b}")
    if len(mine) != len(theirs):
        raise harness.Failure(f"quorlex makes {len(mine)} calls of its own, the floor {len(theirs)}")
    return len(mine)


def strace_others(quorlex, compressed, workdir):
    """One run under strace -c with a seccomp filter: the count of every system call other than
    read and write, which run untraced at full speed."""
    summary = os.path.join(workdir, "..", "summary.txt")
    with open(harness.stdout_path(workdir), "wb") as out:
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
    return status, harness.read_bytes(harness.stdout_path(workdir)), counts


# --- the baselines --------------------------------------------------------------------------------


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


def measure_baseline(quorlex, root, name, stream):
    # Every reference of these streams copies from the window's start, which holds zeros.
    data = bytes(harness.walk(stream).produced)
    case = harness.stream_case(harness.fresh_dir(root, name), name, None, len(data), data, stream)
    (full,) = harness.checked_run(quorlex, case, strace_full)
    (others,) = harness.checked_run(quorlex, case, strace_others)
    syscr, syscw = harness.checked_run(quorlex, case, kernel_io_run)
    return Baseline(stream, full, others, syscr, syscw)


# --- the checks -----------------------------------------------------------------------------------


def contract_calls(counts):
    """The per-byte and per-line calls, by file, that the stream asks for."""
    return {
        ("read", "input"): counts.input_reads,
        ("write", "output"): counts.output_writes,
        ("write", "debug.log"): counts.log_writes,
    }


def check_full(counts, calls, baseline):
    """Every call is either the contract's or one that the header-only run makes as often."""
    header = contract_calls(harness.walk(baseline.stream))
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
        raise harness.Failure("system calls leave the contract: " + "; ".join(wrong))


def check_split(counts, others, syscr, syscw, baseline):
    """As check_full, with read and write counted by the kernel in total."""
    header = harness.walk(baseline.stream)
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
        raise harness.Failure("system calls leave the contract: " + "; ".join(wrong))


# --- one case -------------------------------------------------------------------------------------


def cut_short(stream):
    """The stream with its last group that holds a reference cut inside its tokens, so the
    decode ends on a read that finds no byte."""
    # A group with a reference has at least 9 token bytes; keeping 8 of them leaves the 9 bytes
    # after the flag byte that start a group, and the last token unfinished.
    pos = harness.HEADER_SIZE
    cut = None
    while len(stream) - pos >= harness.MIN_GROUP_REMAIN:
        flags = stream[pos]
        size = sum(1 if (flags >> bit) & 1 else 2 for bit in range(8))
        if size > 8:
            cut = pos + 1 + 8
        pos += 1 + size
    if cut is None:
        raise harness.Failure("the packed data has no group with a reference to cut")
    return stream[:cut]


def run_case(tools, root, baselines, strace_limit, floor_sequence, name, kind, size, cut):
    """Packs (and cuts short when asked), decodes, checks and counts the calls of one input."""
    case = harness.packed_case(tools, root, name, kind, size, cut_short if cut else None)
    counts = case.counts
    baseline = baselines[counts.cut_short]
    quorlex = tools["quorlex"]
    if cut or size <= strace_limit:
        (calls,) = harness.checked_run(quorlex, case, strace_full)
        check_full(counts, calls, baseline)
        method = "strace"
        if floor_sequence:
            method += f", the floor's {check_floor_sequence(tools, case)} calls the same"
    else:
        (others,) = harness.checked_run(quorlex, case, strace_others)
        syscr, syscw = harness.checked_run(quorlex, case, kernel_io_run)
        check_split(counts, others, syscr, syscw, baseline)
        calls = dict(others)
        calls[("read-type", "(kernel count)")] = syscr
        calls[("write-type", "(kernel count)")] = syscw
        method = "strace -c (others) + /proc/PID/io (read, write)"
    tokens = counts.tokens
    return {
        **harness.case_result(case),
        "syscalls": {f"{n} {t}": value for (n, t), value in sorted(calls.items())},
        "contract": {f"{n} {t}": v for (n, t), v in contract_calls(counts).items()},
        "syscalls_total": sum(calls.values()),
        "syscalls_per_token": sum(calls.values()) / tokens if tokens else 0.0,
        "count_method": method,
    }


# --- report ---------------------------------------------------------------------------------------

HEADER = (
    f"{harness.CASE_HEADER} {'read in':>9} {'write out':>9} {'write log':>9} {'all calls':>9} "
    f"{'sc/tok':>7}\n"
)


def row(r):
    contract = r["contract"]
    return (
        f"{harness.case_cells(r)} {contract['read input']:>9} {contract['write output']:>9} "
        f"{contract['write debug.log']:>9} {r['syscalls_total']:>9} "
        f"{r['syscalls_per_token']:>7.3f}\n"
    )


def print_calls(results, out):
    out.write("\nSystem calls by type and file, per token in brackets; * marks the contract's\n")
    for r in results:
        out.write(f"\n{r['case']} ({r['count_method']}):\n")
        for key, value in r["syscalls"].items():
            mark = "*" if key in r["contract"] else " "
            per = value / r["tokens"] if r["tokens"] else 0.0
            out.write(f"  {mark} {key:<30} {value:>10}  ({per:.4f})\n")


def main():
    parser = harness.argument_parser(__doc__, "64K,1M,8M")
    parser.add_argument("--strace-limit", default="1M",
                        help="full strace up to this decoded size; above it, the split count")
    parser.add_argument("--floor-sequence", action="store_true",
                        help="also check that the floor makes the tool's calls, in its order "
                        "(on the fully traced sizes)")
    parser.add_argument("--quick", action="store_true",
                        help="the CI check: 16 KiB of each kind and a cut-short stream")
    args = harness.parse_arguments(parser, {"strace": "strace"})
    if args.quick:
        args.sizes = [harness.parse_size("16K")]
    strace_limit = harness.parse_size(args.strace_limit)
    cases = [(*case, False) for case in harness.size_cases(args)]
    if args.quick:
        cases.append(("text cut-short", "text", args.sizes[0], True))
    out = sys.stdout
    with harness.work_root(args) as root:
        quorlex = args.tools["quorlex"]
        baselines = {
            False: measure_baseline(quorlex, root, "baseline whole", WHOLE_SHAPE),
            True: measure_baseline(quorlex, root, "baseline cut", CUT_SHAPE),
        }
        out.write(HEADER)
        results, failures = harness.run_cases(
            args, root, cases,
            lambda *case: run_case(args.tools, root, baselines, strace_limit,
                                   args.quick or args.floor_sequence, *case),
            row, out,
        )
        print_calls(results, out)
    return harness.finish(args, results, failures, out)


if __name__ == "__main__":
    sys.exit(main())
