// IFileError's words on Windows: GetLastError() and FormatMessage's text, on one line.

#include <windows.h>

#include <string>

#include "platform/IFileError.h"

IFileError IFileError::LastSystemError() { return IFileError(Kind::kSystem, GetLastError()); }

std::string IFileError::SystemText(unsigned long systemCode) {
  const auto code = static_cast<DWORD>(systemCode);
  char text[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string reason(text, length);
  // One line, as every reason on every host: without the line end and the full stop.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  return reason;
}

// Windows has its own words for a sharing violation.
std::string IFileError::InUseText() { return SystemText(ERROR_SHARING_VIOLATION); }
