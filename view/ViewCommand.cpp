#include "view/ViewCommand.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "view/IReportSink.h"
#include "view/Report.h"
#include "view/ReportData.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace view {
namespace {

constexpr const char* kProgram = "quorlex-view";

constexpr const char* kUsage = "usage: quorlex-view [-f] [in] [out.html]";

constexpr const char* kHelp =
    "Writes out.html, a self-contained HTML report of the compressed file in, for a browser\n"
    "that works offline: a summary of the stream and its warnings, charts of its references,\n"
    "every token with its input and output offsets, its line exactly as quorlex writes it to\n"
    "\"debug.log\" and the output bytes a reference copies, hex views of the input and of the\n"
    "output with the bits each output byte cost, and a search of the whole file.\n"
    "The report goes to a temporary file beside out.html, which then replaces out.html;\n"
    "\"-\" is standard input or standard output. -f (--force) replaces a write-protected\n"
    "out.html too. No \"debug.log\" is written. Messages go to standard error.\n"
    "Exit status: 0 when the report is written, 1 when it is not, 2 for a usage error.\n";

// The whole input in memory, read to its end: a regular file in one piece of the size it had
// when opened, where the file layer finds it ended, as it was (else it throws), anything else in
// growing pieces.
std::vector<std::uint8_t> ReadWhole(IInputFile& input) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  bool sized = input.Size() != IInputFile::kStreamSize;
  if (sized) {
    if (input.Size() > bytes.max_size()) throw std::bad_alloc();
    bytes.resize(static_cast<std::size_t>(input.Size()));
  }
  std::size_t filled = 0;
  for (;;) {
    // A file that says it is empty, as the kernel's own under /proc do, may hold bytes still.
    if (sized && filled == bytes.size() && filled == 0) sized = false;
    if (!sized && bytes.size() - filled < kChunk) bytes.resize(filled + kChunk);
    const std::size_t room = std::min(bytes.size() - filled, kChunk);
    if (room == 0) {
      // The read past the size finds the end, where the file layer checks the file.
      std::uint8_t past = 0;
      if (input.Read(&past, 1) != 0) throw IFileError(IFileError::Kind::kChanged);
      break;
    }
    const std::size_t got = input.Read(bytes.data() + filled, room);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// The report's chunks as they come, into the new content of the output; a failure to write one
// throws, and ends the report there.
class FileSink : public IReportSink {
 public:
  explicit FileSink(IReplacementFile& file) : file_(file) {}
  void Write(const char* data, std::size_t size) override {
    file_.Append(reinterpret_cast<const std::uint8_t*>(data), size);
  }

 private:
  IReplacementFile& file_;
};

int Usage(std::ostream& err) {
  err << kUsage << '\n';
  return kExitUsage;
}

// Writes the report of line.in to line.out; every message goes to err.
int View(const ICommandLine& line, std::ostream& err) {
  const std::string inName = MessageName(line.in, false);
  const std::string outName = MessageName(line.out, true);
  const auto fail = [&](const std::string& name, const IFileError& error) {
    err << FileMessage(kProgram, name, error) << '\n';
    return kExitFailed;
  };
  // Held until the report is in place, so no writer changes it meanwhile.
  std::unique_ptr<IInputFile> input;
  std::vector<std::uint8_t> bytes;
  try {
    input = std::make_unique<IInputFile>(line.in);
    bytes = ReadWhole(*input);
  } catch (const IFileError& error) {
    return fail(inName, error);
  }
  // A report replaces the one before it, as a compiler's output does; only a write-protected one
  // needs force.
  IOutputFile::Rules rules;
  rules.force = line.force;
  try {
    IOutputFile output(line.out, rules);
    // Moving the report over the input would lose it.
    if (output.IsFileOf(*input)) throw IFileError(IFileError::Kind::kSameAsInput);
    const report_data::Digest digest = report_data::DigestOf(bytes);
    IReplacementFile report(output, false);
    FileSink sink(report);
    RenderReport(digest, bytes, line.in, sink);
    report.Commit();
  } catch (const IFileError& error) {
    return fail(outName, error);
  }
  return kExitOk;
}

}  // namespace

int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const ICommandLine line = ICommandLine::Parse(args);
    switch (line.request) {
      case ICommandLine::Request::kHelp:
        out << kUsage << "\n\n" << kHelp;
        return kExitOk;
      case ICommandLine::Request::kVersion:
        out << kProgram << ' ' << QUORLEX_VERSION << '\n';
        return kExitOk;
      case ICommandLine::Request::kUsageError:
        return Usage(err);
      case ICommandLine::Request::kRun:
        break;
    }
    return View(line, err);
  } catch (const std::bad_alloc&) {
    // Every file has closed on the way here, and the temporary file is gone.
    err << kProgram << ": out of memory\n";
  } catch (const std::logic_error& error) {
    err << kProgram << ": internal error: " << error.what() << '\n';
  }
  return kExitFailed;
}

}  // namespace view
