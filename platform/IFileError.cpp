#include "platform/IFileError.h"

// What every host shares of a file error: the layer's own words for the failures it finds
// itself, and the file a failure is of. Only the system's words come from the host
// (posix/IFileErrorPosix.cpp, win32/IFileErrorWin32.cpp).

IFileError IFileError::Of(std::string path, bool output) const {
  IFileError error = *this;
  if (!error.named_) {
    error.path_ = std::move(path);
    error.output_ = output;
    error.named_ = true;
  }
  return error;
}

std::string IFileError::Reason() const {
  switch (kind_) {
    case Kind::kSystem:
      return SystemText(code_);
    case Kind::kInUse:
      return InUseText();
    case Kind::kExists:
      return "already exists";
    case Kind::kWriteProtected:
      return "write-protected";
    case Kind::kSameAsInput:
      return "is the input file";
    case Kind::kDanglingLink:
      return "a symbolic link to nothing";
    case Kind::kChanged:
      return "changed while it was opened";
  }
  return "unknown error";
}
