#include "info/InfoCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command/ICommandLine.h"
#include "command/IOptionLine.h"
#include "info/DiffTable.h"
#include "info/ITokenTableWriter.h"
#include "info/InfoFormat.h"
#include "info/ScanTable.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "progress/IProgress.h"
#include "scan/IMemoryRange.h"
#include "scan/Scan.h"
#include "tool/IStreamDiff.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace info {
namespace {

constexpr const char* kUsage =
    "usage: quorlex-info [-t | --tokens | --diff] [--json] [--at OFFSET] FILE...\n"
    "       quorlex-info --scan [--json] [--min-size N] [-j N] FILE...\n";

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
    "  --at OFFSET the stream whose 4-byte header starts at OFFSET of each FILE (decimal,\n"
    "              or hexadecimal after 0x), which ends at the token that completes its\n"
    "              header's length; the listing adds its offset, and its in_length\n"
    "  --scan      every stream found inside each FILE: a TSV row each with file, offset,\n"
    "              header, in_length, evidence_bits and a preview of the decoded bytes\n"
    "  --min-size N  with --scan, leave out streams of fewer than N decoded bytes (256)\n"
    "  -j N        with --scan, weigh on N threads (0, the default: one per core)\n"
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

// A source that starts offset bytes into another, as a stream inside a larger file does: the bytes
// before it are read and dropped, so that a pipe has its stream at an offset too.
class SkippingSource final : public IChunkSource {
 public:
  SkippingSource(IChunkSource& source, std::uint64_t offset) : source_(source), skip_(offset) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    while (skip_ != 0) {
      const std::size_t got =
          source_.Read(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(skip_, length)));
      if (got == 0) return 0;
      skip_ -= got;
    }
    return source_.Read(bytes, length);
  }

 private:
  IChunkSource& source_;
  std::uint64_t skip_;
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
int ListOrTest(const std::vector<std::string>& paths, bool test, bool json,
               const std::optional<std::uint64_t>& at, Output& output, std::ostream& err) {
  bool trouble = false;
  bool failed = false;
  ListingTotals totals;
  for (const std::string& path : paths) {
    StreamSummary summary;
    try {
      const std::unique_ptr<IInputFile> file = OpenInput(path);
      FileSource source(*file);
      if (at) {
        SkippingSource skipping(source, *at);
        summary = SummarizeStreamAt(skipping);
        // The listing gives the file's offsets.
        summary.cutOffset += static_cast<std::int64_t>(*at);
      } else {
        summary = SummarizeStream(source);
      }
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
    const std::uint64_t* offset = at ? &*at : nullptr;
    if (json) {
      AppendListingJson(&path, summary, text, offset);
    } else {
      if (totals.files == 0) AppendListingHeader(text, at.has_value());
      AppendListingRow(path, summary, text, offset);
    }
    AddToTotals(summary, totals);
    output.Append(text);
  }
  if (!json && totals.files > 1) {
    std::string total;
    AppendListingTotal(totals, total, at.has_value());
    output.Append(total);
  }
  output.Flush();
  if (trouble) return kExitTrouble;
  return test && failed ? kExitTestFailed : 0;
}

// The token table of path.
int Tokens(const std::string& path, bool json, const std::optional<std::uint64_t>& at,
           Output& output, std::ostream& err) {
  int status = 0;
  try {
    const std::unique_ptr<IInputFile> file = OpenInput(path);
    FileSource fileSource(*file);
    SkippingSource source(fileSource, at.value_or(0));
    ITokenCursor cursor(source, at ? ITokenCursor::End::kHeaderLength : ITokenCursor::End::kInput);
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

// The whole of input, read to its end, for the scan's threads to read at any offset: a regular
// file into a buffer of its size, the read past it into one of its own (where the file layer
// checks that the file ended there), anything else in growing pieces.
std::vector<std::uint8_t> ReadWhole(IInputFile& input) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  std::size_t expected = ~std::size_t{0};
  if (input.Size() != IInputFile::kStreamSize) {
    if (input.Size() > bytes.max_size()) throw std::bad_alloc();
    expected = static_cast<std::size_t>(input.Size());
    bytes.resize(expected);
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == expected) {
      std::uint8_t past = 0;
      if (input.Read(&past, 1) == 0) break;
      bytes.push_back(past);
      ++filled;
      continue;
    }
    if (filled == bytes.size()) bytes.resize(filled + kPiece);
    const std::size_t got = input.Read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// What the scan of one file gave: its rows as text, or why it could not be read, once done.
struct ScanResult {
  bool done = false;
  std::string rows;
  std::optional<IFileError> failure;
  std::exception_ptr error;
};

// Threads that are told to stop, after the file each is on, and joined, whatever ends the run.
class Workers final {
 public:
  explicit Workers(std::atomic<bool>& stop) : stop_(stop) {}
  ~Workers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  Workers(Workers&&) = delete;
  Workers& operator=(Workers&&) = delete;

  // Runs work on a thread of its own.
  template <typename Work>
  void Start(const Work& work) {
    threads_.emplace_back(work);
  }

 private:
  std::atomic<bool>& stop_;
  std::vector<std::thread> threads_;
};

// The rows of the streams found inside the file at path, weighed on threads threads; the bytes
// scanned are added to scanned as the scan goes. The file layer's handles may be used from any
// thread, so the files of the other workers are read meanwhile.
std::string ScanFile(const std::string& path, bool json, scan::ScanOptions options,
                     unsigned threads, std::atomic<std::uint64_t>& scanned) {
  std::vector<std::uint8_t> bytes;
  {
    const std::unique_ptr<IInputFile> file = OpenInput(path);
    bytes = ReadWhole(*file);
  }
  options.threads = threads;
  // Chunks small enough that every thread has some of a small file, and large enough that a
  // chunk's lookahead costs little: the rows are the same whatever the chunks.
  options.chunkSize = std::clamp<std::size_t>(bytes.size() / (std::size_t{4} * threads),
                                              std::size_t{64} << 10, options.chunkSize);
  IMemoryRange range(bytes.data(), bytes.size());
  std::string rows;
  std::uint64_t counted = 0;
  scan::ScanRange(
      range, 0, bytes.size(), options,
      [&](const scan::StreamRow& found) {
        if (json) {
          AppendScanJson(path, found, rows);
        } else {
          AppendScanTsv(path, found, rows);
        }
      },
      [&](std::uint64_t done, std::uint64_t /*total*/) {
        scanned += done - counted;
        counted = done;
      });
  return rows;
}

// Every stream found inside the files at paths, a row each, in the order of the files: as many
// files at once as there are threads, each weighed on its share of them, so that one large file
// and many small ones alike keep every thread busy. Exit status 0, or kExitTrouble when a file
// could not be read.
int Scan(const std::vector<std::string>& paths, bool json, const scan::ScanOptions& options,
         Output& output, std::ostream& err) {
  const unsigned threads =
      std::max(1U, options.threads != 0 ? options.threads : std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(threads, paths.size());
  const auto threadsPerFile = static_cast<unsigned>(std::max<std::size_t>(1, threads / workers));
  std::vector<ScanResult> results(paths.size());
  std::mutex lock;
  std::condition_variable ready;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> scanned{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < paths.size() && !stop; k = next++) {
      ScanResult result;
      try {
        result.rows = ScanFile(paths[k], json, options, threadsPerFile, scanned);
      } catch (const IFileError& failure) {
        result.failure = failure;
      } catch (...) {
        result.error = std::current_exception();
      }
      result.done = true;
      const std::lock_guard<std::mutex> guard(lock);
      results[k] = std::move(result);
      ready.notify_all();
    }
  };
  Workers pool(stop);
  for (std::size_t k = 0; k < workers; ++k) pool.Start(work);

  bool trouble = false;
  IProgress progress(kProgram, -1, 1);
  if (!json) output.Append(kScanHeader);
  for (ScanResult& slot : results) {
    ScanResult result;
    {
      std::unique_lock<std::mutex> guard(lock);
      while (!slot.done) {
        // The progress line is drawn from this thread alone, as the work goes on.
        ready.wait_for(guard, std::chrono::milliseconds(100));
        progress.Update(static_cast<std::int64_t>(scanned.load()));
      }
      result = std::move(slot);
    }
    if (result.error) std::rethrow_exception(result.error);
    if (result.failure) {
      Trouble(output, err, *result.failure);
      trouble = true;
      continue;
    }
    output.Append(result.rows);
  }
  progress.Finish();
  output.Flush();
  return trouble ? kExitTrouble : 0;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const IOptionLine line =
      IOptionLine::Parse(args, {"-t", "--test", "--tokens", "--diff", "--json", "--scan"},
                         {"--at", "--min-size", "-j"});
  const bool test = line.Has("-t") || line.Has("--test");
  const bool tokens = line.Has("--tokens");
  const bool diff = line.Has("--diff");
  const bool json = line.Has("--json");
  const bool scanning = line.Has("--scan");
  const std::optional<std::string> atText = line.Value("--at");
  const std::optional<std::string> minSizeText = line.Value("--min-size");
  const std::optional<std::string> threadsText = line.Value("-j");
  std::optional<std::uint64_t> at;
  if (atText) at = IOptionLine::NumberOf(*atText, ~std::uint64_t{0});
  scan::ScanOptions options;
  options.threads = 0;
  std::optional<std::uint64_t> minSize;
  if (minSizeText) minSize = IOptionLine::NumberOf(*minSizeText, 0xFFFFFFFFu);
  if (minSize) options.minSize = static_cast<std::uint32_t>(*minSize);
  std::optional<std::uint64_t> threads;
  if (threadsText) threads = IOptionLine::NumberOf(*threadsText, 1024);
  if (threads) options.threads = static_cast<unsigned>(*threads);
  // A test prints nothing to format, the token table is of one file and a diff of two; a diff
  // and a scan take no offset, and only a scan a minimum size and threads.
  const bool badValue = (atText && !at) || (minSizeText && !minSize) || (threadsText && !threads);
  const bool runnable = !line.paths.empty() && !badValue && !(test && (tokens || diff || json)) &&
                        !(tokens && diff) && !(tokens && line.paths.size() != 1) &&
                        !(diff && line.paths.size() != 2) && !(diff && atText) &&
                        !(scanning && (test || tokens || diff || atText)) &&
                        !(!scanning && (minSizeText || threadsText));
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
  if (scanning) return Scan(line.paths, json, options, output, err);
  if (tokens) return Tokens(line.paths[0], json, at, output, err);
  if (diff) return Diff(line.paths, json, output, err);
  return ListOrTest(line.paths, test, json, at, output, err);
}

}  // namespace info
