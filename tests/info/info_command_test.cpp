// quorlex-info's command in-process, where the built program cannot be made to fail: an output
// whose writes fail, as a full disk's do, is said with the system's reason and exit status 2,
// whatever the mode, and a file that cannot be read is still said before it.

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "frame/Frame.h"
#include "info/InfoCommand.h"
#include "platform/IFileError.h"
#include "tests/support/Files.h"
#include "tests/support/Reasons.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The system code of a full disk, as the failing write below leaves it.
#ifdef _WIN32
constexpr unsigned long kDiskFull = ERROR_DISK_FULL;
#else
constexpr unsigned long kDiskFull = ENOSPC;
#endif

// A stream buffer that takes nothing: every write fails as on a full disk, leaving the system's
// code as a failed write call does.
class FullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type /*ch*/) override {
    Fail();
    return traits_type::eof();
  }
  std::streamsize xsputn(const char* /*text*/, std::streamsize /*count*/) override {
    Fail();
    return 0;
  }

 private:
  static void Fail() {
#ifdef _WIN32
    SetLastError(kDiskFull);
#else
    errno = static_cast<int>(kDiskFull);
#endif
  }
};

// Runs quorlex-info's command on args in the program's frame, as the program runs it between its
// start and its finish; returns the exit status.
int RunInfoFramed(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  frame::Options options("quorlex-info");
  options.failedStatus = info::kExitTrouble;
  return frame::RunCommand(options, info::RunInfoCommand, args, out, err);
}

TEST(InfoCommand, OutputThatCannotBeWrittenIsSaidWithTheSystemsReason) {
  const testing_support::TempDir dir;
  const std::string file = (dir / "in.qlx").string();
  const std::string missing = (dir / "missing.qlx").string();
  testing_support::WriteFileBytes(file, testing_support::Bytes({0, 0, 0, 0}));
  const std::string full = "quorlex-info: standard output: " +
                           IFileError(IFileError::Kind::kSystem, kDiskFull).Reason() + "\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{file}, full},
      {{"--json", file}, full},
      {{"--tokens", file}, full},
      {{"--tokens", "--json", file}, full},
      {{"--version"}, full},
      {{"--help"}, full},
      // The row before a file that cannot be read fails; that file is said all the same.
      {{file, missing, file},
       "quorlex-info: " + missing + ": " + testing_support::ReasonNoSuchFile() + "\n" + full},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    FullBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    EXPECT_EQ(RunInfoFramed(row.args, out, err), info::kExitTrouble);
    EXPECT_EQ(err.str(), row.err);
  }
  // -t writes nothing there, so it does not fail.
  FullBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  EXPECT_EQ(RunInfoFramed({"-t", file, file}, out, err), 0);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
