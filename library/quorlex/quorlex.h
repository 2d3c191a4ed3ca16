// libquorlex: the core of the quorlex programs as a C++17 library, in one header.
//
// It decodes the files of quorlex's format (a 4-byte header, then an LZSS stream with a 4096-byte
// window) to their bytes, to the trace that quorlex writes to "debug.log", to one row per token
// and to a listing's figures; compares two streams; and packs any bytes into such a file, as
// quorlex-pack does. It opens no "debug.log" and writes no file of its own. A program links it
// with find_package(quorlex) and quorlex::quorlex, or with pkg-config quorlex.
//
// The five calls most programs need, each over bytes in memory:
//
//   DecodeBytes(bytes, size, output)   the decoded bytes                       tool/Decoder.h
//   LogTextOf(bytes, size, text)       the trace, as "debug.log" holds it      tool/ITokenCursor.h
//   ITokenCursor(bytes, size).Next()   the token rows, one at a time           tool/ITokenCursor.h
//   SummarizeBytes(bytes, size)        the figures; Passes(), StreamProblem()  tool/StreamSummary.h
//   pack::Pack(input)                  a file that decodes to exactly input    pack/Packer.h
//
// A file, a pipe or a socket is read in bounded memory as an IChunkSource: ITokenCursor(source),
// SummarizeStream(source), DiffStreams(a, b, sink), pack::PackStream(source, size, newSink).
//
// Packs some text and decodes it back:
//
//   #include <iostream>
//   #include <quorlex/quorlex.h>
//
//   int main() {
//     const std::vector<std::uint8_t> text(1000, 'a');
//     const pack::PackResult packed = pack::Pack(text);
//     if (!packed.Ok()) return std::cerr << packed.Message() << '\n', 1;
//     std::vector<std::uint8_t> decoded;
//     DecodeBytes(packed.bytes.data(), packed.bytes.size(), decoded);
//     std::string trace;  // what "debug.log" would hold after quorlex decodes the file
//     LogTextOf(packed.bytes.data(), packed.bytes.size(), trace);
//     std::cout << (decoded == text ? "the same" : "not the same") << '\n' << trace;
//   }
#pragma once

// The format's constants and the reference's two bytes.
#include "format/LzssFormat.h"
// The streams the decoder reads and writes, and their error.
#include "stream/IDataStream.h"
#include "stream/IException.h"
#include "stream/IFileStream.h"
#include "stream/IMemoryStream.h"
// The decoder, its trace interface, the trace's texts, the token rows, a stream's figures, the
// differences of two streams.
#include "tool/Decoder.h"
#include "tool/IChunkSource.h"
#include "tool/IDecodeTrace.h"
#include "tool/IStreamDiff.h"
#include "tool/ITokenCursor.h"
#include "tool/ITokenRows.h"
#include "tool/StreamSummary.h"
#include "tool/TraceText.h"
// The packer, into memory or into sinks of the caller's own.
#include "pack/IMemorySink.h"
#include "pack/IPackSink.h"
#include "pack/Packer.h"
