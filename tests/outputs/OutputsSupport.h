#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

// The three programs on one file layer, run as a user runs them: the suite's command line names
// quorlex, quorlex-pack, quorlex-view and the sharing tests' file_holder, in that order.
namespace outputs {

enum class Program { kQuorlex = 0, kPack = 1, kView = 2, kHolder = 3 };

// The program's path, as the suite's command line gives it.
const std::string& PathOf(Program program);

// The name a program's messages start with.
const char* NameOf(Program program);

// Runs program with args in dir as options say, and waits for it.
testing_support::ProcessResult Run(Program program, const std::vector<std::string>& args,
                                   const std::filesystem::path& dir,
                                   const testing_support::ProcessOptions& options = {});

// The names in dir, so that a test sees every file a run left behind.
std::set<std::string> Names(const std::filesystem::path& dir);

// 4096 bytes of text, which pack into whole groups.
const std::string& Text();

// What the reference model decodes packed to, or "<not whole>" when its trace would not end
// cleanly after its last group.
std::string Decoded(const std::string& packed);

// Whether page is a report of the view.
bool IsReport(const std::string& page);

using testing_support::Console;

}  // namespace outputs
