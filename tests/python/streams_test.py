"""Paths and binary file objects as every function's input, read as streams: the same results as
the bytes in memory, whatever the pieces a file object hands over; open() against decode(), read
in pieces of every size; the errors Python raises for files; pack_file() against quorlex-pack;
and a 4 GiB stream in bounded memory."""

import io
import json
import os
import re
import stat
import subprocess
import sys
import threading

import pytest

import quorlex
import quorlex_testkit

QUORLEX_PACK = os.environ["QUORLEX_PACK"]

# The worked example of the format: its header says 16, it decodes to 10 bytes.
EXAMPLE = bytes.fromhex("10000000FD41EEF0425A0A444546")


def packed_inputs():
    """Compressed streams: the sweeps' inputs of each kind at sizes about the window's wrap points,
    packed; one past the 128 KiB that the decoder reads at a time, whole and cut inside a group;
    one with a tail; the worked example; a header alone; too short for one."""
    inputs = []
    for seed, kind in enumerate(["text", "binary", "runs", "random"]):
        for size in [0, 10, 77, 4078, 4115, 20000]:
            inputs.append((f"{kind}-{size}",
                           quorlex.pack(quorlex_testkit.make_input(kind, size, seed))))
    big = quorlex.pack(quorlex_testkit.make_input("binary", 300000, 3))
    assert len(big) > 1 << 17
    text = dict(inputs)["text-20000"]
    return inputs + [("big", big), ("cut", big[:len(big) // 2 + 1]),
                     ("tail", text + b"\x01\x02\x03"), ("example", EXAMPLE),
                     ("header", text[:4]), ("short", text[:3]), ("empty", b"")]


PACKED = packed_inputs()
PACKED_IDS = [name for name, _ in PACKED]


class Trickle:
    """A file object that hands over at most `most` bytes a call, through read() alone, or through
    readinto() alone."""

    def __init__(self, data, most, readinto):
        self._file = io.BytesIO(data)
        self._most = most
        if readinto:
            self.readinto = lambda buffer: self._file.readinto(memoryview(buffer)[:most])
        else:
            self.read = lambda size: self._file.read(min(size, most))


def run(function, data):
    """What function gives for data, its rows or its decoded bytes read to the end."""
    result = function(data)
    if function is quorlex.tokens:
        return list(result)
    if function is quorlex.open:
        with result as stream:
            return stream.read()
    return result


def outcome(function, data):
    """What function gives for data, or the ValueError it raises, as a value to compare."""
    try:
        return run(function, data)
    except ValueError as error:
        return ("ValueError", str(error))


FUNCTIONS = [quorlex.decode, quorlex.info, quorlex.tokens, quorlex.trace, quorlex.open]


@pytest.fixture(params=["str", "pathlib", "buffered", "unbuffered", "BytesIO", "read 1",
                        "read 9", "readinto 1", "readinto 4097"])
def as_input(request, workdir):
    """Makes data into an input of one kind: a path, a file object of the standard library, or one
    that trickles its bytes; each file and file object made is closed afterwards."""
    kind = request.param
    opened = []

    def make(data, name="in.qlx"):
        path = workdir / name
        path.write_bytes(data)
        if kind in ("str", "pathlib"):
            return str(path) if kind == "str" else path
        if kind in ("buffered", "unbuffered"):
            opened.append(open(path, "rb", buffering=-1 if kind == "buffered" else 0))
            return opened[-1]
        if kind == "BytesIO":
            return io.BytesIO(data)
        method, most = kind.split()
        return Trickle(data, int(most), method == "readinto")

    yield make
    for file in opened:
        file.close()


@pytest.mark.parametrize("name,data", PACKED, ids=PACKED_IDS)
def test_every_kind_of_input_gives_what_its_bytes_give(name, data, as_input):
    expected = [outcome(function, data) for function in FUNCTIONS]
    # open() decodes what decode() does, as a file.
    assert expected[-1] == expected[0]
    assert [outcome(function, as_input(data)) for function in FUNCTIONS] == expected


@pytest.mark.parametrize("size", [0, 9, 4078, 300000])
def test_pack_of_every_kind_of_input_is_that_of_its_bytes(size, as_input):
    data = quorlex_testkit.make_input("text", size, 5)
    assert outcome(quorlex.pack, as_input(data, "in.bin")) == outcome(quorlex.pack, data)


@pytest.mark.parametrize("piece", [1, 2, 7, 143, 144, 145, 4095, 8192, 8193, 65536])
def test_open_reads_in_pieces_what_decode_gives(piece):
    """read() and readinto() in turns, pieces of every size about a group's most output (144
    bytes) and the buffer's size (8192): the pieces add up to decode(), tell() counts them."""
    for name, data in PACKED[:-3]:
        expected = quorlex.decode(data)
        pieces = []
        told = 0
        with quorlex.open(io.BytesIO(data)) as stream:
            while True:
                if len(pieces) % 2:
                    into = bytearray(piece)
                    got = stream.readinto(into)
                    pieces.append(bytes(into[:got]))
                else:
                    pieces.append(stream.read(piece))
                if not pieces[-1]:
                    break
                assert len(pieces[-1]) <= piece
                told += len(pieces[-1])
                assert stream.tell() == told
        assert b"".join(pieces) == expected, name


def test_open_is_a_binary_file_of_lines(workdir):
    text = quorlex_testkit.make_input("text", 20000, 2)
    path = workdir / "text.qlx"
    path.write_bytes(quorlex.pack(text))
    with quorlex.open(path) as stream:
        assert stream.name == path
        assert stream.readable() and not stream.seekable()
        first = stream.readline()
        assert [first, *stream] == text.splitlines(keepends=True)
        assert stream.read() == b""
    assert stream.closed
    with pytest.raises(ValueError):
        stream.read(1)
    # A file object handed over stays open, the caller's.
    with open(path, "rb") as file:
        with quorlex.open(file) as stream:
            assert stream.name == str(path)
            assert stream.read(3) == text[:3]
        assert not file.closed


class Failing(io.RawIOBase):
    """A file object whose read fails once it has handed over `good` bytes of data."""

    def __init__(self, data, good):
        super().__init__()
        self._data = data
        self._at = 0
        self._good = good

    def readable(self):
        return True

    def readinto(self, buffer):
        if self._at >= self._good:
            raise OSError(5, "the disk failed")
        count = min(len(buffer), self._good - self._at, len(self._data) - self._at)
        buffer[:count] = self._data[self._at:self._at + count]
        self._at += count
        return count


@pytest.mark.parametrize("good", [0, 2, 100, 140000])
def test_a_failing_file_object_raises_its_own_error(good):
    """The file object's exception reaches the caller as it was, at the header, inside a group or
    past the first buffer, and no function takes the failure for the end of the stream."""
    data = dict(PACKED)["big"]
    for function in FUNCTIONS + [quorlex.pack, quorlex.token_array]:
        with pytest.raises(OSError, match="the disk failed"):
            run(function, Failing(data, good))


@pytest.mark.parametrize("data,error,text", [
    (16, TypeError, "a bytes-like object, a path or a binary file object is required, not 'int'"),
    (io.StringIO("text"), TypeError, "a binary file object is required, not a text one"),
    (type("Text", (), {"read": lambda self, size: "text"})(), TypeError,
     "a binary file object is required: read() returned 'str'"),
    (type("Many", (), {"readinto": lambda self, buffer: len(buffer) + 1})(), ValueError,
     "readinto() returned a count outside the buffer"),
], ids=["int", "text file", "str read", "overlong readinto"])
def test_what_is_no_binary_input_is_refused(data, error, text):
    for function in FUNCTIONS:
        with pytest.raises(error, match="^" + re.escape(text) + "$"):
            run(function, data)


def test_a_path_the_file_layer_refuses_raises_oserror(workdir):
    for name, error in [("missing", FileNotFoundError), (".", IsADirectoryError)]:
        path = workdir / name
        for function in FUNCTIONS + [quorlex.pack]:
            with pytest.raises(error) as raised:
                run(function, path)
            assert raised.value.filename == path


def test_an_iterator_used_by_two_threads_at_once_refuses_the_second():
    """While one thread's next() waits inside the file object's read, another thread's next() on
    the same iterator is refused: the decoder must not run twice at once."""
    reading = threading.Event()
    go_on = threading.Event()

    class Waiting(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, buffer):
            reading.set()
            assert go_on.wait(quorlex_testkit.HANG_SECONDS)
            buffer[:len(EXAMPLE)] = EXAMPLE
            return len(EXAMPLE)

    rows = quorlex.tokens(Waiting())
    first = []
    reader = threading.Thread(target=lambda: first.append(next(rows)))
    reader.start()
    try:
        assert reading.wait(quorlex_testkit.HANG_SECONDS)
        with pytest.raises(RuntimeError, match="already in use by another thread"):
            next(rows)
    finally:
        go_on.set()
        reader.join()
    assert first[0].kind == "header"


def run_pack(workdir, *args):
    return subprocess.run([QUORLEX_PACK, *args], cwd=workdir, capture_output=True, check=False)


def test_pack_file_writes_what_quorlex_pack_writes(workdir):
    """The same file, with the input's permissions; from a path, a file object or bytes."""
    data = quorlex_testkit.make_input("binary", 70000, 4)
    (workdir / "in.bin").write_bytes(data)
    os.chmod(workdir / "in.bin", 0o640)
    assert run_pack(workdir, "in.bin", "program.qlx").returncode == 0
    expected = (workdir / "program.qlx").read_bytes()
    quorlex.pack_file(workdir / "in.bin", workdir / "path.qlx")
    with open(workdir / "in.bin", "rb") as file:
        quorlex.pack_file(file, str(workdir / "file.qlx"))
    quorlex.pack_file(data, workdir / "bytes.qlx")
    for name in ["path.qlx", "file.qlx", "bytes.qlx"]:
        assert (workdir / name).read_bytes() == expected, name
    mode = stat.S_IMODE(os.stat(workdir / "program.qlx").st_mode)
    assert mode == 0o640
    assert stat.S_IMODE(os.stat(workdir / "path.qlx").st_mode) == mode
    assert sorted(p.name for p in workdir.iterdir()) == [
        "bytes.qlx", "file.qlx", "in.bin", "path.qlx", "program.qlx"]


@pytest.mark.parametrize("mode,force,error,reason", [
    (0o644, False, FileExistsError, "already exists"),
    (0o444, False, FileExistsError, "already exists"),
    (0o644, True, None, None),
    (0o444, True, None, None),
])
def test_pack_file_replaces_an_existing_file_only_when_forced(workdir, mode, force, error, reason):
    """As quorlex-pack with and without -f: the same refusal in the same words, the old file kept;
    forced, the new file in its place with the old file's permissions."""
    data = quorlex_testkit.make_input("text", 3000, 6)
    (workdir / "in.bin").write_bytes(data)
    for name in ["module.qlx", "program.qlx"]:
        (workdir / name).write_bytes(b"old")
        os.chmod(workdir / name, mode)
    program = run_pack(workdir, *(["-f"] if force else []), "in.bin", "program.qlx")
    if error:
        with pytest.raises(error) as raised:
            quorlex.pack_file(workdir / "in.bin", workdir / "module.qlx", force=force)
        assert (raised.value.strerror, raised.value.filename) == (reason, workdir / "module.qlx")
        assert program.stderr.decode() == f"quorlex-pack: program.qlx: {reason}\n"
    else:
        quorlex.pack_file(workdir / "in.bin", workdir / "module.qlx", force=force)
        assert program.returncode == 0
    for name in ["module.qlx", "program.qlx"]:
        assert (workdir / name).read_bytes() == (b"old" if error else quorlex.pack(data))
        assert stat.S_IMODE(os.stat(workdir / name).st_mode) == mode
    assert sorted(p.name for p in workdir.iterdir()) == ["in.bin", "module.qlx", "program.qlx"]


@pytest.mark.parametrize("data", [b"abc", b"abcdefghij"], ids=["3 bytes", "10 bytes"])
def test_pack_file_refusals_write_nothing(workdir, data):
    (workdir / "in.bin").write_bytes(data)
    refused = run_pack(workdir, "in.bin", "out.qlx")
    assert refused.returncode == 1
    with pytest.raises(ValueError) as raised:
        quorlex.pack_file(workdir / "in.bin", workdir / "out.qlx")
    assert refused.stderr.decode() == f"quorlex-pack: in.bin: {raised.value}\n"
    with pytest.raises(FileNotFoundError):
        quorlex.pack_file(b"abcabcabcabc", workdir / "missing" / "out.qlx")
    with pytest.raises(TypeError, match="destination must be a path"):
        quorlex.pack_file(b"abcabcabcabc", io.BytesIO())
    assert sorted(p.name for p in workdir.iterdir()) == ["in.bin"]


# The child of the test below: packs a file, then raises each signal that Python or the program
# handles, and prints what came of it.
SIGNALS_AFTER_PACK_FILE = """
import os, signal, sys
import quorlex
signal.signal(signal.SIGTERM, lambda number, frame: print("SIGTERM handled"))
quorlex.pack_file(b"abcabcabcabc" * 100, sys.argv[1])
try:
    os.kill(os.getpid(), signal.SIGINT)
    signal.pause()
except KeyboardInterrupt:
    print("KeyboardInterrupt")
os.kill(os.getpid(), signal.SIGTERM)
"""


def test_pack_file_leaves_python_its_signal_handlers(workdir):
    """The file layer's own handlers, which end the process, do not take the place of Python's:
    SIGINT is still KeyboardInterrupt, and a handler of the program's still runs."""
    child = subprocess.run([sys.executable, "-c", SIGNALS_AFTER_PACK_FILE, workdir / "out.qlx"],
                           capture_output=True, check=False, timeout=quorlex_testkit.HANG_SECONDS)
    assert (child.returncode, child.stdout, child.stderr) == (
        0, b"KeyboardInterrupt\nSIGTERM handled\n", b"")
    assert quorlex.decode(workdir / "out.qlx") == b"abcabcabcabc" * 100


# The children of the test below, under an address-space limit that leaves a few dozen MiB above
# what the interpreter has mapped once the module is loaded: far less than the 4 GiB input or
# the 6 GB it decodes to. One streams the decoded bytes from the path, the other the figures
# from a file object, and the first rows; each prints what it found as JSON.
FOUR_GIB_CHILD = """
import json, resource, sys
import quorlex
path, task = sys.argv[1], sys.argv[2]
with open("/proc/self/status") as status:
    mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (mapped + (48 << 20),) * 2)
if task == "open":
    total = not_zero = 0
    piece = bytearray(1 << 20)
    with quorlex.open(path) as stream:
        while got := stream.readinto(piece):
            total += got
            not_zero += got - piece.count(0, 0, got)
        result = {"total": total, "not_zero": not_zero, "tell": stream.tell()}
else:
    with open(path, "rb") as file:
        result = quorlex.info(file)
    result["first"] = [row.text for row, _ in zip(quorlex.tokens(path), range(3))]
    try:
        quorlex.pack(path)
    except ValueError as error:
        result["pack"] = str(error)
print(json.dumps(result))
"""


def test_a_4_gib_stream_in_bounded_memory(workdir):
    """A sparse file of 4 GiB of zeros, groups of eight references to zeros that decode to 6 GB:
    streamed from its path and read by a file object each under an address-space limit, with the
    figures the format gives, offsets past 32 bits included; pack() refuses it for its length
    before reading it."""
    if sys.maxsize < 1 << 33:
        pytest.skip("a 32-bit process cannot count 6 GB")
    big = workdir / "big.qlx"
    with open(big, "wb") as file:
        file.truncate(1 << 32)
    if os.stat(big).st_blocks > 2048:
        pytest.skip("the temporary directory's file system does not keep files sparse")
    children = [subprocess.Popen([sys.executable, "-c", FOUR_GIB_CHILD, big, task],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for task in ["open", "info"]]
    try:
        results = [child.communicate(timeout=quorlex_testkit.HANG_SECONDS) for child in children]
    finally:
        for child in children:
            child.kill()
            child.wait()
    for child, (stdout, stderr) in zip(children, results):
        assert (child.returncode, stderr) == (0, b"")
    streamed, figures = (json.loads(stdout) for stdout, _ in results)
    # After the header, 17-byte groups of a zero flag byte and eight references to zeros, 24
    # bytes each; the 14 bytes left start a group, hold 6 references and end inside the 7th.
    groups, left = divmod((1 << 32) - 4, 17)
    assert left == 14
    decoded = 24 * groups + 3 * 6
    assert streamed == {"total": decoded, "not_zero": 0, "tell": decoded}
    assert figures == {
        "compressed_size": 1 << 32, "header": 0, "decoded_size": decoded, "ratio": 1.412,
        "groups": groups + 1, "literals": 0, "references": 8 * groups + 6, "end": "cut",
        "cut_offset": (1 << 32) - 1, "tail_bytes": 0, "ok": False,
        "problem": f"decoded {decoded} bytes, header says 0; ends inside a group at input offset "
                   "0xFFFFFFFF",
        "first": ["header = 00000000", "00000004: 00", "00 00 (len = 03, offset = 0000)"],
        "pack": figures["pack"],
    }
    refused = run_pack(workdir, "big.qlx", "big.out")
    assert refused.stderr.decode() == f"quorlex-pack: big.qlx: {figures['pack']}\n"
    assert "does not fit the 32-bit header" in figures["pack"]
    assert sorted(p.name for p in workdir.iterdir()) == ["big.qlx"]


def container_of(stream):
    """stream between fillers of noise, with the offset of its header."""
    before = quorlex_testkit.make_input("random", 777, 8)
    return before + stream + quorlex_testkit.make_input("random", 5000, 9), len(before)


def run_at(function, data, offset):
    """What function gives for the stream at offset of data, as run() gives it."""
    if function is quorlex.open:
        with quorlex.open(data, offset=offset) as stream:
            return stream.read()
    result = function(data, offset=offset)
    return list(result) if function is quorlex.tokens else result


@pytest.mark.parametrize("name,data", PACKED[:6], ids=PACKED_IDS[:6])
def test_a_stream_at_an_offset_is_the_stream_alone_from_every_kind_of_input(name, data, as_input):
    """A whole stream at an offset of a larger file decodes, traces and lists as the stream alone,
    its info adding its extent; every kind of input gives what its bytes give, and the scan
    finds it there."""
    container, offset = container_of(data)
    if len(data) < 4:
        pytest.skip("no header")
    expected = [run_at(function, container, offset) for function in FUNCTIONS]
    alone = [run(function, data) for function in FUNCTIONS]
    if quorlex.info(data)["end"] == "clean":
        info = dict(expected[1])
        assert (info.pop("offset"), info.pop("in_length")) == (offset, len(data))
        assert [*expected[:1], info, *expected[2:]] == alone
    assert [run_at(function, as_input(container), offset) for function in FUNCTIONS] == expected
    found = list(quorlex.scan(as_input(container, "scan.bin"), min_size=1))
    assert found == list(quorlex.scan(container, min_size=1))
