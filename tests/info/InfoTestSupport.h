#pragma once

#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Model.h"

// What the tests of quorlex-info share: the inputs of every kind the sweeps make, packed, and the
// rows, listing lines and messages the program must print for an input, built from the
// reference model and the input's bytes alone.
namespace info_test {

// A compressed input and what it is.
struct NamedFile {
  std::string name;
  std::string bytes;
};

// Packed inputs of each kind the sweeps make (text, binary, runs, random) at a few sizes, each
// also cut inside a group and with a tail of 5 bytes.
std::vector<NamedFile> SweepFiles();

// The TSV token table the model gives for input, header row included, with LF line ends.
std::string ExpectedTokenTable(const std::string& input);

// The -t message for input after "quorlex-info: NAME: ", from the model; empty when it passes.
std::string ExpectedProblem(const std::string& input);

// The JSON listing line of input named file, from the model.
std::string ExpectedListingJson(const std::string& file, const std::string& input);

using testing_support::Console;

}  // namespace info_test
