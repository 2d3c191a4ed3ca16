#include "tests/unit/UnitSupport.h"

namespace unit_support {

namespace {

// Where a capture collects standard output, inside its own temporary directory.
const char* const kCaptureName = "stdout.txt";

}  // namespace

StdoutRedirect::~StdoutRedirect() { Restore(); }

ConsoleCapture::ConsoleCapture() : redirect_(dir_ / kCaptureName) {}

std::string ConsoleCapture::Take() {
  redirect_.Restore();
  return testing_support::ReadFileBytes(dir_ / kCaptureName);
}

}  // namespace unit_support
