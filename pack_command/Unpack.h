#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"

// The packer's decoding side, `quorlex-pack -d`: the decoded bytes of a compressed file, or of
// the stream at an offset of a larger one, or of every stream a scan finds in a container, into
// files of the file layer, with no trace.
namespace pack {

// Decodes all of input into output, as quorlex decodes it: the same bytes, through a bounded
// buffer, with the progress line. Returns kExitOk when the header states the length decoded;
// otherwise says on err what is wrong (the file is cut, or decodes to another length) and returns
// kExitFailed, leaving a replaced output as it was and what was written to one written in place.
// A file that fails throws its IFileError.
int UnpackFile(IInputFile& input, IOutputFile& output, std::ostream& err);

// Decodes the stream whose header starts at offset of input, a regular file, up to the token
// that completes the header's length, into output; a stream cut short is said on err with its
// offset, as is one whose last token passes the header's length, and fails as UnpackFile's do.
int UnpackAt(IInputFile& input, std::uint64_t offset, IOutputFile& output, std::ostream& err);

// Writes each stream that a scan of the container at containerPath finds, with ScanOptions'
// defaults, into dir, one file per stream named by the container's name and the stream's offset
// (an existing one replaced only when force), and lists each file it wrote on out. Throws the
// IFileError of a file that fails; what was written before stays.
int UnpackAll(const std::string& containerPath, const std::string& dir, bool force,
              std::ostream& out, std::ostream& err);

// The name of the file that UnpackAll writes for the stream at offset of a container whose name
// (without its directories) is containerName: "name@0x" and at least 8 upper-case hexadecimal
// digits, so that a listing sorts by offset.
std::string StreamFileName(const std::string& containerName, std::uint64_t offset);

}  // namespace pack
