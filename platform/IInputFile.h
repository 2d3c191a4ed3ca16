#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A program's input: a file read once from the start, with its size when it has one. It is held
// as IFileStream::Open holds a file, reading shared with readers only, so a file that another
// open writes, or shares with nobody, is refused. "-" is standard input, as are the names of
// platform/StandardStreams.h for descriptor 0; those are read from where they stand.
class IInputFile final {
 public:
  // Size() of an input read as a stream, such as a pipe or a device, whose length shows only at
  // its end.
  static constexpr std::uint64_t kStreamSize = ~std::uint64_t{0};

  // Names standard input in place of a path.
  struct StandardInput {};

  // Opens path for reading; throws IFileError, of the input path, when it is missing, a
  // directory, held against reading or otherwise refused.
  explicit IInputFile(const std::string& path) : IInputFile(path, false) {}
  // Reads standard input as the process inherited it, as a stream (Size() is kStreamSize), as
  // IInputFile("-") does; it stays open for the process when this is closed. Throws IFileError,
  // of the input "-", when there is none.
  explicit IInputFile(StandardInput /*standardInput*/) : IInputFile("-", true) {}
  // Closes the file if it is still open.
  ~IInputFile();
  IInputFile(const IInputFile&) = delete;
  IInputFile& operator=(const IInputFile&) = delete;

  // The bytes of a regular file from where reading starts to its end, as it was when opened, or
  // kStreamSize.
  std::uint64_t Size() const { return size_; }

  // The permission bits that a new file made from this one takes (POSIX rwx bits; on Windows,
  // 0444 for a read-only file): a regular file's own, without setuid, setgid and sticky bits, or
  // kNoPermissions for an input that is not a regular file.
  std::uint32_t Permissions() const { return permissions_; }
  static constexpr std::uint32_t kNoPermissions = ~std::uint32_t{0};

  // Stores up to length of the next bytes and returns their count, 0 only at the end; throws
  // IFileError, of the input, when reading fails, and, for a file read with its size, kChanged once
  // it passes that size, or at its end when it ended elsewhere or its length or times are not those
  // it had when opened (another program truncated, grew or wrote it meanwhile).
  std::size_t Read(std::uint8_t* bytes, std::size_t length);

  // Releases the file, so that another file may be renamed over it.
  void Close();

  // The path the input was opened by, "-" for standard input, as its failures name it.
  const std::string& Path() const { return path_; }

  // What the host keeps of the open file, and how it lets go of it.
  struct Host;
  struct HostDeleter {
    void operator()(Host* host) const;
  };

 private:
  // An output compares itself with its input.
  friend class IOutputFile;

  // Opens path; a stream, with no size, whatever it is when asStream.
  IInputFile(std::string path, bool asStream);

  // The host's open of path_ and its read, whose failures name no file yet.
  void OpenOnHost(bool asStream);
  std::size_t ReadOnHost(std::uint8_t* bytes, std::size_t length);

  std::string path_;
  std::unique_ptr<Host, HostDeleter> host_;
  std::uint64_t size_ = kStreamSize;
  std::uint32_t permissions_ = kNoPermissions;
};
