/*
 * Reads and writes a Win32 file directly, keeping the system's file position and streamOffset in
 * step: transfers advance both and SetOffset sets both. Open or Create must succeed before any
 * transfer, and each first closes the file held before. The stream owns its handle and closes it
 * when destroyed.
 */
#include "stream/IFileStream.h"

#include "platform/FileApi.h"

IFileStream::~IFileStream() { Close(); }

void IFileStream::Close() {
  if (theFile == nullptr) return;
  CloseHandle(theFile);
  // Null means no file, so a second Close does nothing.
  theFile = nullptr;
}

bool IFileStream::Open(const char* path) {
  Close();
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The failure value is not null, so it must not reach theFile, where Close would take it for a
  // held file.
  if (file == INVALID_HANDLE_VALUE) return false;
  // Decoding is bounded by the size, so an input without one (a pipe, a console, a device) is
  // refused rather than read as empty.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return false;
  }
  // Stored only once the size is known, so a refused file leaves the stream holding none.
  theFile = file;
  streamLength = size.QuadPart;
  streamOffset = 0;
  return true;
}

bool IFileStream::Create(const char* path) {
  Close();
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  theFile = file;
  streamLength = 0;
  streamOffset = 0;
  return true;
}

void IFileStream::ReadBuf(void* buf, std::uint32_t length) {
  DWORD done = 0;
  ReadFile(theFile, buf, length, &done, nullptr);
  // At the end of a file ReadFile succeeds with fewer bytes, so comparing the count catches both
  // that and a failed call.
  if (done != length) throw EOFException(__FILE__, __LINE__, "IFileStream::ReadBuf: hit eof");
  streamOffset += done;
}

void IFileStream::WriteBuf(const void* buf, std::uint32_t length) {
  DWORD done = 0;
  WriteFile(theFile, buf, length, &done, nullptr);
  if (done != length) {
    throw EOFException(__FILE__, __LINE__, "IFileStream::WriteBuf: write error");
  }
  streamOffset += done;
}

void IFileStream::SetOffset(std::int64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  SetFilePointerEx(theFile, distance, nullptr, FILE_BEGIN);
  streamOffset = offset;
}
