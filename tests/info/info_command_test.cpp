// quorlex-info's command in-process, where the built program cannot be made to fail: an output
// whose writes fail, as a full disk's do, is said, with exit status 2, whatever the mode.

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "info/InfoCommand.h"
#include "tests/support/Files.h"

namespace {

// A stream buffer that takes nothing: every write fails.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type /*ch*/) override { return traits_type::eof(); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize /*count*/) override { return 0; }
};

TEST(InfoCommand, OutputThatCannotBeWrittenIsSaid) {
  const testing_support::TempDir dir;
  const std::string file = (dir / "in.qlx").string();
  testing_support::WriteFileBytes(file, testing_support::Bytes({0, 0, 0, 0}));
  const std::vector<std::vector<std::string>> commands = {
      {file}, {"--json", file}, {"--tokens", file}, {"--tokens", "--json", file}, {"--version"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(info::RunInfoCommand(args, out, err), info::kExitTrouble);
    if (args[0] != "--version") {
      EXPECT_EQ(err.str(), "quorlex-info: standard output: cannot write\n");
    }
  }
  // -t writes nothing there, so it does not fail.
  FullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(info::RunInfoCommand({"-t", file}, out, err), 0);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
