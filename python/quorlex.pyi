"""Decode, list, tabulate and pack the compressed files of quorlex.

A compressed file is a 4-byte little-endian header, then an LZSS stream with a
4096-byte window. Every function takes any bytes-like object (bytes, bytearray,
memoryview, array, mmap) holding a whole file, reads it where it lies without
copying it, and releases the GIL while it works through it.
"""

import array
import mmap
from typing import Iterator, NamedTuple, Optional, TypedDict, Union

# Any object that exports one contiguous run of bytes.
Buffer = Union[bytes, bytearray, memoryview, array.array, mmap.mmap]

__version__: str

class Token(NamedTuple):
    """One item of the trace, a line of debug.log.

    The fields are those of a line of `quorlex-info --tokens --json`, with the
    same values: numbers as int, empty fields as None.
    """

    line: int
    """The item's 1-based line number in debug.log."""
    in_offset: int
    """Input offset of the item's first byte; for an eof, of the cut token."""
    in_bytes: Optional[str]
    """The item's raw input bytes as upper-case hex pairs ("EE F0"); for an
    eof, those of the cut token that were read, None if there were none."""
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
    """The figures of a file, as a line of `quorlex-info --json` without "file"."""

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

class TokenIterator(Iterator[Token]):
    """The rows of tokens(), decoded a group ahead of the one given."""

    def __iter__(self) -> "TokenIterator": ...
    def __next__(self) -> Token: ...

def decode(data: Buffer) -> bytes:
    """The bytes data decodes to, as quorlex writes them to its output file.

    Raises ValueError when data is shorter than its 4-byte header.
    """

def info(data: Buffer) -> Info:
    """The figures of data as `quorlex-info --json` gives them, without the file
    name: sizes, header, ratio, counts, how the stream ends, and whether it
    decodes to the length its header declares ("ok"), else why not
    ("problem")."""

def tokens(data: Buffer) -> TokenIterator:
    """An iterator of Token records, one per line of the trace of data, in
    order; it decodes as it goes, holding a few rows at a time."""

def trace(data: Buffer) -> str:
    """Exactly the text debug.log holds after quorlex decodes data, CR LF line
    ends included.

    Raises ValueError when data is shorter than its 4-byte header, for which
    debug.log would hold an error message.
    """

def pack(data: Buffer) -> bytes:
    """A compressed file that decodes to exactly data, as quorlex-pack writes
    it; when no stream of whole groups does, one whose last group is cut.

    Raises ValueError with the packer's reason when data cannot be packed; data
    longer than the header can state is refused before a byte of it is read.
    """
