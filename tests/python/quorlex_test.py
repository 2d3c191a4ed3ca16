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
import sys
import threading
import time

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
        assert record.in_bytes == (raw or None)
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
        # The table's text of the input bytes is the module's bytes.
        for row in rows:
            row["in_bytes"] = row["in_bytes"] and bytes.fromhex(row["in_bytes"])
        assert [record._asdict() for record in quorlex.tokens(variant)] == rows
    assert sorted(p.name for p in workdir.iterdir()) == [
        "debug.log", "in.bin", "in.qlx", "v.out", "v.qlx"]


def test_diff_is_quorlex_info_diff(workdir):
    """diff() gives the rows of `quorlex-info --diff --json`, from bytes and from paths, and none
    for the same stream."""
    text = quorlex_testkit.make_input("text", 20000, 6)
    changed = text[:5000] + b"!" + text[5001:]
    pairs = [(quorlex.pack(text), quorlex.pack(changed)), (quorlex.pack(text), EXAMPLE),
             (EXAMPLE, EXAMPLE[:9]), (EXAMPLE, EXAMPLE)]
    for a, b in pairs:
        (workdir / "a.qlx").write_bytes(a)
        (workdir / "b.qlx").write_bytes(b)
        listed = run(QUORLEX_INFO, ["--diff", "--json", "a.qlx", "b.qlx"], workdir)
        rows = [json.loads(line) for line in listed.stdout.splitlines()]
        assert listed.returncode == (1 if rows else 0)
        assert [record._asdict() for record in quorlex.diff(a, b)] == rows
        assert list(quorlex.diff(workdir / "a.qlx", workdir / "b.qlx")) == list(quorlex.diff(a, b))
    assert rows == []


