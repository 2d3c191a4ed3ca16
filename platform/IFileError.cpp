#include "platform/IFileError.h"

// The layer's own words for the failures it finds itself are the same on every host; only the
// system's words come from the host.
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
