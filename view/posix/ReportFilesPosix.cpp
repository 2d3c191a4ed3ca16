/*
 * Carries out the report's file operations with POSIX calls; the checks look at what stat finds
 * behind a path, and failures come back as return values.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "view/ReportFiles.h"

namespace report_files {

std::FILE* CreateNew(const std::string& path, bool& exists) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  // The stream owns fd only if fdopen succeeded; otherwise it would leak here.
  if (file == nullptr) close(fd);
  return file;
}

// rename(2) replaces the destination atomically: a reader sees the old report or the new one.
bool Replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool MayBeReplaced(const std::string& path) {
  struct stat info {};
  // Any error but ENOENT, such as a directory that may not be searched, counts as a refusal.
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Inode numbers are unique only within a device, so both must match.
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace report_files
