#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IInputFile;
class IFileError;

// What becomes of an output that exists already as a regular file.
enum class OutputRule {
  // Kept: opening it fails with IFileError kExists, and a new output takes its name only if no
  // file has appeared there meanwhile (the packer without -f).
  kKeepExisting,
  // Replaced when its owner may write it (else kWriteProtected) and so may the process (else the
  // system's refusal): the view without -f.
  kReplaceWritable,
  // Replaced whatever its permissions, and write-protected still when it was (-f).
  kReplaceAny,
};

// Where a program's output goes, opened through the system first, so that the kernel's own checks
// (permissions, links in sticky directories) decide as for any program. A regular file, or a name
// not taken yet, is replaced whole by an IReplacementFile; anything else (a pipe, a FIFO, a
// terminal, a device, "-" or another name of a standard stream) is written in place, as it is,
// with nothing truncated or renamed. A link that the system lets the program open is followed:
// the file it names is replaced, and the link stays.
class IOutputFile final {
 public:
  // Permissions of a new file that mean "0666 less the umask", as for any file a program creates.
  static constexpr std::uint32_t kUsualPermissions = ~std::uint32_t{0};

  // Opens path as the output, an existing one under rule, a new one to get newPermissions (POSIX
  // rwx bits; without 0200, read-only on Windows); "-" is standard output. Throws IFileError, of
  // the output path, when the system refuses it, or the rule does.
  IOutputFile(std::string path, OutputRule rule, std::uint32_t newPermissions = kUsualPermissions);
  // Lets go of the output; a replacement of it must be gone first.
  ~IOutputFile();
  IOutputFile(const IOutputFile&) = delete;
  IOutputFile& operator=(const IOutputFile&) = delete;

  // Whether the output is written in place rather than replaced.
  bool InPlace() const;

  // Whether the output is the very file that input reads, whatever their names or descriptors,
  // and one whose bytes a write changes: a regular file or a disk, not a terminal or a device.
  bool IsFileOf(const IInputFile& input) const;

  // The path the output was opened by, "-" for standard output, as its failures name it.
  const std::string& Path() const { return path_; }

  // What the host keeps of the output, and how it lets go of it.
  struct Host;
  struct HostDeleter {
    void operator()(Host* host) const;
  };

 private:
  // A replacement works on its output's directory or descriptor, and under its rule.
  friend class IReplacementFile;

  // The host's open of path_, whose failures name no file yet.
  void OpenOnHost();

  // The rule for a regular output found existing, whose owner may write it or not (its read-only
  // attribute on Windows), and which the system refused this process for writing when refusal is
  // not null: returns when it may be replaced, throws IFileError when the rule keeps it.
  void CheckExisting(bool ownerMayWrite, const IFileError* refusal) const;

  // Whether the new content may take the output's name over a file that appeared there since the
  // output was opened; existed says whether a file was there when it was.
  bool MayReplaceName(bool existed) const { return existed || rule_ != OutputRule::kKeepExisting; }

  std::string path_;
  OutputRule rule_;
  std::uint32_t newPermissions_;
  std::unique_ptr<Host, HostDeleter> host_;
};
