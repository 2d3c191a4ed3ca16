#!/usr/bin/env python3
"""quorlex-pack -d against the tightest whole-process decode, as paired runs, and its memory.

The yardstick is bench/decode_loop (decode_loop.cpp): it reads the whole compressed file into
memory, decodes it in one plain loop into memory and writes the result at once. For each kind of
data and each decoded size the benchmark packs the data with quorlex-pack, then runs --rounds
paired rounds, which goes first alternating: `quorlex-pack -d -f in.qlx out` against
`decode_loop in.qlx out`, file to file, and the same two writing to /dev/null (`-dc`), where the
packer's flush of its file to disk drops out. Every output must equal the data. It reports the
median of the ratios of wall and CPU time over the rounds (the target: wall at most 1.5), and
the packer's peak resident memory through /usr/bin/time on streams that decode to --rss-sizes
bytes of zeros, made here without the packer (eight copies of 18 never-written zeros a group),
which must not grow with the size. Timing is the machine's to vary, so the ratios are reported,
never failed on; a wrong output or a memory that grows fails (exit status 1).

With farm-bench installed, the same pair can be timed by hand, whole process against whole
process: farm-bench --vs 'build/default/bench/decode_loop in.qlx b' --
build/default/pack_command/quorlex-pack -d -f in.qlx a
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import harness

WALL_TARGET = 1.5


def timed(command, cwd):
    """Wall, user + system seconds of one run of command, which must succeed."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    error = child.stderr.read()
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed: {error.decode(errors='replace')}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_kib(command, cwd):
    """The peak resident KiB of command alone, under /usr/bin/time."""
    report = os.path.join(cwd, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def zeros_stream(size):
    """A compressed file that decodes to size zeros (size a multiple of 144): groups of eight
    references of 18 to window cells never written."""
    group = b"\x00" + b"\x00\x0f" * 8
    return struct.pack("<I", size) + group * (size // 144)


def same_file(path, data):
    with open(path, "rb") as f:
        return f.read() == data


def run_case(args, root, kind, size):
    work = os.path.join(root, f"{kind}-{size}")
    os.makedirs(work)
    data = harness.make_data(kind, size)
    harness.write_bytes(os.path.join(work, "in"), data)
    subprocess.run([args.pack, "in", "in.qlx"], cwd=work, check=True, stderr=subprocess.DEVNULL)
    pairs = {
        "file": ([args.pack, "-d", "-f", "in.qlx", "a"], [args.loop, "in.qlx", "b"]),
        "null": (["sh", "-c", f"exec '{args.pack}' -dc in.qlx > /dev/null"],
                 ["sh", "-c", f"exec '{args.loop}' in.qlx /dev/null"]),
    }
    result = {"kind": kind, "size": size}
    for name, (packer, loop) in pairs.items():
        walls, cpus = [], []
        for round_ in range(args.rounds):
            first, second = (packer, loop) if round_ % 2 == 0 else (loop, packer)
            a = timed(first, work)
            b = timed(second, work)
            p, q = (a, b) if round_ % 2 == 0 else (b, a)
            walls.append(p[0] / q[0])
            cpus.append(p[1] / q[1])
        result[f"{name}_wall"] = statistics.median(walls)
        result[f"{name}_cpu"] = statistics.median(cpus)
    result["same"] = same_file(os.path.join(work, "a"), data) and same_file(
        os.path.join(work, "b"), data)
    shutil.rmtree(work)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    build = os.path.join(harness.REPO, "build", "default")
    parser.add_argument("--pack", default=os.path.join(build, "pack_command", "quorlex-pack"))
    parser.add_argument("--loop", default=os.path.join(build, "bench", "decode_loop"))
    parser.add_argument("--sizes", default="8M,64M", help="decoded sizes, comma-separated")
    parser.add_argument("--kinds", default="text,binary,random", help="kinds of data")
    parser.add_argument("--rounds", type=int, default=7, help="paired rounds per case")
    parser.add_argument("--rss-sizes", default="16M,1G",
                        help="decoded sizes of the zeros whose decode's peak memory is measured")
    args = parser.parse_args()
    for path in (args.pack, args.loop, "/usr/bin/time"):
        if not os.access(path, os.X_OK):
            sys.exit(f"{parser.prog}: {path} not found; build first, or apt-get install time")
    sizes = [harness.parse_size(s) for s in args.sizes.split(",") if s]
    kinds = [k for k in args.kinds.split(",") if k]
    out = sys.stdout
    failures = 0
    root = tempfile.mkdtemp(prefix="quorlex-unpack-bench-")
    try:
        out.write(f"{'case':<16} {'file wall':>10} {'file cpu':>9} {'null wall':>10} "
                  f"{'null cpu':>9}  (quorlex-pack -d / decode_loop, medians)\n")
        for size in sizes:
            for kind in kinds:
                r = run_case(args, root, kind, size)
                name = f"{kind} {harness.size_name(size)}"
                flag = "" if r["same"] else "  WRONG OUTPUT"
                failures += 0 if r["same"] else 1
                out.write(f"{name:<16} {r['file_wall']:>10.3f} {r['file_cpu']:>9.3f} "
                          f"{r['null_wall']:>10.3f} {r['null_cpu']:>9.3f}{flag}\n")
                for key in ("file_wall", "null_wall"):
                    if r[key] > WALL_TARGET:
                        out.write(f"  {key} above the target of {WALL_TARGET}\n")
        peaks = []
        for size in (harness.parse_size(s) for s in args.rss_sizes.split(",") if s):
            size -= size % 144
            path = os.path.join(root, "zeros.qlx")
            with open(path, "wb") as f:
                f.write(zeros_stream(size))
            peaks.append(peak_kib([args.pack, "-dc", "zeros.qlx"], root))
            out.write(f"peak memory decoding {size} bytes: {peaks[-1]} KiB\n")
            os.remove(path)
        if peaks and max(peaks) > peaks[0] + 1024:
            out.write("the peak memory grows with the size\n")
            failures += 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
