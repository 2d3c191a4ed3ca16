#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file written in full before it takes the place of a target path, so that the target keeps
// its old content until the new one is complete and on disk.
class IReplacementFile {
 public:
  // Creates an empty temporary file in the target's directory or, when the target is a pipe or
  // a device, in the system's temporary directory; throws IException when it cannot.
  explicit IReplacementFile(const std::string& target);
  // Removes the temporary file unless it was committed.
  ~IReplacementFile();
  IReplacementFile(const IReplacementFile&) = delete;
  IReplacementFile& operator=(const IReplacementFile&) = delete;

  // Appends length bytes; throws IException unless all of them were written.
  void Append(const std::uint8_t* bytes, std::size_t length);

  // Rewrites length bytes from offset on, inside what was appended; throws IException on failure.
  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

  // Stores up to length bytes from offset on and returns their count, 0 at the end; throws
  // IException when reading fails.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length);

  // Flushes the file to disk and renames it over the target, or copies it into a pipe or device
  // target and removes it; throws IException when a step fails, leaving a renamed-over target as
  // it was.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  std::intptr_t handle_;
  // The target is a pipe or a device, written in place at the end.
  bool intoDevice_ = false;
  bool committed_ = false;
};
