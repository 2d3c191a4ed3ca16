"""Decode, list, tabulate and pack the compressed files of quorlex.

A compressed file is a 4-byte little-endian header, then an LZSS stream with a
4096-byte window. Every function takes a bytes-like object holding a whole
file, read where it lies, a path, or a binary file object, read from where it
stands; a path and a file object are read as streams, a buffer at a time. The
GIL is released while the work runs. __init__.pyi describes every name.
"""

import array as _array
import functools as _functools
import io as _io
import mmap as _mmap
import os as _os
from typing import Any as _Any, Optional as _Optional, Protocol as _Protocol
from typing import NotRequired as _NotRequired, TypedDict as _TypedDict, Union as _Union

from . import _quorlex
from ._quorlex import KINDS, DiffIterator, Difference, Stream, Token, TokenIterator, __version__
from ._quorlex import _Decoding

__all__ = ["Buffer", "DiffIterator", "Difference", "Info", "Input", "KINDS", "Readable", "Stream",
           "Token", "TokenIterator", "__version__", "decode", "diff", "info", "open", "pack",
           "pack_file", "scan", "token_array", "tokens", "trace"]

# Any object that exports one contiguous run of bytes.
Buffer = _Union[bytes, bytearray, memoryview, "_array.array[_Any]", _mmap.mmap]


class Readable(_Protocol):
    """A binary file object: read(size) gives at most size bytes, b"" at the end."""

    def read(self, size, /):
        ...


# What every function reads: a bytes-like object, a path or a binary file object.
Input = _Union[Buffer, str, _os.PathLike[str], _os.PathLike[bytes], Readable]


def _by_name(function):
    """function under its own name in this package: an extension's function does not pickle, and
    a process pool or a cluster sends the functions it runs as pickles of their names."""

    @_functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)

    call.__module__ = __name__
    call.__qualname__ = function.__name__
    return call


decode = _by_name(_quorlex.decode)
info = _by_name(_quorlex.info)
tokens = _by_name(_quorlex.tokens)
token_array = _by_name(_quorlex.token_array)
trace = _by_name(_quorlex.trace)
pack = _by_name(_quorlex.pack)
pack_file = _by_name(_quorlex.pack_file)
scan = _by_name(_quorlex.scan)
diff = _by_name(_quorlex.diff)


class Info(_TypedDict):
    """The figures of a file, as a line of `quorlex-info --json` without "file"."""

    offset: _NotRequired[int]
    in_length: _NotRequired[int]
    compressed_size: int
    header: _Optional[int]
    decoded_size: int
    ratio: _Optional[float]
    groups: int
    literals: int
    references: int
    end: str
    cut_offset: _Optional[int]
    tail_bytes: int
    ok: bool
    problem: _Optional[str]


class _RawDecoding(_io.RawIOBase):
    """The decoded bytes of an input as a raw stream, which open() buffers."""

    def __init__(self, data, offset=None):
        super().__init__()
        self._decoding = _Decoding(data, offset)
        if isinstance(data, (str, _os.PathLike)):
            self.name = data
        elif not isinstance(data, (bytes, bytearray, memoryview)) and hasattr(data, "name"):
            self.name = data.name

    def readable(self):
        return True

    def readinto(self, buffer):
        return self._decoding.readinto(buffer)

    def tell(self):
        return self._decoding.tell()

    def close(self):
        if not self.closed:
            self._decoding.close()
        super().close()


def open(data, buffer_size=_io.DEFAULT_BUFFER_SIZE, *, offset=None):
    """A binary file object of the bytes data decodes to, decoded as they are read; with an
    offset, those of the stream whose header starts there, to its header's length."""
    return _io.BufferedReader(_RawDecoding(data, offset), buffer_size)
