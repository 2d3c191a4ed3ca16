// IOutputFile on Windows: a look at the path first (no access asked, all sharing granted), so
// that no holder stands in its way; then a file on a disk found existing (the rules of
// IOutputFile.cpp) or a name not taken yet, replaced later beside it, or CON, NUL, a pipe or
// standard output, written in place.

#include <windows.h>

#include <string>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/win32/FileHostsWin32.h"
#include "platform/win32/StandardStreamsWin32.h"
#include "platform/win32/TemporaryFilesWin32.h"

using platform::DuplicateStandard;
using platform::IdentityOf;
using platform::ThrowLastError;

void IOutputFile::HostDeleter::operator()(Host* host) const { delete host; }

void IOutputFile::OpenOnHost() {
  host_.reset(new Host);
  platform::HandleConsoleEvents();
  const std::string& path = path_;
  if (path == "-") {
    host_->handle = DuplicateStandard(STD_OUTPUT_HANDLE);
    if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
    return;
  }
  // A device namespace path, such as a named pipe, is never opened just to look: a pipe would
  // take that open for its one client.
  if (path.rfind("\\\\.\\", 0) != 0) {
    // No access asked and all sharing granted, so that no holder stands in the way of a look.
    const HANDLE look =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError();
      return;
    }
    const bool onDisk = IdentityOf(look, host_->old);
    CloseHandle(look);
    if (onDisk) {
      // A directory can be no output, as the system itself refuses to write one.
      if ((host_->old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw IFileError(IFileError::Kind::kSystem, ERROR_ACCESS_DENIED);
      }
      host_->existed = true;
      CheckExisting((host_->old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0, nullptr);
      return;
    }
  }
  // CON, NUL, a pipe: written as they are.
  host_->handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
}

IOutputFile::~IOutputFile() {
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
}

bool IOutputFile::InPlace() const { return host_->handle != INVALID_HANDLE_VALUE; }

bool IOutputFile::IsFileOf(const IInputFile& input) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (host_->handle != INVALID_HANDLE_VALUE) {
    if (!IdentityOf(host_->handle, info)) return false;
  } else if (host_->existed) {
    info = host_->old;
  } else {
    return false;
  }
  const BY_HANDLE_FILE_INFORMATION& in = input.host_->identity;
  return input.host_->onDisk && info.dwVolumeSerialNumber == in.dwVolumeSerialNumber &&
         info.nFileIndexHigh == in.nFileIndexHigh && info.nFileIndexLow == in.nFileIndexLow;
}
