// A second process for the sharing tests: it holds a file the way quorlex itself would, runs a
// program while it holds it, and lets go only when that program has ended.
//
//   file_holder open|create|log|hold:ACCESS:SHARE PATH TEXT STDOUT-FILE WORK-DIR PROGRAM [ARG...]
//   file_holder try:ACCESS:SHARE PATH
//
// open holds PATH through IFileStream::Open; create holds it through IFileStream::Create and
// writes TEXT into it; log leaves PATH alone and holds "debug.log" in its own working directory as
// the log does, with TEXT as its one line; hold opens the existing PATH through CreateFileA with
// ACCESS (r, w or rw) and SHARE (none, r, w or rw). Then PROGRAM runs in WORK-DIR with the ARGs;
// its standard output is stored in STDOUT-FILE and its exit status becomes this program's own.
// try opens the existing PATH the same way, as the program another holder runs, and exits 0 when
// the open is granted, 3 when it is refused.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "log/Log.h"
#include "platform/FileApi.h"
#include "stream/IFileStream.h"
#include "tests/support/Process.h"

namespace {

// Exit status when the hold itself could not be taken, so the test cannot mistake it for the
// program's.
constexpr int kHoldFailed = 120;
// Exit status of try when the open is refused.
constexpr int kRefused = 3;

// Access and share mode from "KIND:ACCESS:SHARE", or false when mode is not of that form.
bool ParseRaw(const std::string& mode, const std::string& kind, DWORD& access, DWORD& share) {
  const std::string prefix = kind + ":";
  const std::size_t colon = mode.find(':', prefix.size());
  if (mode.rfind(prefix, 0) != 0 || colon == std::string::npos) return false;
  const std::string accessText = mode.substr(prefix.size(), colon - prefix.size());
  const std::string shareText = mode.substr(colon + 1);
  const auto bits = [](const std::string& text, DWORD read, DWORD write) {
    return (text.find('r') != std::string::npos ? read : 0) |
           (text.find('w') != std::string::npos ? write : 0);
  };
  access = bits(accessText, GENERIC_READ, GENERIC_WRITE);
  share = shareText == "none" ? 0 : bits(shareText, FILE_SHARE_READ, FILE_SHARE_WRITE);
  return access != 0 && (share != 0 || shareText == "none");
}

HANDLE OpenExisting(const char* path, DWORD access, DWORD share) {
  return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  DWORD access = 0;
  DWORD share = 0;
  if (argc == 3 && ParseRaw(argv[1], "try", access, share)) {
    HANDLE file = OpenExisting(argv[2], access, share);
    if (file == INVALID_HANDLE_VALUE) return kRefused;
    CloseHandle(file);
    return 0;
  }
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: file_holder open|create|log|hold:ACCESS:SHARE PATH TEXT STDOUT-FILE "
                 "WORK-DIR PROGRAM [ARG...]\n"
                 "       file_holder try:ACCESS:SHARE PATH\n");
    return kHoldFailed;
  }
  const std::string mode = argv[1];
  const char* path = argv[2];
  const char* text = argv[3];

  IFileStream held;
  HANDLE raw = INVALID_HANDLE_VALUE;
  if (ParseRaw(mode, "hold", access, share)) {
    raw = OpenExisting(path, access, share);
    if (raw == INVALID_HANDLE_VALUE) return kHoldFailed;
  } else if (mode == "open") {
    if (!held.Open(path)) return kHoldFailed;
  } else if (mode == "create") {
    if (!held.Create(path)) return kHoldFailed;
    held.WriteBuf(text, static_cast<std::uint32_t>(std::strlen(text)));
  } else if (mode == "log") {
    LogMessage("%s", text);
  } else {
    return kHoldFailed;
  }

  const std::vector<std::string> args(argv + 7, argv + argc);
  const testing_support::ProcessResult result = testing_support::RunProcess(argv[6], args, argv[5]);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out.write(result.stdoutBytes.data(), static_cast<std::streamsize>(result.stdoutBytes.size()));
  if (raw != INVALID_HANDLE_VALUE) CloseHandle(raw);
  return out ? result.exitStatus : kHoldFailed;
}
