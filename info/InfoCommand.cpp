#include "info/InfoCommand.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "command/IOptionLine.h"
#include "info/DiffTable.h"
#include "info/ITokenTableWriter.h"
#include "info/InfoFormat.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "tool/IStreamDiff.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace info {
namespace {

constexpr const char* kUsage = "usage: quorlex-info [-t | --tokens | --diff] [--json] FILE...\n";

constexpr const char* kHelp =
    "Lists, tests or tabulates files that quorlex decodes, decoding each in a bounded buffer;\n"
    "writes no \"debug.log\". A FILE of - is standard input, which may be a pipe.\n"
    "\n"
    "By default, a table with one row per file: compressed size, header (the declared size),\n"
    "decoded size, ratio (decoded over compressed), groups, literals, references, how the\n"
    "stream ends (clean, cut at the offset of the token cut short, or the tail bytes ignored)\n"
    "and a verdict: ok when the decoded length equals the header. Several files add a total.\n"
    "\n"
    "  -t, --test  print nothing but a line on standard error for each file that fails\n"
    "  --tokens    the token table of one FILE: a TSV row per line of \"debug.log\", with\n"
    "              line, in_offset, in_bytes, kind, out_offset, out_length, window_pos,\n"
    "              source, overlap and text; numbers decimal, text the line itself\n"
    "  --diff      the differences of two FILEs, aligned by output offset: a TSV row per\n"
    "              header, run of tokens, run of changed copies or end that differs\n"
    "  --json      JSON Lines instead: one object per file, or per row of a table\n"
    "  --help      print this help and exit\n"
    "  --version   print the name and version and exit\n"
    "\n"
    "Exit status: 0; 1 when -t finds a file that fails or --diff a difference; 2 for a\n"
    "usage error, a file that cannot be read or a standard output that cannot be\n"
    "written.\n";

// Bytes of output gathered before they are written.
constexpr std::size_t kOutputChunk = std::size_t{64} << 10;

constexpr const char* kProgram = "quorlex-info";

// A file of the file layer as the decoder's source. A read that fails throws the layer's
// IFileError, which names the file; the decode ends there and throws it again once it has
// stopped.
class FileSource final : public IChunkSource {
 public:
  explicit FileSource(IInputFile& file) : file_(file) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    return file_.Read(bytes, length);
  }

 private:
  IInputFile& file_;
};

std::unique_ptr<IInputFile> OpenInput(const std::string& path) {
  if (path == "-") return std::make_unique<IInputFile>(IInputFile::StandardInput{});
  return std::make_unique<IInputFile>(path);
}

// What the program prints on standard output, gathered into chunks. A write that fails throws
// the IFileError of standard output, so that the run ends there instead of decoding on for
// nothing.
class Output final {
 public:
  explicit Output(std::ostream& out) : out_(out), buffer_(kOutputChunk + kTokenRowMax) {}

  // Where up to kTokenRowMax bytes may be stored; Commit says where they end.
  char* Room() { return buffer_.data() + used_; }

  // Takes the bytes stored from Room() to end, writing a chunk once there is one.
  void Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= kOutputChunk) Flush();
  }

  // Gathers text.
  void Append(const std::string& text) {
    if (used_ + text.size() > buffer_.size()) Flush();
    if (text.size() > buffer_.size()) {
      Write(text.data(), text.size());
      return;
    }
    text.copy(buffer_.data() + used_, text.size());
    used_ += text.size();
  }

  // Writes all gathered text.
  void Flush() {
    Write(buffer_.data(), used_);
    used_ = 0;
    out_.flush();
    if (!out_) Fail();
  }

 private:
  void Write(const char* bytes, std::size_t size) {
    if (size == 0) return;
    out_.write(bytes, static_cast<std::streamsize>(size));
    if (!out_) Fail();
  }

  // Called at once after the write that failed, while the system's code still says why.
  [[noreturn]] static void Fail() { throw IFileError::LastSystemError().OfOutput("-"); }

  std::ostream& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The line on err that says what is wrong with the file path.
void Say(std::ostream& err, const std::string& path, const std::string& what) {
  err << kProgram << ": " << MessageName(path, false) << ": " << what << '\n';
}

// Reports trouble, a file that could not be read, after the rows listed so far, as a terminal
// would show them; when those cannot be written, the run ends with that once the report is made.
void Trouble(Output& output, std::ostream& err, const IFileError& trouble) {
  std::optional<IFileError> failed;
  try {
    output.Flush();
  } catch (const IFileError& failure) {
    failed = failure;
  }
  err << FileMessage(kProgram, trouble) << '\n';
  if (failed) throw *failed;
}

