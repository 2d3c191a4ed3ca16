#!/usr/bin/env python3
"""Whole-process benchmark of quorlex against the floor of its I/O contract, as paired runs.

The floor (bench/floor.c, built with the tool as bench/floor) makes the system calls of a decode
in the tool's order and nothing else: no stdio, no heap. For each kind of data (text-like,
binary-like, incompressible) and each decoded size, the benchmark packs the data with
quorlex-pack, then runs --rounds paired rounds: in each, quorlex and the floor decode the same
input one after the other (which goes first alternates), each in a fresh working directory.
Every run is checked (output file, "debug.log", standard output, exit status), and the floor's
files must equal the tool's of the same round byte for byte. Each round gives the tool/floor
ratios of wall, user, system and total CPU time; the benchmark reports the median of each ratio
over the rounds, so that a drift of the machine's speed during the run moves both sides alike.

It also reports the tool's own median wall, user and system time, decoded MB/s, KB of compressed
input per second, the size of "debug.log" against the compressed input, wall time per token, and
its peak resident memory through /usr/bin/time over --rss-runs further runs; it fails
(exit status 1) when a run leaves something else, when the floor's files differ from the tool's,
or when the peak memory of a kind grows from its smallest to its largest size. The ratios are
set against the targets (wall at most 1.05, user CPU at most 1.2) and reported, never failed on:
timing is the machine's to vary.

The system calls of the same runs are counted, and checked against the I/O contract and the
floor's sequence, by bench/syscalls.py.
"""

import os
import statistics
import subprocess
import sys
import time

import harness

WALL_TARGET = 1.05
USER_TARGET = 1.2


