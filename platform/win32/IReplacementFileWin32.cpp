// IReplacementFile on Windows: the next content of an output, a temporary file made anew beside
// it (CREATE_NEW), flushed (FlushFileBuffers) and moved over it with write-through
// (MoveFileExA), its attributes, read-only among them, kept; for an output written in place, the
// output's own handle, or a spool in the system's temporary directory that the system deletes
// when it is closed.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/IFileError.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "platform/win32/FileHostsWin32.h"
#include "platform/win32/TemporaryFilesWin32.h"

using platform::DirectoryOf;
using platform::Doom;
using platform::MakeTemporary;
using platform::MoveTo;
using platform::ReadSome;
using platform::Spare;
using platform::ThrowLastError;
using platform::WriteAll;

struct IReplacementFile::Host {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool direct = false;
  bool spool = false;
  // The spool file's directory, which its failures name.
  std::string place;
  // A temporary file's path and its slot in the table of the doomed.
  std::string path;
  int slot = -1;
  bool committed = false;

  // The failure of the call just made on the file written.
  [[noreturn]] void Fail() const {
    const IFileError error = IFileError::LastSystemError();
    if (spool) throw error.At(place);
    throw error;
  }
};

void IReplacementFile::HostDeleter::operator()(Host* host) const { delete host; }

void IReplacementFile::MakeOnHost(bool rewritable) {
  host_.reset(new Host);
  const IOutputFile::Host& out = *output_.host_;
  if (out.handle != INVALID_HANDLE_VALUE && !rewritable) {
    host_->direct = true;
    host_->handle = out.handle;
  } else if (out.handle != INVALID_HANDLE_VALUE) {
    // A spool file of its own, which the system deletes when the process lets go of it.
    host_->spool = true;
    std::vector<char> place(MAX_PATH + 1);
    const DWORD length = GetTempPathA(static_cast<DWORD>(place.size()), place.data());
    const std::string directory =
        length > 0 && length < place.size() ? std::string(place.data(), length) : ".";
    // Named without the separator that ends it, as a directory is in any other message.
    host_->place = directory;
    while (host_->place.size() > 1 && (host_->place.back() == '\\' || host_->place.back() == '/') &&
           host_->place[host_->place.size() - 2] != ':') {
      host_->place.pop_back();
    }
    std::string path;
    try {
      host_->handle =
          MakeTemporary(directory, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
    } catch (const IFileError& error) {
      throw error.At(host_->place);
    }
  } else {
    host_->handle = MakeTemporary(DirectoryOf(output_.path_), FILE_ATTRIBUTE_NORMAL, host_->path);
    host_->slot = Doom(host_->path);
  }
}

IReplacementFile::~IReplacementFile() {
  if (!host_) return;
  if (!host_->direct && host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  if (!host_->path.empty() && !host_->committed) DeleteFileA(host_->path.c_str());
  Spare(host_->slot);
}

void IReplacementFile::AppendOnHost(const std::uint8_t* bytes, std::size_t length) {
  if ((!host_->direct && !MoveTo(host_->handle, 0, FILE_END)) ||
      !WriteAll(host_->handle, bytes, length)) {
    host_->Fail();
  }
}

void IReplacementFile::OverwriteOnHost(std::uint64_t offset, const std::uint8_t* bytes,
                                       std::size_t length) {
  if (host_->direct) throw IFileError(IFileError::Kind::kSystem, ERROR_SEEK_ON_DEVICE);
  if (!MoveTo(host_->handle, offset, FILE_BEGIN) || !WriteAll(host_->handle, bytes, length)) {
    host_->Fail();
  }
}

std::size_t IReplacementFile::ReadAtOnHost(std::uint64_t offset, std::uint8_t* bytes,
                                           std::size_t length) {
  if (host_->direct) throw IFileError(IFileError::Kind::kSystem, ERROR_SEEK_ON_DEVICE);
  if (!MoveTo(host_->handle, offset, FILE_BEGIN)) host_->Fail();
  try {
    return ReadSome(host_->handle, bytes, length);
  } catch (const IFileError& error) {
    if (host_->spool) throw error.At(host_->place);
    throw;
  }
}

void IReplacementFile::CommitOnHost() {
  const IOutputFile::Host& out = *output_.host_;
  if (host_->direct) return;
  if (host_->spool) {
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    for (std::uint64_t at = 0;;) {
      const std::size_t got = ReadAtOnHost(at, chunk.data(), chunk.size());
      if (got == 0) return;
      if (!WriteAll(out.handle, chunk.data(), got)) ThrowLastError();
      at += got;
    }
  }
  // Renamed only once its bytes are on disk, so a crash leaves the old file or the new one.
  const HANDLE file = host_->handle;
  if (!FlushFileBuffers(file)) ThrowLastError();
  host_->handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) ThrowLastError();

  const char* target = output_.path_.c_str();
  const DWORD oldAttributes = out.existed ? out.old.dwFileAttributes : 0;
  // The attributes of the file replaced, read-only among them, go to the new one; a read-only
  // file is replaced only when it may be written for the time of the move.
  const bool readOnly = (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly &&
      !SetFileAttributesA(target, oldAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    ThrowLastError();
  }
  const bool mayReplace = output_.MayReplaceName(out.existed);
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (mayReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExA(host_->path.c_str(), target, flags)) {
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesA(target, oldAttributes);
    if (!mayReplace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      throw IFileError(IFileError::Kind::kExists);
    }
    throw IFileError(IFileError::Kind::kSystem, error);
  }
  host_->committed = true;
  Spare(host_->slot);
  host_->slot = -1;
  if (out.existed) {
    SetFileAttributesA(target, oldAttributes);
  } else if (output_.newPermissions_ != IOutputFile::kUsualPermissions &&
             (output_.newPermissions_ & 0200) == 0) {
    SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
  }
}
