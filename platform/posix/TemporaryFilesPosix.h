#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

// The temporary and spool files of the POSIX file layer, for the replacement files of
// platform/posix, and the removal of those with a name by every signal that ends the process.
namespace platform {

// Room for the name of a temporary file, ".quorlex-XXXXXX", and of one under /proc/self/fd.
inline constexpr std::size_t kTemporaryNameSize = 32;

// Blocks the signals that end the process for its lifetime, so that the table of files to remove
// and the files it names change together, and no signal ends the process between a file's link
// and its rename.
class SignalsBlocked final {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

// Gives up the slot of a file that a signal need no longer remove (it was renamed, or is gone); the
// signals must be blocked. A negative slot is none.
void Spare(int slot);

// The name through which the system links an open file that has none.
struct ProcName {
  explicit ProcName(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[kTemporaryNameSize] = {};
};

// A new file in directory that no name points to, readable and writable by its owner alone, so
// that nothing of it is left however the process ends, SIGKILL included, until it is linked; or
// -1 where the file system has no such files (EOPNOTSUPP, EISDIR, EINVAL and the like), or where
// /proc is not there to link it through.
int MakeUnnamed(int directory);

// A new file ".quorlex-XXXXXX" in directory, readable and writable by its owner alone, with its
// slot in the table of files a signal removes; its name, short whatever the output's, goes to
// name. Throws IFileError.
int MakeTemporary(int directory, char (&name)[kTemporaryNameSize], int& slot);

// Gives the unnamed file fd the name `name` in directory, a fresh ".quorlex-XXXXXX", with its slot
// in the table of files a signal removes; the signals must be blocked. Throws IFileError.
void LinkTemporary(int fd, int directory, char (&name)[kTemporaryNameSize], int& slot);

// The system's temporary directory: TMPDIR, or /tmp.
std::string TemporaryDirectory();

// A file of its own in the system's temporary directory, place, that no name points to, so nothing
// of it is left however the process ends. Throws IFileError, at place.
int MakeSpool(const std::string& place);

// For tests only: off, temporary and spool files are named from the start, as on a file system
// without unnamed files (O_TMPFILE), so that their removal on every ending signal is seen; on by
// default.
void UseUnnamedTemporaryFiles(bool on);

}  // namespace platform
