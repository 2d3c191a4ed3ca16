// What only a POSIX host can set up for quorlex-view: a pipe in place of the report, which a file
// moved over it would destroy, and a link to the input under another name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/Files.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ViewCommand.h"

namespace {

namespace fs = std::filesystem;

TEST(ViewCommandPosix, NeverPutsTheReportInPlaceOfAPipeOrTheInput) {
  const testing_support::TempDir dir;
  const std::string input = view_test::AsString(view_test::WorkedExample());
  testing_support::WriteFileBytes(dir / "in.qlx", input);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "in.qlx", dir / "link.qlx");
  for (const char* name : {"pipe", "link.qlx"}) {
    SCOPED_TRACE(name);
    std::ostringstream out;
    std::ostringstream err;
    const std::string target = (dir / name).string();
    EXPECT_EQ(view::RunViewCommand({(dir / "in.qlx").string(), target}, out, err), kExitFailed);
    EXPECT_EQ(err.str(), "couldn't open output file (" + target + ")\n");
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.qlx"));
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "in.qlx"), input);
  EXPECT_EQ(view_test::NamesIn(dir.path()), (std::set<std::string>{"in.qlx", "link.qlx", "pipe"}));
}

}  // namespace
