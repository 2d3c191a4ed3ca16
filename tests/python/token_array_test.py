"""token_array() against tokens(): the same rows as numbers, from memory and from streams; and the
package without numpy."""

import io
import subprocess
import sys

import pytest

import quorlex
import quorlex_testkit

numpy = pytest.importorskip("numpy")

FIELDS = ["line", "in_offset", "in_bytes", "in_count", "kind", "out_offset", "out_length",
          "window_pos", "source", "overlap"]


def inputs():
    """Packed sweep inputs of each kind, one past a window's wrap, and every truncation of a small
    one: whole, cut and tailed streams, a header alone, and too short for one."""
    found = []
    for seed, kind in enumerate(["text", "binary", "runs", "random"]):
        for size in [0, 77, 20000]:
            found.append((f"{kind}-{size}", quorlex.pack(quorlex_testkit.make_input(kind, size,
                                                                                     seed))))
    small = quorlex.pack(quorlex_testkit.make_input("binary", 300, 9))
    found += [(f"cut-{length}", small[:length]) for length in range(0, len(small) + 1, 7)]
    found.append(("tail", small + bytes(8)))
    return found


INPUTS = inputs()


def expected_record(row):
    """The record of a Token: its fields as numbers, 0 for a field its kind does not have, a
    source of never-written cells as the negative offset it stands for."""
    source = row.source
    if source == "zeros":
        source = row.out_offset - 4096 + (row.window_pos - 4078 - row.out_offset) % 4096
        assert source < 0
    raw = row.in_bytes or b""
    return (row.line, row.in_offset, int.from_bytes(raw, "big"), len(raw),
            quorlex.KINDS.index(row.kind), row.out_offset or 0, row.out_length or 0,
            row.window_pos or 0, source or 0, bool(row.overlap))


@pytest.mark.parametrize("name,data", INPUTS, ids=[name for name, _ in INPUTS])
def test_the_array_holds_the_rows_of_tokens(name, data):
    array = quorlex.token_array(data)
    assert array.dtype.names == tuple(FIELDS)
    assert array.tolist() == [expected_record(row) for row in quorlex.tokens(data)]


def test_a_stream_gives_the_array_of_its_bytes(workdir):
    data = INPUTS[5][1]
    path = workdir / "in.qlx"
    path.write_bytes(data)
    expected = quorlex.token_array(data).tobytes()
    assert quorlex.token_array(path).tobytes() == expected
    with open(path, "rb") as file:
        assert quorlex.token_array(file).tobytes() == expected
    assert quorlex.token_array(io.BytesIO(data)).tobytes() == expected


def test_the_array_is_the_callers():
    """A writable array that keeps its records alive without its input, with plain fields that
    numpy and pandas take as columns."""
    data = bytearray(INPUTS[2][1])
    array = quorlex.token_array(data)
    expected = quorlex.token_array(bytes(data)).tolist()
    del data
    assert array.tolist() == expected
    array["kind"][0] = 4
    assert array.tolist()[0][4] == 4
    for field in FIELDS:
        assert array.dtype[field].shape == ()
    assert {quorlex.KINDS[kind] for kind in array["kind"][1:]} <= {"flags", "literal",
                                                                      "reference", "eof"}


# The child of the test below: the package with numpy hidden, as where it is not installed.
WITHOUT_NUMPY = """
import sys
sys.modules["numpy"] = None
import quorlex
data = quorlex.pack(b"abcabcabcabc" * 10)
assert quorlex.decode(data) == b"abcabcabcabc" * 10
assert next(quorlex.tokens(data)).kind == "header"
try:
    quorlex.token_array(data)
except ImportError as error:
    print(error)
"""


def test_the_package_works_without_numpy():
    child = subprocess.run([sys.executable, "-c", WITHOUT_NUMPY], capture_output=True,
                           check=False, timeout=quorlex_testkit.HANG_SECONDS)
    assert (child.returncode, child.stderr) == (0, b"")
    assert child.stdout.decode() == ("token_array() needs numpy (python3-numpy on Debian), which "
                                     "cannot be imported; the rest of the module works without "
                                     "it\n")
