#pragma once

#include "stream/IDataStream.h"

// An IDataStream over an operating-system file, one system call per transfer, nothing buffered.
class IFileStream final : public IDataStream {
 public:
  // Holds no file.
  IFileStream() = default;
  // A stream owns its handle, so it is never copied.
  IFileStream(const IFileStream&) = delete;
  IFileStream& operator=(const IFileStream&) = delete;

  // Closes the held file, if any.
  ~IFileStream() override;

  // Reads exactly length bytes at the file position, or throws EOFException with the offset
  // unmoved (the file position has moved past any bytes that did arrive).
  void ReadBuf(void* buf, std::uint32_t length) override;

  // Writes exactly length bytes at the file position, or throws EOFException with the offset
  // unmoved; never changes the length.
  void WriteBuf(const void* buf, std::uint32_t length) override;

  // Moves the file position and the offset to offset; a failing seek is not detected.
  void SetOffset(std::int64_t offset) override;

  // Closes any held file, then opens path for reading, sharing reads only; on success the length
  // is the file's size and the offset 0, on failure both keep their values. A file whose size
  // the system cannot tell (a pipe, a console, a character device) is refused. A standard stream
  // named as such is the inherited descriptor, read from where it stands.
  bool Open(const char* path);

  // Closes any held file, then creates or empties path for writing, sharing nothing; on success
  // length and offset are 0, on failure both keep their values and the file is untouched. A
  // standard stream named as such (/dev/stdout and the like, on POSIX hosts) is the inherited
  // descriptor, written where it stands and never emptied.
  bool Create(const char* path);

 private:
  void Close();

  void* theFile = nullptr;
};
