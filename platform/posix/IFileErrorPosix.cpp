// IFileError's words on POSIX hosts: errno and strerror's text, and the layer's own for a file
// in use, since POSIX has no sharing of its own to name it.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/IFileError.h"

IFileError IFileError::LastSystemError() {
  return IFileError(Kind::kSystem, static_cast<unsigned long>(errno));
}

std::string IFileError::SystemText(unsigned long code) {
  return std::strerror(static_cast<int>(code));
}

std::string IFileError::InUseText() { return "in use by another process"; }
