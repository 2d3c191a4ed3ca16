// A program that fails an assertion the way it is asked to, for the assertion tests: each run is
// a process of its own, whose start truncates "debug.log" of its working directory, so the file
// then holds exactly what the dying run wrote.
//
//   assert_probe plain|indented|read-string

#include <cstring>

#include "log/Log.h"
#include "tests/support/MemoryStream.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "indented") == 0) {
    LogIndent();
    LogIndent();
  }
  if (std::strcmp(argv[1], "read-string") == 0) {
    testing_support::MemoryStream stream("abc");
    char buf[1];
    stream.ReadString(buf, 0, 0, 0);
  } else {
    AssertFailed("f", 7, "t");
  }
  // Not reached: both paths end the process with status 1.
  return 3;
}
