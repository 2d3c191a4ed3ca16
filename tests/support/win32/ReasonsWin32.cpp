/*
 * Gives the system's wording for a few kinds of file failure: each function passes one fixed Win32
 * error code to SystemText, which asks Windows for the message and trims its end.
 */
#include <windows.h>

#include "tests/support/Reasons.h"

namespace testing_support {

namespace {

// FormatMessage's text for code, without the line end and full stop it closes with.
std::string SystemText(DWORD code) {
  char text[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  // A failed lookup returns length 0, which makes the reason an empty string.
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

}  // namespace

std::string ReasonNoSuchFile() { return SystemText(ERROR_FILE_NOT_FOUND); }
std::string ReasonNoSuchDirectory() { return SystemText(ERROR_PATH_NOT_FOUND); }
// Windows answers an attempt to open a directory as a plain file with access denied, hence the
// same code as ReasonPermissionDenied.
std::string ReasonIsADirectory() { return SystemText(ERROR_ACCESS_DENIED); }
std::string ReasonPermissionDenied() { return SystemText(ERROR_ACCESS_DENIED); }
std::string ReasonInUse() { return SystemText(ERROR_SHARING_VIOLATION); }

}  // namespace testing_support
