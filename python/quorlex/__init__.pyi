"""Decode, list, tabulate and pack the compressed files of quorlex.

A compressed file is a 4-byte little-endian header, then an LZSS stream with a
4096-byte window. Every function takes its data as any of:

- a bytes-like object (bytes, bytearray, memoryview, array, mmap) holding a
  whole file, read where it lies without copying it;
- a path (str or os.PathLike), opened as the programs open their inputs,
  through the same file layer (so "-" is standard input);
- a binary file object, read from where it stands through its readinto() or
  read(), and left open.

A path and a file object are read as streams, a buffer at a time, so that the
memory a function holds besides its result stays the same whatever the
input's size. The GIL is released while the work runs.
"""

import array
import io
import mmap
import os
from typing import Any, Iterator, NamedTuple, NotRequired, Optional, Protocol, TypedDict, Union

import numpy
import numpy.typing

# Any object that exports one contiguous run of bytes.
Buffer = Union[bytes, bytearray, memoryview, "array.array[Any]", mmap.mmap]

class Readable(Protocol):
    """A binary file object: read(size) gives at most size bytes, b"" at the end."""

    def read(self, size: int, /) -> bytes: ...

# What every function reads: a bytes-like object, a path or a binary file object.
Input = Union[Buffer, str, "os.PathLike[str]", "os.PathLike[bytes]", Readable]

__version__: str

KINDS: tuple[str, str, str, str, str]
"""The kinds of trace line, by the number token_array() gives them: "header",
"flags", "literal", "reference", "eof"."""

class Token(NamedTuple):
    """One item of the trace, a line of debug.log.

    The fields are those of a line of `quorlex-info --tokens --json`, with the
    same values (numbers as int, empty fields as None), but in_bytes, which is
    the bytes themselves rather than their text.
    """

    line: int
    """The item's 1-based line number in debug.log."""
    in_offset: int
    """Input offset of the item's first byte; for an eof, of the cut token."""
    in_bytes: Optional[bytes]
    """The item's raw input bytes (b"\\xee\\xf0" where quorlex-info writes
    "EE F0"); for an eof, those of the cut token that were read, None if there
    were none."""
    kind: str
    """"header", "flags", "literal", "reference" or "eof"."""
    out_offset: Optional[int]
    """The item writes output bytes [out_offset, out_offset + out_length);
    flags and eof: the output offset at that point. None for the header."""
    out_length: Optional[int]
    """1 for a literal, 3 to 18 for a reference, 0 for flags and eof; None for
    the header."""
    window_pos: Optional[int]
    """A reference's window position, 0 to 4095; None for other kinds."""
    source: Union[int, str, None]
    """A reference's first source byte as an output offset, or "zeros" when
    that window cell was never written; None for other kinds."""
    overlap: Optional[bool]
    """Whether a reference's copy reads bytes it writes itself; None for other
    kinds."""
    text: str
    """The line exactly as debug.log has it, without its tabs and CR LF."""

class Info(TypedDict):
    """The figures of a file, as a line of `quorlex-info --json` without "file";
    of a stream at an offset, as `quorlex-info --json --at OFFSET` gives them."""

    offset: NotRequired[int]
    """With an offset: where the stream's header starts in data."""
    in_length: NotRequired[int]
    """With an offset: the bytes from the header's first byte to the stream's
    last (compressed_size)."""
    compressed_size: int
    header: Optional[int]
    decoded_size: int
    ratio: Optional[float]
    groups: int
    literals: int
    references: int
    end: str
    cut_offset: Optional[int]
    tail_bytes: int
    ok: bool
    problem: Optional[str]

class Stream(NamedTuple):
    """A stream found inside a larger file, as a row of `quorlex-info --scan
    --json` gives it, without "file", and with preview as bytes."""

    offset: int
    """Where its 4-byte header starts."""
    header: int
    """The header: the stream's decoded length."""
    in_length: int
    """Bytes from the header's first byte to the stream's last."""
    evidence_bits: float
    """How much more likely its bytes are a stream than random bytes, in bits
    (at least 64, or 128 at some token on the way)."""
    preview: bytes
    """Its first decoded bytes, up to 32."""

class Difference(NamedTuple):
    """A difference of two streams, as a row of `quorlex-info --diff --json`
    gives it, with the same keys and values (empty fields as None)."""

    kind: str
    """"header", "tokens", "output" or "end"."""
    out_offset: int
    changed_bytes: int
    first_changed: Optional[int]
    a_first_line: Optional[int]
    a_last_line: Optional[int]
    a_tokens: int
    a_in_offset: int
    a_in_length: int
    a_out_length: int
    a_next_in: Optional[int]
    a_next_slot: Optional[int]
    b_first_line: Optional[int]
    b_last_line: Optional[int]
    b_tokens: int
    b_in_offset: int
    b_in_length: int
    b_out_length: int
    b_next_in: Optional[int]
    b_next_slot: Optional[int]

