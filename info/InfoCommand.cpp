#include "info/InfoCommand.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "command/IOptionLine.h"
#include "info/ITokenTableWriter.h"
#include "info/InfoFormat.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "stream/IException.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace info {
namespace {

constexpr const char* kUsage = "usage: quorlex-info [-t | --tokens] [--json] FILE...\n";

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
    "  --json      JSON Lines instead: one object per file, or per row of the token table\n"
    "  --help      print this help and exit\n"
    "  --version   print the name and version and exit\n"
    "\n"
    "Exit status: 0; 1 when -t finds a file that fails; 2 for a usage error, a file that\n"
    "cannot be read or a standard output that cannot be written.\n";

// Bytes of output gathered before they are written.
constexpr std::size_t kOutputChunk = std::size_t{64} << 10;

// A file of the file layer as the decoder's source. A failed read goes on as the IException that
// the decoder's reader records, as its sources' failures do; the file layer's error, with the
// system's reason, stays here for the message.
class FileSource : public IChunkSource {
 public:
  explicit FileSource(IInputFile& file) : file_(file) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    try {
      return file_.Read(bytes, length);
    } catch (const IFileError& error) {
      error_ = std::make_unique<IFileError>(error);
      throw IException(__FILE__, __LINE__, "FileSource::Read: read error");
    }
  }

  // The reason of the failed read, or description when no read failed.
  std::string Reason(const char* description) const {
    return error_ ? error_->Reason() : std::string(description);
  }

 private:
  IInputFile& file_;
  std::unique_ptr<IFileError> error_;
};

std::unique_ptr<IInputFile> OpenInput(const std::string& path) {
  if (path == "-") return std::make_unique<IInputFile>(IInputFile::StandardInput{});
  return std::make_unique<IInputFile>(path);
}

// A write of standard output that failed, which ends the run, and why.
struct OutputFailed {
  IFileError error;
};

// What the program prints on standard output, gathered into chunks. A write that fails throws
// OutputFailed, so that the run ends there instead of decoding on for nothing.
class Output {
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
  [[noreturn]] static void Fail() { throw OutputFailed{IFileError::LastSystemError()}; }

  std::ostream& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The line on err that says what is wrong with the file path.
void Say(std::ostream& err, const std::string& path, const std::string& what) {
  err << "quorlex-info: " << MessageName(path, false) << ": " << what << '\n';
}

// Reports a file that could not be read, and why, after the rows listed so far, as a terminal
// would show them; when those cannot be written, the run ends with that once the report is made.
void Trouble(Output& output, std::ostream& err, const std::string& path,
             const std::string& reason) {
  std::optional<OutputFailed> failed;
  try {
    output.Flush();
  } catch (const OutputFailed& failure) {
    failed = failure;
  }
  Say(err, path, reason);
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
    std::unique_ptr<IInputFile> file;
    std::unique_ptr<FileSource> source;
    std::string reason;
    try {
      file = OpenInput(path);
      source = std::make_unique<FileSource>(*file);
      summary = SummarizeStream(*source);
    } catch (const IFileError& failure) {
      reason = failure.Reason();
    } catch (const IException& failure) {
      reason = source ? source->Reason(failure.description) : failure.description;
    }
    if (!reason.empty()) {
      Trouble(output, err, path, reason);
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
  std::unique_ptr<IInputFile> file;
  std::unique_ptr<FileSource> source;
  std::string reason;
  try {
    file = OpenInput(path);
    source = std::make_unique<FileSource>(*file);
    ITokenCursor cursor(*source);
    if (!json) output.Append(kTokenHeader);
    ITokenTableWriter writer;
    while (const TokenRow* row = cursor.Next()) {
      output.Commit(json ? writer.Json(*row, output.Room()) : writer.Tsv(*row, output.Room()));
    }
  } catch (const IFileError& failure) {
    reason = failure.Reason();
  } catch (const IException& failure) {
    reason = source ? source->Reason(failure.description) : failure.description;
  }
  if (!reason.empty()) {
    Trouble(output, err, path, reason);
    status = kExitTrouble;
  }
  output.Flush();
  return status;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const IOptionLine line = IOptionLine::Parse(args, {"-t", "--test", "--tokens", "--json"});
  const bool test = line.Has("-t") || line.Has("--test");
  const bool tokens = line.Has("--tokens");
  const bool json = line.Has("--json");
  // A test prints nothing to format, and the token table is of one file.
  const bool runnable =
      !line.paths.empty() && !(test && (tokens || json)) && !(tokens && line.paths.size() != 1);
  if (line.request == ICommandLine::Request::kUsageError ||
      (line.request == ICommandLine::Request::kRun && !runnable)) {
    err << kUsage;
    return kExitTrouble;
  }
  try {
    Output output(out);
    switch (line.request) {
      case ICommandLine::Request::kHelp:
        output.Append(std::string(kUsage) + '\n' + kHelp);
        output.Flush();
        return 0;
      case ICommandLine::Request::kVersion:
        output.Append(std::string("quorlex-info ") + QUORLEX_VERSION + '\n');
        output.Flush();
        return 0;
      case ICommandLine::Request::kUsageError:
      case ICommandLine::Request::kRun:
        break;
    }
    if (tokens) return Tokens(line.paths[0], json, output, err);
    return ListOrTest(line.paths, test, json, output, err);
  } catch (const OutputFailed& failure) {
    err << FileMessage("quorlex-info", "standard output", failure.error) << '\n';
  } catch (const std::bad_alloc&) {
    err << "quorlex-info: out of memory\n";
  }
  return kExitTrouble;
}

}  // namespace info
