#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/Files.h"

// Files that are not plain files on a disk with room, made by the test for the program it runs: a
// named pipe, and a file system that fills up.
namespace testing_support {

// Which side of a named pipe the program under test takes.
enum class PipeUse {
  kProgramWrites,  // the test holds the reading end from the start
  kProgramReads,   // nobody writes to it (on Windows, the pipe waits for its one client)
};

// A named pipe: a FIFO named "pipe" in a directory on POSIX hosts, a pipe of \\.\pipe\ named
// after the process on Windows. Removed with the object.
class NamedPipe final {
 public:
  // Makes the pipe in dir (POSIX) for use.
  NamedPipe(const std::filesystem::path& dir, PipeUse use);
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  // The path the program opens.
  const std::string& Path() const { return path_; }

  // Waits up to seconds for the writer's first bytes without taking them; whether they came. A
  // writer that has come and gone without a byte ends the wait.
  bool WaitForBytes(double seconds);

  // Comes and goes as a writer that writes nothing, if the program has not come, so that a
  // reader still waiting for its first bytes sees the end: for a test to call once the program's
  // run is over, however it ended, even before it opened the pipe.
  void EndWriting();

  // Waits up to seconds for the writer's first bytes, reads once, at most 4096 bytes, and closes
  // the test's end, so the writer's next write fails; returns what was read.
  std::string ReadOnceAndClose(double seconds);

  // Reads until the writer has closed its end after writing, or seconds have passed since the
  // call; a writer that came and went without a byte (EndWriting) ends it at once, empty.
  std::string ReadToEnd(double seconds);

  // Reads into buffer until the writer has closed its end after writing, capacity bytes have come
  // or seconds have passed, and returns the count: at most piece bytes at a time, pauseSeconds
  // apart, so a writer that fills the pipe waits for the test, which sets how long the writing
  // lasts. Once capacity bytes have come it closes the test's end, so a writer with more fails
  // at its next write instead of waiting. Takes no memory, so it may run while a test makes
  // allocations fail.
  std::size_t ReadSlowly(char* buffer, std::size_t capacity, std::size_t piece, double pauseSeconds,
                         double seconds);

 private:
  struct Host;
  std::string path_;
  Host* host_;
};

// A file system of its own of about bytes bytes, mounted on a fresh directory, for the
// full-disk cases; it can only be had as root on a POSIX host that lets a test mount a tmpfs.
// Unmounted with the object.
class SmallFileSystem final {
 public:
  explicit SmallFileSystem(std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  // Whether it is mounted; if not, WhyNot says why.
  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return whyNot_; }

  // The directory it is mounted on.
  const std::filesystem::path& Path() const { return dir_.path(); }

  // Writes a file "ballast" until the file system is full.
  void Fill() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace testing_support
