#!/usr/bin/env python3
"""The Python package: the rate of token_array(), and the memory and rate of the streaming reader.

    python3 bench/python_bench.py [--package build/default/python/package] [--size 16M]
                                  [--rounds 5] [--stream-sizes 64M,4G]

token_array: for each kind of data of bench/bench.py (text-like, binary-like, incompressible),
--size bytes packed with quorlex.pack(); each round builds the array from the bytes in memory and
from the file's path, and iterates tokens() once for comparison (a Python object per row). The
figure is the median over the rounds, in millions of rows a second. The target, 10 million rows a
second from memory and from a path, is reported, never failed on.

The streaming reader: a sparse file of each of --stream-sizes bytes of zeros (a stream of groups
of eight references to zeros, which decodes to 24/17 of its size), read to its end through
quorlex.open() in pieces of 1 MiB by a child interpreter under /usr/bin/time: its peak resident
memory beside that of an interpreter that only imports the package, and the rate in MB of decoded
bytes a second. Memory that grows between the sizes by more than 1 MiB fails the check; so does a
decoded length other than the format's.

Run it with the interpreter the package is built for (Debian's python3), which needs numpy.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  the data of bench/bench.py

TARGET_ROWS = 10e6

# The child that streams a file: prints the bytes it read and the seconds it took.
STREAM_CHILD = """
import sys, time
import quorlex
piece = bytearray(1 << 20)
total = 0
start = time.perf_counter()
with quorlex.open(sys.argv[1]) as stream:
    while got := stream.readinto(piece):
        total += got
print(total, time.perf_counter() - start)
"""

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"  FAILED: {what}")


def peak_kib(command, work, env):
    """The peak resident KiB of command, under /usr/bin/time, and its standard output."""
    report = os.path.join(work, "time.out")
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, check=False)
    check(run.returncode == 0, f"{command[-1]}: exit status {run.returncode}: {run.stderr!r}")
    with open(report, encoding="ascii") as f:
        return int(f.read().split()[-1]), run.stdout.decode()


def decoded_length(size):
    """What a stream of size zero bytes decodes to: 24 bytes per 17-byte group after the header;
    a last group of fewer bytes gives 3 per whole reference it holds."""
    groups, left = divmod(size - 4, 17)
    return 24 * groups + (3 * ((left - 1) // 2) if left >= 9 else 0)


def bench_token_array(quorlex, args, work):
    print(f"token_array, {harness.size_name(args.size)} of data packed, median of "
          f"{args.rounds} rounds")
    print(f"{'kind':8} {'rows':>10} {'from memory':>16} {'from a path':>16} {'tokens()':>16}")
    for kind in ["text", "binary", "random"]:
        packed = quorlex.pack(harness.make_data(kind, args.size))
        path = os.path.join(work, f"{kind}.qlx")
        with open(path, "wb") as f:
            f.write(packed)
        rates = {"memory": [], "path": [], "tokens": []}
        rows = 0
        for _ in range(args.rounds):
            for name, data in [("memory", packed), ("path", path)]:
                start = time.perf_counter()
                array = quorlex.token_array(data)
                rates[name].append(len(array) / (time.perf_counter() - start))
                rows = len(array)
                del array
            start = time.perf_counter()
            counted = sum(1 for _ in quorlex.tokens(packed))
            rates["tokens"].append(counted / (time.perf_counter() - start))
            check(counted == rows, f"{kind}: tokens() gives {counted} rows, token_array {rows}")
        cells = []
        for name in ["memory", "path", "tokens"]:
            rate = statistics.median(rates[name])
            mark = "" if name == "tokens" else ("+" if rate >= TARGET_ROWS else "!")
            cells.append(f"{rate / 1e6:7.1f} M rows/s{mark:1}")
        print(f"{kind:8} {rows:10d} " + " ".join(f"{cell:>16}" for cell in cells))
    print("+ meets the target of 10 M rows/s, ! does not")


def bench_stream(args, work, env):
    print("\nquorlex.open() over a sparse file of zeros, read in pieces of 1 MiB")
    baseline, _ = peak_kib([sys.executable, "-c", "import quorlex"], work, env)
    print(f"{'input':>8} {'decoded':>14} {'peak memory':>14} {'above import':>14} {'rate':>14}")
    peaks = []
    for size in [harness.parse_size(text) for text in args.stream_sizes.split(",")]:
        path = os.path.join(work, "zeros.qlx")
        with open(path, "wb") as f:
            f.truncate(size)
        if os.stat(path).st_blocks > 2048:
            print("the temporary directory's file system does not keep files sparse")
            return
        peak, output = peak_kib([sys.executable, "-c", STREAM_CHILD, path], work, env)
        os.remove(path)
        total, seconds = output.split()
        check(int(total) == decoded_length(size),
              f"{size}: read {total} bytes, the format gives {decoded_length(size)}")
        peaks.append(peak)
        print(f"{harness.size_name(size):>8} {int(total):14d} {peak:10d} KiB {peak - baseline:10d} "
              f"KiB {int(total) / float(seconds) / 1e6:9.0f} MB/s")
    check(peaks[-1] - peaks[0] <= 1024,
          f"the reader's peak memory grows by {peaks[-1] - peaks[0]} KiB between the sizes")
    print(f"(an interpreter that only imports the package: {baseline} KiB)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package",
                        default=os.path.join(harness.REPO, "build", "default", "python", "package"),
                        help="the folder holding the package quorlex ('' for the installed one)")
    parser.add_argument("--size", default="16M", help="data packed for token_array (default 16M)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--stream-sizes", default="64M,4G",
                        help="sizes of the sparse streams, smallest first (default 64M,4G)")
    args = parser.parse_args()
    args.size = harness.parse_size(args.size)
    env = dict(os.environ)
    if args.package:
        sys.path.insert(0, args.package)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [args.package,
                                                          env.get("PYTHONPATH")]))
    import quorlex

    print(f"quorlex {quorlex.__version__} from {os.path.dirname(quorlex.__file__)}")
    with tempfile.TemporaryDirectory(prefix="python-bench-") as work:
        bench_token_array(quorlex, args, work)
        bench_stream(args, work, env)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