class DiffIterator(Iterator[Difference]):
    """The rows of diff(), found as both streams are decoded side by side."""

    def __iter__(self) -> "DiffIterator": ...
    def __next__(self) -> Difference: ...

class TokenIterator(Iterator[Token]):
    """The rows of tokens(), decoded a group ahead of the one given."""

    def __iter__(self) -> "TokenIterator": ...
    def __next__(self) -> Token: ...

def open(data: Input, buffer_size: int = ..., *, offset: Optional[int] = None) -> io.BufferedReader:
    """A binary file object of the bytes data decodes to, decoded as they are
    read, as gzip.open() reads a gzip file: read(), readinto(), readline(),
    iteration by lines, tell() and `with` all work; it holds a constant amount
    of memory whatever the stream's length. Closing it closes the file of a
    path, never a file object handed over.

    A read raises ValueError when data is shorter than its 4-byte header, and
    what reading data raised (OSError for a path) when that failed.

    With an offset, and in every function below that takes one, data is a
    larger file and the stream is the one whose 4-byte header starts at
    offset: it ends at the token that completes its header's length, whatever
    follows, and its offsets count from its header. The bytes before it are
    skipped (read past, for a path or a file object).
    """

def decode(data: Input, offset: Optional[int] = None) -> bytes:
    """The bytes data decodes to, as quorlex writes them to its output file.

    Raises ValueError when data is shorter than its 4-byte header.
    """

def diff(a: Input, b: Input) -> DiffIterator:
    """An iterator of Difference records, the differences of the streams a and
    b aligned by output offset, as `quorlex-info --diff a b` gives them: none
    when they are the same. Both are decoded side by side, in bounded
    memory."""

def scan(data: Input, min_size: int = 256) -> Iterator[Stream]:
    """An iterator of Stream records, one per stream found inside data, in the
    order of their offsets, on every core, as `quorlex-info --scan` finds
    them: streams that decode to fewer than min_size bytes are left out, and a
    stream is not reported again from inside itself. A path or a file object
    is read whole first."""

def info(data: Input, offset: Optional[int] = None) -> Info:
    """The figures of data as `quorlex-info --json` gives them, without the file
    name: sizes, header, ratio, counts, how the stream ends, and whether it
    decodes to the length its header declares ("ok"), else why not
    ("problem"). With an offset, also "offset" and "in_length", the stream's
    extent, and cut_offset is an offset of data."""

def tokens(data: Input, offset: Optional[int] = None) -> TokenIterator:
    """An iterator of Token records, one per line of the trace of data, in
    order; it decodes as it goes, holding a few rows at a time."""

def token_array(data: Input, offset: Optional[int] = None) -> numpy.typing.NDArray[numpy.void]:
    """The token table of data as a numpy structured array, one record per
    line of the trace, in order, with the fields of `quorlex-info --tokens`
    as numbers: line (uint64), in_offset (int64), in_bytes (uint32: the
    item's input bytes as one number, the first the most significant, 0xEEF0
    for "EE F0"), in_count (uint8: how many bytes in_bytes holds), kind (uint8:
    its index in KINDS), out_offset (int64), out_length (int32), window_pos
    (int32), source (int64: negative when the window cell was never written,
    the "zeros" of tokens()) and overlap (bool). A field that a record's kind
    does not have is 0. There is no text field: trace() and tokens() give the
    lines.

    numpy is imported when this is called, and needed only here: ImportError
    when it cannot be.
    """

def trace(data: Input, offset: Optional[int] = None) -> str:
    """Exactly the text debug.log holds after quorlex decodes data, CR LF line
    ends included.

    Raises ValueError when data is shorter than its 4-byte header, for which
    debug.log would hold an error message.
    """

def pack(data: Input) -> bytes:
    """A compressed file that decodes to exactly data, as quorlex-pack writes
    it; when no stream of whole groups does, one whose last group is cut.

    Raises ValueError with the packer's reason when data cannot be packed; data
    of a known length longer than the header can state (a bytes-like object, a
    regular file) is refused before a byte of it is read.
    """

def pack_file(src: Input, dst: Union[str, "os.PathLike[str]"], *, force: bool = False) -> None:
    """Packs src into the file dst as `quorlex-pack src dst` does: through the
    programs' file layer and its rules for outputs, dst replaced whole once the
    new file is complete and on disk, a new file taking a path src's
    permissions. An existing dst is replaced only with force=True, which also
    replaces a write-protected one.

    Raises OSError naming the file that cannot be read, opened or written, with
    the system's reason or the file layer's own ("already exists" as
    FileExistsError, "write-protected" as PermissionError), and ValueError with
    the packer's reason when src cannot be packed (nothing is written then).
    """
