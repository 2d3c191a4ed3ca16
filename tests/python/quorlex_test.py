"""The Python module quorlex against the reference model of the test kit, on the sweeps'
inputs and every truncation of one, and against the built programs: the output file and
"debug.log" of quorlex, the JSON of quorlex-info and the file and messages of quorlex-pack."""

import array
import ast
import json
import mmap
import os
import pathlib
import subprocess
import tempfile

import pytest

import quorlex
import quorlex_testkit

QUORLEX = os.environ["QUORLEX"]
QUORLEX_INFO = os.environ["QUORLEX_INFO"]
QUORLEX_PACK = os.environ["QUORLEX_PACK"]

# The worked example of the format: its header says 16, it decodes to 10 bytes.
EXAMPLE = bytes.fromhex("10000000FD41EEF0425A0A444546")


def sweep_inputs():
    """Inputs of each kind the sweeps make, at sizes about the window's wrap points."""
    inputs = []
    for seed, kind in enumerate(["text", "binary", "runs", "random"]):
        for size in [0, 8, 10, 77, 4078, 4115, 20000]:
            inputs.append((f"{kind}-{size}", quorlex_testkit.make_input(kind, size, seed)))
    return inputs


SWEEPS = sweep_inputs()


def expect_rows_of_the_model(data, records):
    """Every record against the model's line: line, text, kind, offsets that add up, input
    bytes, and for a reference a source that holds the bytes it copies."""
    model = quorlex_testkit.model(data)
    assert len(records) == len(model["lines"])
    output = model["output"]
    input_at = output_at = 0
    for number, (record, (text, kind, input_end, output_end)) in enumerate(
            zip(records, model["lines"]), start=1):
        assert record.line == number
        assert record.text == text.lstrip("\t")
        assert record.kind == kind
        assert record.in_offset == input_at
        raw = data[input_at:input_end]
        assert record.in_bytes == (raw.hex(" ").upper() if raw else None)
        if kind == "header":
            assert (record.out_offset, record.out_length) == (None, None)
        else:
            assert record.out_offset == output_at
            assert record.out_offset + record.out_length == output_end
        if kind == "reference":
            assert record.window_pos == int(text[-5:-1], 16)
            copied = output[output_at:output_end]
            if record.source == "zeros":
                first = output_at - 4096 + (record.window_pos - 4078 - output_at) % 4096
                assert first < 0
            else:
                first = record.source
                assert output_at - 4096 <= first < output_at
            assert (4078 + first) % 4096 == record.window_pos
            assert record.overlap == (first + len(copied) > output_at)
            for k, byte in enumerate(copied):
                assert byte == (output[first + k] if first + k >= 0 else 0)
        else:
            assert (record.window_pos, record.source, record.overlap) == (None, None, None)
        input_at, output_at = input_end, output_end


def expect_all_of_the_model(data):
    model = quorlex_testkit.model(data)
    expect_rows_of_the_model(data, list(quorlex.tokens(data)))
    if model["short_header"]:
        with pytest.raises(ValueError, match="shorter than its 4-byte header"):
            quorlex.decode(data)
        with pytest.raises(ValueError, match="shorter than its 4-byte header"):
            quorlex.trace(data)
    else:
        assert quorlex.decode(data) == model["output"]
        assert quorlex.trace(data) == model["trace"]
    info = quorlex.info(data)
    kinds = [kind for _, kind, _, _ in model["lines"]]
    assert info["decoded_size"] == len(model["output"])
    assert info["compressed_size"] == len(data)
    assert (info["groups"], info["literals"], info["references"]) == (
        kinds.count("flags"), kinds.count("literal"), kinds.count("reference"))
    header = None if model["short_header"] else int.from_bytes(data[:4], "little")
    assert info["header"] == header
    assert info["ok"] == (header == len(model["output"]))
    assert (info["problem"] is None) == info["ok"]
    if model["short_header"]:
        assert info["end"] == "short"
    elif model["cut"]:
        assert info["end"] == "cut"
        assert info["cut_offset"] == model["lines"][-2][2]
    else:
        tail = len(data) - model["input_end"]
        assert (info["end"], info["tail_bytes"]) == ("tail" if tail else "clean", tail)


@pytest.mark.parametrize("name,data", SWEEPS, ids=[name for name, _ in SWEEPS])
def test_packed_sweep_inputs_are_the_models(name, data):
    packed = quorlex.pack(data)
    expect_all_of_the_model(packed)
    assert quorlex.decode(packed) == data
    assert quorlex.info(packed)["ok"]


def test_every_truncation_is_the_models():
    packed = quorlex.pack(quorlex_testkit.make_input("binary", 700, 9))
    for length in range(len(packed) + 1):
        expect_all_of_the_model(packed[:length])


@pytest.fixture
def workdir():
    """A fresh directory for the programs' runs, removed afterwards with all in it (pytest's own
    workdir keeps its last runs)."""
    with tempfile.TemporaryDirectory(prefix="quorlex-pytest-") as path:
        yield pathlib.Path(path)