// The listing, or with test the test: returns the exit status.
int ListOrTest(const std::vector<std::string>& paths, bool test, bool json, Output& output,
               std::ostream& err) {
  bool trouble = false;
  bool failed = false;
  ListingTotals totals;
  for (const std::string& path : paths) {
    StreamSummary summary;
    try {
      const std::unique_ptr<IInputFile> file = OpenInput(path);
      FileSource source(*file);
      summary = SummarizeStream(source);
    } catch (const IFileError& failure) {
      Trouble(output, err, failure);
      trouble = true;
      continue;
    }
    if (!summary.Passes()) failed = true;
    if (test) {
      if (!summary.Passes()) Say(err, path, StreamProblem(summary));
      continue;
    }
    std::string text;
    if (json) {
      AppendListingJson(&path, summary, text);
    } else {
      if (totals.files == 0) AppendListingHeader(text);
      AppendListingRow(path, summary, text);
    }
    AddToTotals(summary, totals);
    output.Append(text);
  }
  if (!json && totals.files > 1) {
    std::string total;
    AppendListingTotal(totals, total);
    output.Append(total);
  }
  output.Flush();
  if (trouble) return kExitTrouble;
  return test && failed ? kExitTestFailed : 0;
}

// The token table of path.
int Tokens(const std::string& path, bool json, Output& output, std::ostream& err) {
  int status = 0;
  try {
    const std::unique_ptr<IInputFile> file = OpenInput(path);
    FileSource source(*file);
    ITokenCursor cursor(source);
    if (!json) output.Append(kTokenHeader);
    ITokenTableWriter writer;
    while (const TokenRow* row = cursor.Next()) {
      output.Commit(json ? writer.Json(*row, output.Room()) : writer.Tsv(*row, output.Room()));
    }
  } catch (const IFileError& failure) {
    // Standard output's own failure ends the run; an input's is this file's trouble.
    if (failure.IsOutput()) throw;
    Trouble(output, err, failure);
    status = kExitTrouble;
  }
  output.Flush();
  return status;
}

// The table of the differences of the files at paths[0] and paths[1]: exit status 0 when there
// are none, kExitTestFailed when there are.
int Diff(const std::vector<std::string>& paths, bool json, Output& output, std::ostream& err) {
  std::int64_t differences = 0;
  try {
    const std::unique_ptr<IInputFile> first = OpenInput(paths[0]);
    const std::unique_ptr<IInputFile> second = OpenInput(paths[1]);
    FileSource firstSource(*first);
    FileSource secondSource(*second);
    IStreamDiff diff(firstSource, secondSource);
    if (!json) output.Append(kDiffHeader);
    std::string row;
    while (const StreamDifference* difference = diff.Next()) {
      ++differences;
      row.clear();
      if (json) {
        AppendDiffJson(*difference, row);
      } else {
        AppendDiffTsv(*difference, row);
      }
      output.Append(row);
    }
  } catch (const IFileError& failure) {
    // Standard output's own failure ends the run; an input's, named by the error, is trouble.
    if (failure.IsOutput()) throw;
    Trouble(output, err, failure);
    output.Flush();
    return kExitTrouble;
  }
  output.Flush();
  return differences == 0 ? 0 : kExitTestFailed;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const IOptionLine line =
      IOptionLine::Parse(args, {"-t", "--test", "--tokens", "--diff", "--json"});
  const bool test = line.Has("-t") || line.Has("--test");
  const bool tokens = line.Has("--tokens");
  const bool diff = line.Has("--diff");
  const bool json = line.Has("--json");
  // A test prints nothing to format, the token table is of one file and a diff of two.
  const bool runnable = !line.paths.empty() && !(test && (tokens || diff || json)) &&
                        !(tokens && diff) && !(tokens && line.paths.size() != 1) &&
                        !(diff && line.paths.size() != 2);
  if (line.request == ICommandLine::Request::kUsageError ||
      (line.request == ICommandLine::Request::kRun && !runnable)) {
    err << kUsage;
    return kExitTrouble;
  }
  Output output(out);
  switch (line.request) {
    case ICommandLine::Request::kHelp:
      output.Append(std::string(kUsage) + '\n' + kHelp);
      output.Flush();
      return 0;
    case ICommandLine::Request::kVersion:
      output.Append(std::string(kProgram) + ' ' + QUORLEX_VERSION + '\n');
      output.Flush();
      return 0;
    case ICommandLine::Request::kUsageError:
    case ICommandLine::Request::kRun:
      break;
  }
  if (tokens) return Tokens(line.paths[0], json, output, err);
  if (diff) return Diff(line.paths, json, output, err);
  return ListOrTest(line.paths, test, json, output, err);
}

}  // namespace info