def test_offsets_and_scans_against_quorlex_info(workdir):
    """info() at an offset is `quorlex-info --json --at`, whole, cut and past the end; scan()
    gives the rows of `quorlex-info --scan --json`, min_size as --min-size."""
    text = quorlex.pack(quorlex_testkit.make_input("text", 20000, 3))
    short = quorlex.pack(quorlex_testkit.make_input("text", 400, 4))
    noise = quorlex_testkit.make_input("random", 30000, 5)
    container = noise + text + noise[:999] + short + noise[:3000]
    (workdir / "c.bin").write_bytes(container)
    (workdir / "cut.bin").write_bytes(container[:len(noise) + len(text) // 2])
    for name, offset in [("c.bin", len(noise)), ("cut.bin", len(noise)), ("c.bin", 10 ** 6)]:
        listed = run(QUORLEX_INFO, ["--json", "--at", str(offset), name], workdir)
        expected = json.loads(listed.stdout)
        assert expected.pop("file") == name
        assert quorlex.info(workdir / name, offset=offset) == expected
    assert quorlex.info(container, offset=len(noise))["in_length"] == len(text)
    for min_size in [256, 401]:
        found = run(QUORLEX_INFO, ["--scan", "--json", "--min-size", str(min_size), "c.bin"], workdir)
        rows = [json.loads(line) for line in found.stdout.splitlines()]
        records = list(quorlex.scan(container, min_size=min_size))
        assert [(r.offset, r.header, r.in_length) for r in records] == [
            (row["offset"], row["header"], row["in_length"]) for row in rows]
        assert [round(r.evidence_bits, 2) for r in records] == [row["evidence_bits"] for row in rows]
        assert len(records) == (2 if min_size == 256 else 1)
    assert records[0].offset == len(noise) and records[0].preview == quorlex.decode(text)[:32]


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


# The child of the test below: packs its mapped file under a data limit that a copy of the input
# would pass, since a shared mapping of a file does not count against it, and prints the reason.
PACK_UNDER_A_LIMIT = """
import mmap, resource, sys
import quorlex
resource.setrlimit(resource.RLIMIT_DATA, (1 << 30, 1 << 30))
with open(sys.argv[1], "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as data:
    try:
        quorlex.pack(data)
    except ValueError as error:
        print(error)
"""


def test_pack_refuses_too_long_an_input_before_reading_it(workdir):
    """A 4 GiB + 1 file, mapped and never read, is refused for its length with quorlex-pack's
    reason, by a process that may not take a copy of it."""
    if sys.maxsize < 1 << 33:
        pytest.skip("a 32-bit process cannot map 4 GiB")
    big = workdir / "big"
    with open(big, "wb") as file:
        file.truncate((1 << 32) + 1)
    if os.stat(big).st_blocks > 2048:
        pytest.skip("the temporary directory's file system does not keep files sparse")
    child = subprocess.run([sys.executable, "-c", PACK_UNDER_A_LIMIT, str(big)],
                           capture_output=True, check=False, timeout=quorlex_testkit.HANG_SECONDS)
    assert (child.returncode, child.stderr) == (0, b"")
    refused = run(QUORLEX_PACK, ["big", "big.qlx"], workdir)
    assert refused.returncode == 1
    assert b"quorlex-pack: big: " + child.stdout == refused.stderr
    assert b"does not fit the 32-bit header" in child.stdout
    assert sorted(p.name for p in workdir.iterdir()) == ["big"]


def outcome(function, data):
    """What function gives for data, or the exception it raises, as a value to compare."""
    try:
        result = function(data)
        return list(result) if function is quorlex.tokens else result
    except ValueError as error:
        return ("ValueError", str(error))


FUNCTIONS = [quorlex.decode, quorlex.info, quorlex.tokens, quorlex.trace, quorlex.pack]


@pytest.mark.parametrize("raw", [EXAMPLE + bytes(2), b"abcdefgh" * 4],
                         ids=["example", "packable"])
def test_any_bytes_like_object_is_its_bytes(raw):
    """Every bytes-like object is read as all of its bytes, whatever the size and the shape of its
    items: 16 or 32 bytes, so that items of 2, 4 and 8 bytes fit."""
    expected = [outcome(function, raw) for function in FUNCTIONS]
    # Neither may pass for a result that every view could give alike.
    if raw.startswith(EXAMPLE):
        assert expected[0] == b"AAAABZ\nDEF"
    else:
        assert quorlex.decode(expected[-1]) == raw
    with mmap.mmap(-1, len(raw)) as mapped:
        mapped.write(raw)
        views = [bytearray(raw), memoryview(raw), mapped, memoryview(raw).cast("B", (2, len(raw) // 2)),
                 memoryview(raw).cast("H", (2, len(raw) // 4)), memoryview(raw).cast("Q")]
        views += [array.array(code, raw) for code in "BHIQd"]
        for data in views:
            assert [outcome(function, data) for function in FUNCTIONS] == expected, data


def test_what_is_not_one_run_of_bytes_is_refused():
    for function in FUNCTIONS:
        with pytest.raises(BufferError):
            function(memoryview(EXAMPLE * 2)[::2])
        with pytest.raises(TypeError, match="not 'int'"):
            function(16)


@pytest.mark.parametrize("function", [quorlex.decode, quorlex.info, quorlex.trace, quorlex.pack],
                         ids=lambda function: function.__name__)
def test_the_gil_is_released_while_the_work_runs(function):
    """Another thread runs while the work holds its input: an mmap cannot be resized while its
    buffer is exported, so a thread that finds it so ran during a call. With the GIL held
    throughout, no call ever lets it find that, and the wait ends at the suite's ceiling."""
    data = bytes(1 << 22) if function is quorlex.pack else quorlex.pack(bytes(1 << 22))
    found = threading.Event()
    done = threading.Event()

    def watch():
        while not done.is_set():
            try:
                mapped.resize(len(data))
            except BufferError:
                found.set()
                return

    with mmap.mmap(-1, len(data)) as mapped:
        mapped.write(data)
        watcher = threading.Thread(target=watch)
        watcher.start()
        deadline = time.monotonic() + quorlex_testkit.HANG_SECONDS
        try:
            while not found.is_set() and time.monotonic() < deadline:
                function(mapped)
        finally:
            done.set()
            watcher.join()
    assert found.is_set(), f"no other thread ran during {function.__name__}() calls"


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


def test_the_package_carries_its_stub_and_marker():
    """The stub and py.typed lie beside the package's code, in the build tree as in the wheel, and
    the stub names what the package has, with the same fields."""
    package = pathlib.Path(quorlex.__file__).parent
    assert (package / "py.typed").is_file()
    tree = ast.parse((package / "__init__.pyi").read_text(encoding="utf-8"))
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets)
    assert names == set(quorlex.__all__)
    assert {name for name in dir(quorlex) if not name.startswith("_")} == names - {"__version__"}
    for name in ["decode", "info", "tokens", "token_array", "trace", "pack", "pack_file", "open",
                 "scan", "diff"]:
        assert getattr(quorlex, name).__doc__
    for name, runtime in [("Token", quorlex.Token._fields), ("Stream", quorlex.Stream._fields),
                          ("Difference", quorlex.Difference._fields),
                          ("Info", tuple(quorlex.Info.__annotations__))]:
        stub = next(node for node in tree.body if getattr(node, "name", "") == name)
        assert runtime == tuple(node.target.id for node in stub.body
                                if isinstance(node, ast.AnnAssign))
    # The keys of a stream at an offset come first, and only with an offset.
    assert tuple(quorlex.Info.__annotations__) == tuple(quorlex.info(EXAMPLE, offset=0))
    assert tuple(quorlex.Info.__annotations__)[2:] == tuple(quorlex.info(EXAMPLE))
    assert quorlex.__version__ == run(QUORLEX_INFO, ["--version"], ".").stdout.decode().split()[1]
