/*
 * Turns a Program into a path and runs it in a test's directory, and supplies what the tests
 * compare afterwards: the names left there, a sample text, and checks on packed data and report
 * pages.
 */
#include "tests/outputs/OutputsSupport.h"

#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/ProgramPaths.h"

namespace outputs {

const std::string& PathOf(Program program) {
  // The enumerator's value is the index of the path, so the enum must keep the command line's
  // order.
  return testing_support::ProgramPath(static_cast<std::size_t>(program));
}

const char* NameOf(Program program) {
  switch (program) {
    case Program::kQuorlex:
      return "quorlex";
    case Program::kPack:
      return "quorlex-pack";
    case Program::kView:
      return "quorlex-view";
    case Program::kHolder:
      // Leaves the switch for the return below it, which gives the function a result on every
      // path.
      break;
  }
  return "file_holder";
}

testing_support::ProcessResult Run(Program program, const std::vector<std::string>& args,
                                   const std::filesystem::path& dir,
                                   const testing_support::ProcessOptions& options) {
  return testing_support::RunProcess(PathOf(program), args, dir.string(), options);
}

std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::string& Text() {
  // Built on the first call and kept, so every caller gets a reference to the same bytes.
  static const std::string text = testing_support::SeededWords(4096, 18);
  return text;
}

std::string Decoded(const std::string& packed) {
  const testing_support::Decoded decoded = testing_support::DecodeModel(packed);
  if (decoded.shortHeader || decoded.cut) return "<not whole>";
  return decoded.output;
}

bool IsReport(const std::string& page) {
  // Searching backwards from position 0 can match only at the very start of the page.
  return page.rfind("<!DOCTYPE html>", 0) == 0 && page.find("</html>") != std::string::npos;
}

}  // namespace outputs
