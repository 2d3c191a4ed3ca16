#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/pack/PackTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

// Runs of the built packer and decoder for the packer's black-box suites.
namespace packtest {

// The built quorlex-pack and quorlex, as the suite's command line names them.
const std::string& PackerPath();
const std::string& DecoderPath();

using testing_support::AsString;

// Runs quorlex-pack with args in dir.
testing_support::ProcessResult RunPacker(const std::vector<std::string>& args,
                                         const std::filesystem::path& dir,
                                         const testing_support::ProcessOptions& options = {});

// The names in dir, so that a test sees every file a run left behind.
std::set<std::string> Listing(const std::filesystem::path& dir);

// Decodes packed with the built quorlex in a fresh directory and checks that it writes exactly
// original, prints nothing, exits 0 and ends its trace in "### EOF" exactly when cut says so.
void ExpectDecodesTo(const std::string& packed, const std::string& original, bool cut);

// Checks a packer run that read input from a pipe into dir/out: it exits 0, says only whether the
// file is cut, and the file decodes to exactly input.
void ExpectPackedFromAPipe(const testing_support::ProcessResult& run,
                           const std::filesystem::path& dir, const std::string& input, bool cut);

using testing_support::Console;

// Runs what it is given and says whether the packer began on its input meanwhile, by what the host
// records, waiting for that record to come: a read of it, or a file of its passes.
using InputWatch = std::function<bool(const std::function<void()>& run)>;

// Runs the packer on dir/big, a sparse file of 4 GiB, under began, and checks that it is refused
// with its length named before it began on the input, leaving nothing behind.
void ExpectRefusedBeforeReading(const std::filesystem::path& dir, const InputWatch& began);

// The packer's messages about an input named name, as it prints them on standard error (before
// Console).
std::string CutNote(const std::string& name = "in");
std::string Refusal(std::size_t length, const std::string& name = "in");

}  // namespace packtest
