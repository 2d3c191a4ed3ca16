#include "platform/IInputFile.h"

#include <utility>

#include "platform/IFileError.h"

// What every host shares of an input: its failures name it. The host's open and read are in
// posix/IInputFilePosix.cpp and win32/IInputFileWin32.cpp.

IInputFile::IInputFile(std::string path, bool asStream) : path_(std::move(path)) {
  try {
    OpenOnHost(asStream);
  } catch (const IFileError& error) {
    throw error.OfInput(path_);
  }
}

std::size_t IInputFile::Read(std::uint8_t* bytes, std::size_t length) {
  try {
    return ReadOnHost(bytes, length);
  } catch (const IFileError& error) {
    throw error.OfInput(path_);
  }
}
