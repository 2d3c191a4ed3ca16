#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The packer's input: a file read once from the start, with its size when it has one.
class IInputFile {
 public:
  // Size() of an input read as a stream, such as a pipe or a device, whose length shows only at
  // its end.
  static constexpr std::uint64_t kStreamSize = ~std::uint64_t{0};

  // Names standard input in place of a path.
  struct StandardInput {};

  // Opens path for reading; throws IException when it is missing, a directory or refused.
  explicit IInputFile(const std::string& path);
  // Reads standard input as the process inherited it, as a stream (Size() is kStreamSize); it
  // stays open for the process when this is closed. Throws IException when there is none.
  explicit IInputFile(StandardInput /*standardInput*/);
  // Closes the file if it is still open.
  ~IInputFile();
  IInputFile(const IInputFile&) = delete;
  IInputFile& operator=(const IInputFile&) = delete;

  // The size of a regular file as it was when opened, or kStreamSize.
  std::uint64_t Size() const { return size_; }

  // Stores up to length of the next bytes and returns their count, 0 only at the end; throws
  // IException when reading fails.
  std::size_t Read(std::uint8_t* bytes, std::size_t length);

  // Releases the file, so that another file may be renamed over it.
  void Close();

 private:
  std::intptr_t handle_;
  std::uint64_t size_ = kStreamSize;
  // Whether Close releases the handle: not standard input's, which the process holds.
  bool owned_ = true;
};
