// The programs' frame in process: each failure a command throws is said once, as the programs
// say it, with the status the program chose; and a main whose choices disagree with what the
// program links does not run. This test program links the log's start, as quorlex does.

#include "frame/Frame.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/IFileError.h"
#include "stream/IException.h"

namespace {

// A command that throws what its first argument names, or returns 5.
int Throwing(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/) {
  const std::string& what = args.at(0);
  if (what == "input") throw IFileError(IFileError::Kind::kChanged).OfInput("in.qlx");
  if (what == "standard output") throw IFileError(IFileError::Kind::kExists).OfOutput("-");
  if (what == "spool") {
    throw IFileError(IFileError::Kind::kInUse).At("/spool ").OfOutput("out.qlx");
  }
  if (what == "twice named") {
    throw IFileError(IFileError::Kind::kDanglingLink).OfOutput("link").OfInput("in.qlx");
  }
  if (what == "stream") throw IException(__FILE__, __LINE__, "a stream broke");
  if (what == "memory") throw std::bad_alloc();
  out << "done";
  return 5;
}

bool ran = false;

int Recording(int /*argc*/, const char* const* /*argv*/) {
  ran = true;
  return 0;
}

TEST(Frame, EachFailureACommandThrowsIsSaidOnceAsTheProgramsSayIt) {
  const std::string inUse = IFileError(IFileError::Kind::kInUse).Reason();
  const struct {
    const char* thrown;
    std::string said;
  } rows[] = {
      {"input", "prog: in.qlx: changed while it was opened\n"},
      {"standard output", "prog: standard output: already exists\n"},
      // A failure at a place of the layer's own names the place, quoted when it must be.
      {"spool", "prog: \"/spool \": " + inUse + "\n"},
      // The first name an error is given is the one it keeps.
      {"twice named", "prog: link: a symbolic link to nothing\n"},
      {"stream", "prog: internal error: a stream broke\n"},
      {"memory", "prog: out of memory\n"},
  };
  frame::Options options("prog");
  options.failedStatus = 7;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.thrown);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(frame::RunCommand(options, Throwing, {row.thrown}, out, err), 7);
    EXPECT_EQ(err.str(), row.said);
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(frame::RunCommand(options, Throwing, {"nothing"}, out, err), 5);
  EXPECT_EQ(out.str(), "done");
  EXPECT_EQ(err.str(), "");
}

// What a program links no longer decides silently whether it writes "debug.log": a main that
// says it writes none, in a program whose log was opened before main, is refused before its
// command runs, and one that says so runs.
TEST(Frame, AMainWhoseLogChoiceIsNotWhatItLinksDoesNotRun) {
  char name[] = "prog";
  char* argv[] = {name, nullptr};
  frame::Options options("prog");
  options.messages = frame::Messages::kStandardError;
  options.finish = frame::Finish::kLeaveStandardOutput;
  options.failedStatus = 3;

  options.debugLog = frame::DebugLog::kNone;
  ran = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(frame::Run(options, 1, argv, Recording), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "prog: internal error: the log's start is linked, so \"debug.log\" was opened\n");
  EXPECT_FALSE(ran);

  options.debugLog = frame::DebugLog::kOpenedBeforeMain;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(frame::Run(options, 1, argv, Recording), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(ran);

  // The decoder's frame leaves standard output to the exit, whatever a main asks.
  options.finish = frame::Finish::kCloseStandardOutput;
  ran = false;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(frame::Run(options, 1, argv, Recording), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "prog: internal error: the decoder's frame leaves standard output to the exit\n");
  EXPECT_FALSE(ran);
}

}  // namespace
