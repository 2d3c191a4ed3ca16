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
  std::fclose(target);
  if (!redirected) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    throw std::runtime_error("cannot redirect standard output");
  }
}

void StdoutRedirect::Restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  dup2(saved_, fileno(stdout));
  close(saved_);
  saved_ = -1;
}

}  // namespace unit_support
