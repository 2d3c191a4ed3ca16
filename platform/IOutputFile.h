#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IInputFile;

// Where a program's output goes, opened through the system first, so that the kernel's own checks
// (permissions, links in sticky directories) decide as for any program. A regular file, or a name
// not taken yet, is replaced whole by an IReplacementFile; anything else (a pipe, a FIFO, a
// terminal, a device, "-" or another name of a standard stream) is written in place, as it is,
// with nothing truncated or renamed. A link that the system lets the program open is followed:
// the file it names is replaced, and the link stays.
class IOutputFile {
 public:
  // Permissions of a new file that mean "0666 less the umask", as for any file a program creates.
  static constexpr std::uint32_t kUsualPermissions = ~std::uint32_t{0};

  // How an existing output is treated.
  struct Rules {
    // An existing regular file is replaced only when force is set (else IFileError kExists).
    bool replaceOnlyWhenForced = false;
    // Replaces what the rules would keep, and files without write permission for their owner
    // (else IFileError kWriteProtected).
    bool force = false;
    // The permission bits of a new file (POSIX rwx bits; without 0200, read-only on Windows).
    std::uint32_t newPermissions = kUsualPermissions;
  };

  // Opens path as the output under rules; "-" is standard output. Throws IFileError when the
  // system refuses it, or the rules do.
  IOutputFile(const std::string& path, const Rules& rules);
  // Lets go of the output; a replacement of it must be gone first.
  ~IOutputFile();
  IOutputFile(const IOutputFile&) = delete;
  IOutputFile& operator=(const IOutputFile&) = delete;

  // Whether the output is written in place rather than replaced.
  bool InPlace() const;

  // Whether the output is the very file that input reads, whatever their names or descriptors,
  // and one whose bytes a write changes: a regular file or a disk, not a terminal or a device.
  bool IsFileOf(const IInputFile& input) const;

  // What the host keeps of the output.
  struct Host;

 private:
  // A replacement works on its output's directory or descriptor.
  friend class IReplacementFile;

  std::unique_ptr<Host> host_;
};
