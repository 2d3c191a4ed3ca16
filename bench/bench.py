#!/usr/bin/env python3
"""Whole-process benchmark of quorlex: the time and memory that decoding takes.

For each kind of data (text-like, binary-like, incompressible) and each decoded size, it packs
the data with quorlex-pack, decodes it --repeat times with the built quorlex in a fresh working
directory, checks the output file, "debug.log", standard output and the exit status of every
run, and measures wall, user and system time and peak resident memory through /usr/bin/time.
It reports the median run, decoded MB/s and wall time per token, and fails (exit status 1) when
a run leaves something else or when the peak memory of a kind grows from its smallest to its
largest size.

The system calls of the same runs are counted, and checked against the I/O contract, by
bench/syscalls.py.
"""

import os
import subprocess
import sys
import time

from harness import (
    CASE_HEADER,
    argument_parser,
    case_cells,
    case_result,
    checked_run,
    finish,
    packed_case,
    parse_arguments,
    read_bytes,
    run_cases,
    size_cases,
    size_name,
    stdout_path,
    work_root,
)


def timed_run(quorlex, compressed, workdir):
    """One run: wall, user and system seconds and peak resident KiB.

    The peak comes from /usr/bin/time, whose child is quorlex alone: a child forked from this
    script would count the script's own pages, which it holds until exec. The times come from
    the rusage of the time process, which takes in its waited-for child's to the microsecond
    (time itself adds about a millisecond)."""
    report = os.path.join(workdir, "..", "time.txt")
    with open(stdout_path(workdir), "wb") as out:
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
    with open(report) as f:
        # time puts "Command exited with non-zero status N" first when there is one.
        peak = int(f.read().split()[-1])
    return (child.returncode, read_bytes(stdout_path(workdir)), wall, usage.ru_utime,
            usage.ru_stime, peak)


def run_case(tools, root, repeat, name, kind, size):
    """Packs, then decodes, checks and times one input --repeat times."""
    case = packed_case(tools, root, name, kind, size)
    runs = [checked_run(tools["quorlex"], case, timed_run) for _ in range(repeat)]
    # The run of median wall time; peak memory varies by a few pages from run to run, so its
    # median is taken on its own.
    wall, user, system, _ = sorted(runs)[len(runs) // 2]
    peaks = sorted(run[3] for run in runs)
    peak = peaks[len(runs) // 2]
    produced = case.counts.produced
    tokens = case.counts.tokens
    return {
        **case_result(case),
        "peak_rss_kib_runs": peaks,
        "wall_s": wall,
        "user_s": user,
        "sys_s": system,
        "user_share": user / (user + system) if user + system > 0 else 0.0,
        "decoded_mb_s": produced / 1e6 / wall if wall > 0 else 0.0,
        "wall_ns_per_token": wall * 1e9 / tokens if tokens else 0.0,
        "peak_rss_kib": peak,
    }


HEADER = (
    f"{CASE_HEADER} {'wall s':>8} {'user s':>7} {'sys s':>7} {'user':>6} {'MB/s':>7} "
    f"{'ns/tok':>8} {'RSS KiB':>7}\n"
)


def row(r):
    return (
        f"{case_cells(r)} {r['wall_s']:>8.3f} {r['user_s']:>7.3f} {r['sys_s']:>7.3f} "
        f"{100 * r['user_share']:>5.1f}% {r['decoded_mb_s']:>7.3f} "
        f"{r['wall_ns_per_token']:>8.0f} {r['peak_rss_kib']:>7}\n"
    )


# A decoder that kept anything per token would grow by megabytes at 8 MiB; the peak of one
# run varies by a few hundred KiB from run to run.
RSS_GROWTH_LIMIT_KIB = 1024


def check_flat(results, out):
    """Peak memory and wall time per token from the smallest to the largest size of each kind;
    returns the number of kinds whose peak memory grew."""
    grew = 0
    lines = []
    for kind in dict.fromkeys(r["kind"] for r in results):
        rows = sorted((r for r in results if r["kind"] == kind), key=lambda r: r["size"])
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


def main():
    parser = argument_parser(__doc__, "64K,1M,8M")
    parser.add_argument("--repeat", type=int, default=3,
                        help="timed runs per case; the median is reported")
    args = parse_arguments(parser, {"/usr/bin/time": "time"})
    if args.repeat < 1:
        parser.error("--repeat takes 1 or more")
    out = sys.stdout
    with work_root(args) as root:
        out.write(HEADER)
        results, failures = run_cases(
            args, root, size_cases(args),
            lambda name, kind, size: run_case(args.tools, root, args.repeat, name, kind, size),
            row, out,
        )
        failures += check_flat(results, out)
    return finish(args, results, failures, out)


if __name__ == "__main__":
    sys.exit(main())
