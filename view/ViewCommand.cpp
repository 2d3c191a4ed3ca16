#include "view/ViewCommand.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "command/IOptionLine.h"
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

constexpr const char* kUsage =
    "usage: quorlex-view [-f] [--at OFFSET] [in] [out.html]\n"
    "       quorlex-view [-f] [in] [other-in] [out.html]";

constexpr const char* kHelp =
    "Writes out.html, a self-contained HTML report of the compressed file in, for a browser\n"
    "that works offline: a summary of the stream and its warnings, charts of its references,\n"
    "every token with its input and output offsets, its line exactly as quorlex writes it to\n"
    "\"debug.log\" and the output bytes a reference copies, hex views of the input and of the\n"
    "output with the bits each output byte cost, and a search of the whole file.\n"
    "The report goes to a temporary file beside out.html, which then replaces out.html;\n"
    "\"-\" is standard input or standard output. -f (--force) replaces a write-protected\n"
    "out.html too. With two inputs, the report is of both, aligned by output offset: the\n"
    "first differing output byte, the tokens that differ, both traces side by side around\n"
    "each difference. With --at OFFSET (decimal, or hexadecimal after 0x), the report is of\n"
    "the stream whose 4-byte header starts at OFFSET of in, which ends at the token that\n"
    "completes its header's length; the input pane gives the offsets of in.\n"
    "No \"debug.log\" is written. Messages go to standard error.\n"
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
      if (input.Read(&past, 1) != 0) {
        throw IFileError(IFileError::Kind::kChanged).OfInput(input.Path());
      }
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
class FileSink final : public IReportSink {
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

// An input read whole, held until the report is in place, so that no writer changes it meanwhile.
struct Input {
  std::string path;
  std::unique_ptr<IInputFile> file;
  std::vector<std::uint8_t> bytes;
};

// Writes the report of the inputs (one, or two for a diff) to out; a file that fails throws its
// IFileError, which names it.
int View(const std::vector<std::string>& ins, const std::string& out, bool force,
         const std::optional<std::uint64_t>& at) {
  std::vector<Input> inputs(ins.size());
  for (std::size_t k = 0; k < ins.size(); ++k) {
    inputs[k].path = ins[k];
    inputs[k].file = std::make_unique<IInputFile>(ins[k]);
    inputs[k].bytes = ReadWhole(*inputs[k].file);
  }
  // A stream at an offset: the digest is of the rest of the file from its header on, where its
  // groups may count the bytes after it, and the report embeds the stream's own bytes.
  std::int64_t beyond = 0;
  if (at) {
    std::vector<std::uint8_t>& bytes = inputs[0].bytes;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::uint64_t>(*at, bytes.size())));
  }
  // A report replaces the one before it, as a compiler's output does; only a write-protected one
  // needs force.
  IOutputFile output(out, force ? OutputRule::kReplaceAny : OutputRule::kReplaceWritable);
  // Moving the report over an input would lose it.
  for (const Input& input : inputs) {
    if (output.IsFileOf(*input.file)) {
      throw IFileError(IFileError::Kind::kSameAsInput).OfOutput(out);
    }
  }
  std::vector<report_data::Digest> digests;
  digests.reserve(inputs.size());
  for (const Input& input : inputs) {
    digests.push_back(report_data::DigestOf(input.bytes, at.has_value()));
  }
  if (at) {
    std::vector<std::uint8_t>& bytes = inputs[0].bytes;
    const auto extent = static_cast<std::size_t>(digests[0].summary.compressedSize);
    beyond = static_cast<std::int64_t>(std::min<std::size_t>(bytes.size() - extent, 8));
    bytes.resize(extent);
  }
  const auto stream = [&](std::size_t k) {
    ReportStream report{digests[k], inputs[k].bytes, MessageName(inputs[k].path, false),
                        inputs[k].path == "-"};
    if (at) {
      report.base = *at;
      report.endsAtHeader = true;
      report.beyond = beyond;
    }
    return report;
  };
  IReplacementFile report(output, false);
  FileSink sink(report);
  if (inputs.size() == 1) {
    RenderReport(stream(0), sink);
  } else {
    RenderDiffReport(stream(0), stream(1), sink);
  }
  report.Commit();
  return kExitOk;
}

}  // namespace

int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // One input, or two for a diff, then the report.
  const IOptionLine line = IOptionLine::Parse(args, {"-f", "--force"}, {"--at"});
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
  if (line.paths.size() != 2 && line.paths.size() != 3) return Usage(err);
  // A stream at an offset is of one input.
  const std::optional<std::string> atText = line.Value("--at");
  std::optional<std::uint64_t> at;
  if (atText) {
    at = IOptionLine::NumberOf(*atText, ~std::uint64_t{0});
    if (!at || line.paths.size() != 2) return Usage(err);
  }
  const std::vector<std::string> ins(line.paths.begin(), line.paths.end() - 1);
  return View(ins, line.paths.back(), line.Has("-f") || line.Has("--force"), at);
}

}  // namespace view
