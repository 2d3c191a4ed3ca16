/*
 * Points a standard descriptor at a file or a pseudo-terminal and later puts the original back
 * from a duplicate. In both types saved_ holds that duplicate, and a negative value means there is
 * nothing to restore. A failed redirection throws for the file, while the terminal's constructor
 * just returns.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/unit/UnitSupport.h"

namespace unit_support {

StdoutRedirect::StdoutRedirect(const std::filesystem::path& file) {
  std::fflush(stdout);
  std::FILE* target = std::fopen(file.c_str(), "w");
  if (target == nullptr) throw std::runtime_error("cannot create " + file.string());
  saved_ = dup(fileno(stdout));
  const bool redirected = saved_ >= 0 && dup2(fileno(target), fileno(stdout)) >= 0;
  // Standard output's descriptor still refers to the file, so closing this stream leaves it open.
  std::fclose(target);
  if (!redirected) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    throw std::runtime_error("cannot redirect standard output");
  }
}

void StdoutRedirect::Restore() {
  if (saved_ < 0) return;
  // Text still buffered must reach the file; after dup2 it would go to the original output.
  std::fflush(stdout);
  dup2(saved_, fileno(stdout));
  close(saved_);
  saved_ = -1;
}

StderrOnTerminal::StderrOnTerminal() : terminal_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) return;
  const int side = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (side < 0) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ >= 0 && dup2(side, STDERR_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
  close(side);
}

bool StderrOnTerminal::AwaitOutput(double seconds) const {
  if (terminal_ < 0) return false;
  pollfd ready{terminal_, POLLIN, 0};
  // Waits in whole milliseconds, so 0.05 seconds becomes 50; a timeout and an error both give
  // false.
  if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char taken[4096];
  return read(terminal_, taken, sizeof taken) > 0;
}

StderrOnTerminal::~StderrOnTerminal() {
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  if (terminal_ >= 0) close(terminal_);
}

}  // namespace unit_support