def run(program, args, cwd):
    return subprocess.run([program, *args], cwd=cwd, capture_output=True, check=False)


@pytest.mark.parametrize("name,data", SWEEPS[::3], ids=[name for name, _ in SWEEPS[::3]])
def test_against_the_programs(name, data, workdir):
    """The module gives what the programs give: quorlex-pack's file, quorlex's output file and
    debug.log, and the JSON of quorlex-info, for the packed input, cut and tailed."""
    (workdir / "in.bin").write_bytes(data)
    packed_run = run(QUORLEX_PACK, ["in.bin", "in.qlx"], workdir)
    assert packed_run.returncode == 0, packed_run.stderr
    packed = (workdir / "in.qlx").read_bytes()
    assert quorlex.pack(data) == packed
    for variant in [packed, packed[:len(packed) // 2], packed + b"\x01\x02\x03"]:
        (workdir / "v.qlx").write_bytes(variant)
        assert run(QUORLEX, ["v.qlx", "v.out"], workdir).returncode == 0
        if len(variant) < 4:
            # The program reports the short header in the log; the module raises.
            with pytest.raises(ValueError):
                quorlex.trace(variant)
        else:
            assert quorlex.decode(variant) == (workdir / "v.out").read_bytes()
            assert quorlex.trace(variant) == (workdir / "debug.log").read_bytes().decode("ascii")
        listed = run(QUORLEX_INFO, ["--json", "v.qlx"], workdir)
        expected = json.loads(listed.stdout)
        assert expected.pop("file") == "v.qlx"
        assert quorlex.info(variant) == expected
        tokens = run(QUORLEX_INFO, ["--tokens", "--json", "v.qlx"], workdir)
        rows = [json.loads(line) for line in tokens.stdout.splitlines()]
        assert [record._asdict() for record in quorlex.tokens(variant)] == rows
    assert sorted(p.name for p in workdir.iterdir()) == [
        "debug.log", "in.bin", "in.qlx", "v.out", "v.qlx"]


@pytest.mark.parametrize("data", [b"", b"abc", bytes(9), os.urandom(9)])
def test_pack_refusals_carry_the_packers_reason(data, workdir):
    (workdir / "in.bin").write_bytes(data)
    refused = run(QUORLEX_PACK, ["in.bin", "out.qlx"], workdir)
    if refused.returncode == 0:
        assert quorlex.pack(data) == (workdir / "out.qlx").read_bytes()
        return
    assert refused.returncode == 1
    with pytest.raises(ValueError) as error:
        quorlex.pack(data)
    # The packer names itself and the file before the reason.
    assert "quorlex-pack: in.bin: " + str(error.value) == refused.stderr.decode().rstrip("\n")


def test_any_bytes_like_object():
    expected = quorlex.decode(EXAMPLE)
    assert expected == b"AAAABZ\nDEF"
    with mmap.mmap(-1, len(EXAMPLE)) as mapped:
        mapped.write(EXAMPLE)
        for data in [bytearray(EXAMPLE), memoryview(EXAMPLE), array.array("B", EXAMPLE),
                     memoryview(EXAMPLE).cast("B", (2, 7)), mapped]:
            assert quorlex.decode(data) == expected
            assert quorlex.trace(data) == quorlex.trace(EXAMPLE)
            assert quorlex.info(data) == quorlex.info(EXAMPLE)
            assert list(quorlex.tokens(data)) == list(quorlex.tokens(EXAMPLE))
    assert quorlex.decode(array.array("H", EXAMPLE)) == expected
    assert quorlex.pack(bytearray(b"abcdefgh")) == quorlex.pack(b"abcdefgh")
    for function in [quorlex.decode, quorlex.info, quorlex.tokens, quorlex.trace, quorlex.pack]:
        with pytest.raises(BufferError):
            function(memoryview(EXAMPLE * 2)[::2])
        with pytest.raises(TypeError):
            function("text is not bytes")


def test_the_iterator_holds_its_input():
    data = bytearray(EXAMPLE)
    rows = quorlex.tokens(data)
    first = next(rows)
    # The buffer is held: it cannot be resized while the rows are read.
    with pytest.raises(BufferError):
        data.extend(b"more")
    del data
    assert first.kind == "header"
    assert [row.line for row in rows] == list(range(2, 11))
    assert list(rows) == []


def test_the_stub_names_what_the_module_has():
    with open(os.environ["QUORLEX_STUB"], encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    public = {name for name in dir(quorlex) if not name.startswith("_")} | {"__version__"}
    # Info is the stub's name for the dict info() returns, Buffer its name for bytes-likes.
    assert names - {"Info"} == public
    for name in ["decode", "info", "tokens", "trace", "pack"]:
        assert getattr(quorlex, name).__doc__
    token = next(node for node in tree.body if getattr(node, "name", "") == "Token")
    fields = tuple(node.target.id for node in token.body if isinstance(node, ast.AnnAssign))
    assert quorlex.Token._fields == fields
    assert quorlex.__version__ == run(QUORLEX_INFO, ["--version"], ".").stdout.decode().split()[1]
