// The entry point of the suites that run built programs: CTest hands them the programs' paths,
// so the same suite can run any build.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/ProgramPaths.h"

namespace {

std::vector<std::string>& Paths() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

namespace testing_support {

const std::string& ProgramPath(std::size_t index) {
  if (index >= Paths().size()) {
    std::fprintf(stderr, "usage: [gtest options] path-of-each-program-under-test...\n");
    std::exit(2);
  }
  return Paths()[index];
}

}  // namespace testing_support

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) Paths().push_back(std::filesystem::absolute(argv[i]).string());
  return RUN_ALL_TESTS();
}
