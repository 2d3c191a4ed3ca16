#include "platform/IOutputFile.h"

#include <utility>

#include "platform/IFileError.h"

// What every host shares of an output: the rules for one that exists, and failures that name it.
// How each host opens it, and finds it existing, writable or read-only, is in
// posix/IOutputFilePosix.cpp and win32/IOutputFileWin32.cpp.

IOutputFile::IOutputFile(std::string path, OutputRule rule, std::uint32_t newPermissions)
    : path_(std::move(path)), rule_(rule), newPermissions_(newPermissions) {
  try {
    OpenOnHost();
  } catch (const IFileError& error) {
    throw error.OfOutput(path_);
  }
}

void IOutputFile::CheckExisting(bool ownerMayWrite, const IFileError* refusal) const {
  switch (rule_) {
    case OutputRule::kKeepExisting:
      throw IFileError(IFileError::Kind::kExists);
    case OutputRule::kReplaceWritable:
      // A file its owner may not write is protected on purpose, and said so; one that only this
      // process may not write is refused as the system refused it, as rm without -f would be.
      if (!ownerMayWrite) throw IFileError(IFileError::Kind::kWriteProtected);
      if (refusal != nullptr) throw *refusal;
      return;
    case OutputRule::kReplaceAny:
      return;
  }
}
