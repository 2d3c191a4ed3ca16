// IInputFile on Windows: a handle of the Win32 file API, held as IFileStream::Open holds a file
// (reading, shared with readers only), or a duplicate of standard input; a file on a disk read
// with its size is checked at its end against the size and time it had when opened.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/win32/FileHostsWin32.h"
#include "platform/win32/StandardStreamsWin32.h"

using platform::DuplicateStandard;
using platform::IdentityOf;
using platform::ReadSome;
using platform::ThrowLastError;

void IInputFile::HostDeleter::operator()(Host* host) const { delete host; }

void IInputFile::OpenOnHost(bool asStream) {
  host_.reset(new Host);
  host_->handle = path_ == "-" ? DuplicateStandard(STD_INPUT_HANDLE)
                               : CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
  host_->onDisk = IdentityOf(host_->handle, host_->identity);
  LARGE_INTEGER size{};
  LARGE_INTEGER at{};
  if (!asStream && host_->onDisk && GetFileSizeEx(host_->handle, &size) &&
      SetFilePointerEx(host_->handle, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    // Standard input is read from where it stands.
    size_ =
        size.QuadPart > at.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - at.QuadPart) : 0;
    permissions_ = (host_->identity.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  }
}

IInputFile::~IInputFile() { Close(); }

std::size_t IInputFile::ReadOnHost(std::uint8_t* bytes, std::size_t length) {
  const std::size_t got = ReadSome(host_->handle, bytes, length);
  if (size_ == kStreamSize) return got;
  // A file read with its size must end there, as it was; the sharing keeps other writers out,
  // but not a handle that standard input shares.
  Host& host = *host_;
  host.consumed += got;
  if (got > 0 && host.consumed <= size_) return got;
  BY_HANDLE_FILE_INFORMATION now{};
  const BY_HANDLE_FILE_INFORMATION& opened = host.identity;
  if (got > 0 || host.consumed != size_ || !GetFileInformationByHandle(host.handle, &now) ||
      now.nFileSizeHigh != opened.nFileSizeHigh || now.nFileSizeLow != opened.nFileSizeLow ||
      CompareFileTime(&now.ftLastWriteTime, &opened.ftLastWriteTime) != 0) {
    throw IFileError(IFileError::Kind::kChanged);
  }
  return 0;
}

void IInputFile::Close() {
  if (!host_) return;
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  host_->handle = INVALID_HANDLE_VALUE;
}
