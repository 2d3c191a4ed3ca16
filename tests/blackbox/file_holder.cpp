// A second process for the sharing tests: it holds a file the way quorlex itself would, runs a
// program while it holds it, and lets go only when that program has ended.
//
//   file_holder open|create|log PATH TEXT STDOUT-FILE WORK-DIR PROGRAM [ARG...]
//
// open holds PATH through IFileStream::Open; create holds it through IFileStream::Create and
// writes TEXT into it; log leaves PATH alone and holds "debug.log" in its own working directory as
// the log does, with TEXT as its one line. Then PROGRAM runs in WORK-DIR with the ARGs; its
// standard output is stored in STDOUT-FILE and its exit status becomes this program's own.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "log/Log.h"
#include "stream/IFileStream.h"
#include "tests/support/Process.h"

namespace {

// Exit status when the hold itself could not be taken, so the test cannot mistake it for the
// program's.
constexpr int kHoldFailed = 120;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: file_holder open|create|log PATH TEXT STDOUT-FILE WORK-DIR "
                 "PROGRAM [ARG...]\n");
    return kHoldFailed;
  }
  const std::string mode = argv[1];
  const char* path = argv[2];
  const char* text = argv[3];

  IFileStream held;
  if (mode == "open") {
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
  return out ? result.exitStatus : kHoldFailed;
}
