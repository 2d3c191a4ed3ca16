#include "view/ViewCommand.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>

#include "command/ICommandLine.h"
#include "stream/IFileStream.h"
#include "view/IReportSink.h"
#include "view/Report.h"
#include "view/ReportData.h"
#include "view/ReportFiles.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace view {
namespace {

constexpr const char* kUsage = "usage: quorlex-view [in] [out.html]";

constexpr const char* kHelp =
    "Writes out.html, a self-contained HTML report of the compressed file in, for a browser\n"
    "that works offline: a summary of the stream and its warnings, charts of its references,\n"
    "every token with its input and output offsets, its line exactly as quorlex writes it to\n"
    "\"debug.log\" and the output bytes a reference copies, hex views of the input and of the\n"
    "output with the bits each output byte cost, and a search of the whole file.\n"
    "The report goes to a temporary file beside out.html, which then replaces out.html.\n"
    "No \"debug.log\" is written. Messages go to standard error.\n"
    "Exit status: 0 when the report is written, 1 when it is not, 2 for a usage error.\n";

// Tries of a temporary name before giving up: only names left by earlier runs collide.
constexpr int kTemporaryNames = 100;

// The input read into memory in chunks, bounded by the size the stream reported when it opened.
bool ReadWhole(IFileStream& input, std::vector<std::uint8_t>& bytes) {
  constexpr std::int64_t kChunk = 1 << 20;
  const std::int64_t size = input.GetRemain();
  if (size < 0 || static_cast<std::uint64_t>(size) > bytes.max_size()) return false;
  bytes.resize(static_cast<std::size_t>(size));
  try {
    for (std::int64_t at = 0; at < size; at += kChunk) {
      const auto length = static_cast<std::uint32_t>(std::min(kChunk, size - at));
      input.ReadBuf(bytes.data() + at, length);
    }
  } catch (const IDataStream::EOFException&) {
    // The file shrank while it was read, or the device failed.
    return false;
  }
  return true;
}

// The report's chunks as they come, into the new file; the first failure is kept, and the
// chunks after it are dropped.
class FileSink : public IReportSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void Write(const char* data, std::size_t size) override {
    if (ok_) ok_ = std::fwrite(data, 1, size, file_) == size;
  }
  bool Ok() const { return ok_; }

 private:
  std::FILE* file_;
  bool ok_ = true;
};

// Writes the page render makes to a new file beside path and moves it over path; on failure
// nothing is left of the new file. Sets opened when the new file could be created.
bool WriteInPlace(const std::string& path, const std::function<void(IReportSink&)>& render,
                  bool& opened) {
  std::string temporary;
  std::FILE* file = nullptr;
  for (int n = 0; n < kTemporaryNames && file == nullptr; ++n) {
    temporary = path + ".part" + std::to_string(n);
    bool exists = false;
    file = report_files::CreateNew(temporary, exists);
    if (file == nullptr && !exists) break;
  }
  opened = file != nullptr;
  if (!opened) return false;
  FileSink sink(file);
  try {
    render(sink);
  } catch (...) {
    std::fclose(file);
    std::remove(temporary.c_str());
    throw;
  }
  const bool written = sink.Ok();
  // Closing flushes, so a full disk may only show here.
  const bool closed = std::fclose(file) == 0;
  if (written && closed && report_files::Replace(temporary, path)) return true;
  std::remove(temporary.c_str());
  return false;
}

int Usage(std::ostream& err) {
  err << kUsage << '\n';
  return kExitUsage;
}

}  // namespace

int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ICommandLine line = ICommandLine::Parse(args);
  switch (line.request) {
    case ICommandLine::Request::kHelp:
      out << kUsage << "\n\n" << kHelp;
      return kExitOk;
    case ICommandLine::Request::kVersion:
      out << "quorlex-view " << QUORLEX_VERSION << '\n';
      return kExitOk;
    case ICommandLine::Request::kUsageError:
      return Usage(err);
    case ICommandLine::Request::kRun:
      break;
  }
  const std::string& inPath = line.in;
  const std::string& outPath = line.out;

  try {
    // Held until the report is in place, so no writer changes it meanwhile.
    IFileStream input;
    if (!input.Open(inPath.c_str())) {
      err << "couldn't open input file (" << inPath << ")\n";
      return kExitFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(input, bytes)) {
      err << "couldn't read input file (" << inPath << ")\n";
      return kExitFailed;
    }
    const report_data::Digest digest = report_data::Summarize(bytes);
    const auto render = [&](IReportSink& sink) { RenderReport(digest, bytes, inPath, sink); };

    // Moving the report over the input would lose it, and over a device or pipe break it.
    bool opened = false;
    if (report_files::SameFile(inPath, outPath) || !report_files::MayBeReplaced(outPath) ||
        !WriteInPlace(outPath, render, opened)) {
      err << (opened ? "couldn't write output file (" : "couldn't open output file (") << outPath
          << ")\n";
      return kExitFailed;
    }
  } catch (const std::bad_alloc&) {
    err << "not enough memory for the report of (" << inPath << ")\n";
    return kExitFailed;
  } catch (const std::logic_error& error) {
    err << "internal error: " << error.what() << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace view
