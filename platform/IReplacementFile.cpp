#include "platform/IReplacementFile.h"

#include "platform/IFileError.h"

// What every host shares of a replacement: its failures are its output's. How each host makes,
// writes and commits it is in posix/IReplacementFilePosix.cpp and win32/IReplacementFileWin32.cpp.

namespace {

// Runs step, a call of the host's, and names what it throws as output's.
template <typename Step>
auto OfOutput(const IOutputFile& output, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const IFileError& error) {
    throw error.OfOutput(output.Path());
  }
}

}  // namespace

IReplacementFile::IReplacementFile(IOutputFile& output, bool rewritable) : output_(output) {
  OfOutput(output_, [&] { MakeOnHost(rewritable); });
}

void IReplacementFile::Append(const std::uint8_t* bytes, std::size_t length) {
  OfOutput(output_, [&] { AppendOnHost(bytes, length); });
}

void IReplacementFile::Overwrite(std::uint64_t offset, const std::uint8_t* bytes,
                                 std::size_t length) {
  OfOutput(output_, [&] { OverwriteOnHost(offset, bytes, length); });
}

std::size_t IReplacementFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes,
                                     std::size_t length) {
  return OfOutput(output_, [&] { return ReadAtOnHost(offset, bytes, length); });
}

void IReplacementFile::Commit() {
  OfOutput(output_, [&] { CommitOnHost(); });
}
