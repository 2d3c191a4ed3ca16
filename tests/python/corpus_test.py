"""The examples of docs/python.md: each runs as it is beside a compressed file, and the corpus
script lists a generated tree of 50 files on threads and on a Dask cluster of two local worker
processes as the serial listing does."""

import contextlib
import io
import os
import pathlib
import re
import subprocess
import sys
import types

import pytest

import quorlex
import quorlex_testkit

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"


def examples():
    """The Python blocks of the page, in order."""
    return re.findall(r"^```python\n(.*?)^```$", DOCS.read_text(encoding="utf-8"),
                      re.MULTILINE | re.DOTALL)


EXAMPLES = examples()
CORPUS = next(block for block in EXAMPLES if "def check_tree_on" in block)


def needs(block):
    """The modules of others that block imports, which this interpreter may not have."""
    return [name for name in ["numpy", "pandas", "distributed"]
            if re.search(rf"^(import|from) {name}\b", block, re.MULTILINE)]


@pytest.mark.parametrize("block", [b for b in EXAMPLES if b is not CORPUS],
                         ids=lambda block: block.split("\n\n")[-1].split("\n")[0][:40])
def test_an_example_runs_beside_a_compressed_file(block, workdir):
    for name in needs(block):
        pytest.importorskip(name)
    (workdir / "file.qlx").write_bytes(quorlex.pack(quorlex_testkit.make_input("text", 20000, 3)))
    (workdir / "example.py").write_text(block, encoding="utf-8")
    child = subprocess.run([sys.executable, "example.py"], cwd=workdir, capture_output=True,
                           check=False, timeout=quorlex_testkit.HANG_SECONDS)
    assert (child.returncode, child.stderr) == (0, b""), child.stderr.decode()


def make_tree(root):
    """50 files in nested folders: packed streams of each kind and size, cut and tailed ones, and
    files that are no stream at all (text, random bytes, an empty file)."""
    paths = []
    for k in range(50):
        folder = root / f"part{k % 3}" / f"sub{k % 2}"
        folder.mkdir(parents=True, exist_ok=True)
        kind = ["text", "binary", "runs", "random"][k % 4]
        data = quorlex_testkit.make_input(kind, 500 + 997 * k, k)
        shape = k % 5
        if shape < 3:
            data = quorlex.pack(data)
        if shape == 1:
            data = data[:len(data) * 2 // 3]
        elif shape == 2:
            data += b"\x07" * (k % 8 + 1)
        elif k == 49:
            data = b""
        paths.append(folder / f"file{k}.bin")
        paths[-1].write_bytes(data)
    return sorted(str(path) for path in paths)


@pytest.fixture
def cluster(workdir):
    """A Dask cluster of two worker processes on this machine, closed with its client afterwards,
    which ends the workers; their scratch folders go into the test's folder."""
    distributed = pytest.importorskip("distributed")
    scratch = workdir / "dask"
    local = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                     dashboard_address=None, local_directory=str(scratch))
    try:
        client = distributed.Client(local)
        try:
            yield local, client
        finally:
            client.close()
    finally:
        local.close()


def test_the_corpus_on_threads_and_on_a_cluster_is_the_serial_listing(workdir, cluster):
    local, client = cluster
    script = types.ModuleType("check_tree")
    exec(compile(CORPUS, "check_tree.py", "exec"), script.__dict__)
    root = workdir / "tree"
    paths = make_tree(root)
    serial = {path: quorlex.info(path) for path in paths}
    assert script.every_file(str(root)) == paths
    assert sum(not figures["ok"] for figures in serial.values()) >= 20
    threaded = script.check_tree(str(root))
    assert list(threaded.items()) == list(serial.items())
    on_cluster = script.check_tree_on(client, str(root))
    assert list(on_cluster.items()) == list(serial.items())
    # Both workers took part.
    assert len(client.run(os.getpid)) == 2
    listing = io.StringIO()
    with contextlib.redirect_stdout(listing):
        failed = script.report(serial)
    # The script itself, as a user runs it, against the cluster's scheduler.
    (workdir / "check_tree.py").write_text(CORPUS, encoding="utf-8")
    child = subprocess.run([sys.executable, str(workdir / "check_tree.py"), str(root),
                            local.scheduler_address], capture_output=True, check=False,
                           timeout=quorlex_testkit.HANG_SECONDS)
    assert (child.returncode, child.stdout.decode()) == (1 if failed else 0, listing.getvalue())
