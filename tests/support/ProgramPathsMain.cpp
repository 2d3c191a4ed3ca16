// The entry point of the suites that run built programs: CTest hands them the programs' paths,
// so the same suite can run any build, and any further arguments a suite takes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/ProgramPaths.h"

namespace {

// The arguments as given, and each made absolute as a path.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
std::vector<std::string>& Paths() {
  static std::vector<std::string> paths;
  return paths;
}

// The index-th entry of values, or the end of the run when there are fewer.
const std::string& Given(const std::vector<std::string>& values, std::size_t index) {
  if (index >= values.size()) {
    std::fprintf(stderr,
                 "usage: [gtest options] path-of-each-program-under-test... [argument...]\n");
    std::exit(2);
  }
  return values[index];
}

}  // namespace

namespace testing_support {

const std::string& Argument(std::size_t index) { return Given(Arguments(), index); }

const std::string& ProgramPath(std::size_t index) { return Given(Paths(), index); }

}  // namespace testing_support

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    Arguments().emplace_back(argv[i]);
    Paths().push_back(std::filesystem::absolute(argv[i]).string());
  }
  return RUN_ALL_TESTS();
}
