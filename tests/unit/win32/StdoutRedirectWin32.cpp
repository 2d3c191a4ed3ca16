#include <io.h>

#include <cstdio>
#include <stdexcept>

#include "tests/unit/UnitSupport.h"

namespace unit_support {

StdoutRedirect::StdoutRedirect(const std::filesystem::path& file) {
  std::fflush(stdout);
  // Text mode, so the descriptor that replaces the console's turns LF into CR LF as it does.
  std::FILE* target = _wfopen(file.c_str(), L"w");
  if (target == nullptr) throw std::runtime_error("cannot create " + file.string());
  saved_ = _dup(_fileno(stdout));
  const bool redirected = saved_ >= 0 && _dup2(_fileno(target), _fileno(stdout)) >= 0;
  std::fclose(target);
  if (!redirected) {
    if (saved_ >= 0) _close(saved_);
    saved_ = -1;
    throw std::runtime_error("cannot redirect standard output");
  }
}

void StdoutRedirect::Restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  _dup2(saved_, _fileno(stdout));
  _close(saved_);
  saved_ = -1;
}

// A console cannot be made for a test here.
StderrOnTerminal::StderrOnTerminal() = default;

StderrOnTerminal::~StderrOnTerminal() = default;

bool StderrOnTerminal::AwaitOutput(double /*seconds*/) const { return false; }

}  // namespace unit_support
