// What only a POSIX host can set up for quorlex-view: a FIFO in place of the report, which gets
// the report as it is written and stays a FIFO, and a link to the input under another name.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/SpecialFiles.h"
#include "tests/view/ViewFramed.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ViewCommand.h"

namespace {

namespace fs = std::filesystem;

TEST(ViewCommandPosix, AFifoGetsTheReportInPlaceAndALinkToTheInputIsRefused) {
  const testing_support::TempDir dir;
  const std::string input = view_test::AsString(view_test::WorkedExample());
  testing_support::WriteFileBytes(dir / "in.qlx", input);
  fs::create_symlink(dir / "in.qlx", dir / "link.qlx");
  {
    testing_support::NamedPipe pipe(dir.path(), testing_support::PipeUse::kProgramWrites);
    std::string received;
    std::thread reader([&] { received = pipe.ReadToEnd(testing_support::kHangSeconds); });
    std::ostringstream out;
    std::ostringstream err;
    const int status = view_test::RunViewFramed({(dir / "in.qlx").string(), pipe.Path()}, out, err);
    pipe.EndWriting();
    reader.join();
    EXPECT_EQ(status, kExitOk);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(received.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(fs::is_fifo(pipe.Path()));
  }
  std::ostringstream out;
  std::ostringstream err;
  const std::string link = (dir / "link.qlx").string();
  EXPECT_EQ(view_test::RunViewFramed({(dir / "in.qlx").string(), link}, out, err), kExitFailed);
  EXPECT_EQ(err.str(), "quorlex-view: " + link + ": is the input file\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link.qlx"));
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "in.qlx"), input);
  EXPECT_EQ(view_test::NamesIn(dir.path()), (std::set<std::string>{"in.qlx", "link.qlx"}));
}

}  // namespace