def direct_run(program, compressed, workdir):
    """One run as a direct child: wall, user and system seconds. The times are the child's own
    rusage, so nothing of this script is counted; the wall time takes in the start of the child,
    alike for both programs of a pair."""
    with open(harness.stdout_path(workdir), "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(
            [program, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=subprocess.DEVNULL,
        )
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    return (os.waitstatus_to_exitcode(status), harness.read_bytes(harness.stdout_path(workdir)), wall,
            usage.ru_utime, usage.ru_stime)


def peak_run(program, compressed, workdir):
    """One run under /usr/bin/time: the peak resident KiB of program alone. A child forked from
    this script would count the script's own pages, which it holds until exec."""
    report = os.path.join(workdir, "..", "time.txt")
    with open(harness.stdout_path(workdir), "wb") as out:
        status = subprocess.call(
            ["/usr/bin/time", "-f", "%M", "-o", report, program, compressed, "out.bin"],
            cwd=workdir,
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=subprocess.DEVNULL,
        )
    with open(report) as f:
        # time puts "Command exited with non-zero status N" first when there is one.
        peak = int(f.read().split()[-1])
    return status, harness.read_bytes(harness.stdout_path(workdir)), peak


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def run_case(tools, root, rounds, rss_runs, name, kind, size):
    """Packs one input, then decodes it in paired rounds of quorlex and the floor, and measures
    the tool's peak memory."""
    case = harness.packed_case(tools, root, name, kind, size)
    pairs = []
    for index in range(rounds):
        order = ("quorlex", "floor") if index % 2 == 0 else ("floor", "quorlex")
        measured = {who: harness.checked_run(tools[who], case, direct_run, who) for who in order}
        harness.check_same_files(case, "floor", "quorlex")
        pairs.append(measured)
    peaks = sorted(
        harness.checked_run(tools["quorlex"], case, peak_run, "quorlex")[0] for _ in range(rss_runs)
    )

    def median(who, field):
        return statistics.median(p[who][field] for p in pairs)

    def median_ratio(field):
        if field == "cpu":
            return statistics.median(
                ratio(p["quorlex"][1] + p["quorlex"][2], p["floor"][1] + p["floor"][2])
                for p in pairs
            )
        return statistics.median(ratio(p["quorlex"][field], p["floor"][field]) for p in pairs)

    wall, user, system = (median("quorlex", i) for i in range(3))
    produced = case.counts.produced
    tokens = case.counts.tokens
    return {
        **harness.case_result(case),
        "rounds": [
            {who: dict(zip(("wall_s", "user_s", "sys_s"), p[who])) for who in p} for p in pairs
        ],
        "wall_s": wall,
        "user_s": user,
        "sys_s": system,
        "floor_wall_s": median("floor", 0),
        "floor_user_s": median("floor", 1),
        "floor_sys_s": median("floor", 2),
        "wall_ratio": median_ratio(0),
        "user_ratio": median_ratio(1),
        "sys_ratio": median_ratio(2),
        "cpu_ratio": median_ratio("cpu"),
        "decoded_mb_s": produced / 1e6 / wall if wall > 0 else 0.0,
        "input_kb_s": len(case.stream) / 1e3 / wall if wall > 0 else 0.0,
        "log_per_input": case.counts.log_bytes / len(case.stream) if case.stream else 0.0,
        "wall_ns_per_token": wall * 1e9 / tokens if tokens else 0.0,
        "peak_rss_kib_runs": peaks,
        "peak_rss_kib": peaks[len(peaks) // 2],
    }


HEADER = (
    f"{harness.CASE_HEADER} {'wall s':>8} {'floor s':>8} {'wall x':>7} {'user x':>7} {'sys x':>7} "
    f"{'cpu x':>7} {'MB/s':>7} {'in KB/s':>8} {'log x':>6} {'ns/tok':>8} {'RSS KiB':>7}\n"
)


def row(r):
    return (
        f"{harness.case_cells(r)} {r['wall_s']:>8.3f} {r['floor_wall_s']:>8.3f} "
        f"{r['wall_ratio']:>7.3f} {r['user_ratio']:>7.3f} {r['sys_ratio']:>7.3f} "
        f"{r['cpu_ratio']:>7.3f} {r['decoded_mb_s']:>7.3f} {r['input_kb_s']:>8.1f} "
        f"{r['log_per_input']:>6.2f} {r['wall_ns_per_token']:>8.0f} "
        f"{r['peak_rss_kib']:>7}\n"
    )


def report_targets(results, out):
    """The ratios against the targets, case by case; informative only."""
    if not results:
        return
    out.write(f"\nAgainst the targets (wall x <= {WALL_TARGET}, user x <= {USER_TARGET}):\n")
    for r in results:
        wall_ok = "within" if r["wall_ratio"] <= WALL_TARGET else "OVER"
        user_ok = "within" if r["user_ratio"] <= USER_TARGET else "OVER"
        out.write(f"  {r['case']}: wall x{r['wall_ratio']:.3f} {wall_ok}, "
                  f"user x{r['user_ratio']:.3f} {user_ok}\n")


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
            f"{kind}: peak RSS {small['peak_rss_kib']} KiB at {harness.size_name(small['size'])}, "
            f"{large['peak_rss_kib']} KiB at {harness.size_name(large['size'])} ({growth:+d} KiB: "
            f"{verdict}); wall time per token x{cost:.2f}"
        )
    if lines:
        out.write("\nFrom the smallest to the largest size:\n")
        for line in lines:
            out.write(f"  {line}\n")
    return grew


def main():
    parser = harness.argument_parser(__doc__, "64K,1M")
    parser.add_argument("--rounds", type=int, default=7,
                        help="paired rounds of quorlex and the floor per case; medians reported")
    parser.add_argument("--rss-runs", type=int, default=3,
                        help="runs of quorlex under /usr/bin/time per case for the peak memory")
    args = harness.parse_arguments(parser, {"/usr/bin/time": "time"})
    if args.rounds < 1 or args.rss_runs < 1:
        parser.error("--rounds and --rss-runs take 1 or more")
    out = sys.stdout
    with harness.work_root(args) as root:
        out.write(HEADER)
        results, failures = harness.run_cases(
            args, root, harness.size_cases(args),
            lambda name, kind, size: run_case(args.tools, root, args.rounds, args.rss_runs,
                                              name, kind, size),
            row, out,
        )
        report_targets(results, out)
        failures += check_flat(results, out)
    return harness.finish(args, results, failures, out)


if __name__ == "__main__":
    sys.exit(main())
