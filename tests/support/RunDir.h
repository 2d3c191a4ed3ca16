#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

// Running the built programs of a suite's command line (ProgramPath) where nothing else can
// reach: a fresh working directory per run or per test.
namespace testing_support {

// A fresh, empty working directory for the programs under test, removed with its files.
class RunDir {
 public:
  // Runs ProgramPath(program) with args in the directory and waits for it.
  ProcessResult Run(const std::vector<std::string>& args, std::size_t program = 0) const {
    return Run(args, ProcessOptions(), program);
  }
  // The same, started as options say.
  ProcessResult Run(const std::vector<std::string>& args, const ProcessOptions& options,
                    std::size_t program = 0) const;
  // The directory's path.
  const std::filesystem::path& Path() const { return dir_.path(); }
  // The path of name inside the directory.
  std::filesystem::path At(const std::string& name) const { return dir_ / name; }
  // The bytes of the file name in the directory, or "<missing>".
  std::string File(const std::string& name) const { return ReadFileBytes(At(name)); }
  // The bytes of "debug.log" in the directory, or "<missing>".
  std::string Log() const { return File("debug.log"); }
  // Replaces the content of the file name in the directory with bytes.
  void Put(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(At(name), bytes);
  }

 private:
  TempDir dir_;
};

// A test with a RunDir of its own.
class BlackBox : public ::testing::Test, public RunDir {
 protected:
  // The tests' Run is the directory's, not the one googletest runs the test with.
  using RunDir::Run;
};

}  // namespace testing_support
