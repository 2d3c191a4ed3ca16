#include "pack_command/Unpack.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "command/ICommandLine.h"
#include "command/NameText.h"
#include "platform/IFileError.h"
#include "platform/IReplacementFile.h"
#include "progress/IProgress.h"
#include "scan/Scan.h"
#include "scan/StreamAt.h"
#include "stream/IFileStream.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/StreamSummary.h"

namespace pack {
namespace {

const char* const kProgram = "quorlex-pack";

// value as "0x" and upper-case hexadecimal digits, at least width of them.
std::string Hex(std::uint64_t value, int width = 1) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value & 0xF]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(digits.size()) < width);
  return "0x" + digits;
}

// The input as the decode reads it, with each piece shown on the progress line.
class ProgressSource final : public IChunkSource {
 public:
  ProgressSource(IInputFile& file, IProgress& line) : file_(file), line_(line) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    const std::size_t got = file_.Read(bytes, length);
    done_ += static_cast<std::int64_t>(got);
    line_.Update(done_);
    return got;
  }

 private:
  IInputFile& file_;
  IProgress& line_;
  std::int64_t done_ = 0;
};

// The decoded bytes on their way to the output, a buffer at a time. A write that fails is kept
// and thrown on into the decode loop, which takes it for the end; the caller throws it again,
// as it was, once the loop has stopped.
class BufferedOutput final {
 public:
  explicit BufferedOutput(IReplacementFile& file)
      : file_(file), buffer_(kBufferSize), at_(buffer_.data()), end_(at_ + kBufferSize) {}

  // Takes the next decoded byte.
  void Write8(std::uint8_t value) {
    if (at_ == end_) Spill();
    *at_++ = value;
  }

  // Writes what the buffer holds; throws the file's IFileError when that fails.
  void Flush() {
    const auto length = static_cast<std::size_t>(at_ - buffer_.data());
    at_ = buffer_.data();
    if (length != 0) file_.Append(buffer_.data(), length);
  }

  // Whether a write failed, and what it threw.
  bool Failed() const { return failure_ != nullptr; }
  [[noreturn]] void RethrowFailure() const { std::rethrow_exception(failure_); }

 private:
  // Bytes written at a time, as many as the input reads.
  static constexpr std::size_t kBufferSize = std::size_t{128} << 10;

  void Spill() {
    try {
      Flush();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
  }

  IReplacementFile& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint8_t* at_;
  std::uint8_t* end_;
  std::exception_ptr failure_;
};

// The figures of a decode that tell whether it gave what the header states: the header, and
// where the input ended inside a group; final and taken as itself by the decode loop, so every
// report is inline and most are nothing.
class EndTrace final : public IDecodeTrace {
 public:
  explicit EndTrace(StreamSummary& summary) : summary_(summary) {}

  void Header(std::uint32_t value) override {
    summary_.hasHeader = true;
    summary_.header = value;
    summary_.ending = StreamEnding::kClean;
  }
  void Group(std::int64_t inputOffset, std::uint8_t /*flags*/) override {
    nextInput_ = inputOffset + 1;
  }
  void Literal(const TokenSpan& span, std::uint8_t /*ch*/) override {
    nextInput_ = span.inputOffset + 1;
  }
  void Reference(const TokenSpan& span, std::uint8_t /*b1*/, std::uint8_t /*b2*/,
                 int /*position*/) override {
    nextInput_ = span.inputOffset + 2;
  }
  void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) override {
    summary_.ending = StreamEnding::kCut;
    summary_.cutOffset = nextInput_;
  }
  void GroupEnd() override {}

 private:
  StreamSummary& summary_;
  // Where the next token starts in the input.
  std::int64_t nextInput_ = 0;
};

// A regular file read at any offset, from any thread, through the decoder's own file stream;
// each read is shown on the progress line, when there is one, by the offset it reached.
class FileRange final : public IRangeSource {
 public:
  // Opens path, a regular file of size bytes that input has opened already; throws the system's
  // IFileError of the input when it cannot.
  FileRange(const std::string& path, std::uint64_t size, IProgress* line)
      : size_(size), line_(line) {
    if (!stream_.Open(path.c_str())) throw IFileError::LastSystemError().OfInput(path);
  }

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    if (offset >= size_) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    const std::lock_guard<std::mutex> lock(mutex_);
    stream_.SetOffset(static_cast<std::int64_t>(offset));
    // A transfer of the stream counts 32 bits.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < count; done += kPiece) {
      stream_.ReadBuf(bytes + done, static_cast<std::uint32_t>(std::min(kPiece, count - done)));
    }
    if (line_ != nullptr) line_->Update(static_cast<std::int64_t>(offset + count));
    return count;
  }

 private:
  IFileStream stream_;
  std::uint64_t size_;
  IProgress* line_;
  std::mutex mutex_;
};

// The name of input as a message gives it.
std::string InputName(const IInputFile& input) { return MessageName(input.Path(), false); }

// Refuses an input that cannot be read at an offset: false, with the reason said on err.
bool ReadableAtOffsets(const IInputFile& input, const char* option, std::ostream& err) {
  if (input.Size() != IInputFile::kStreamSize && input.Path() != "-") return true;
  err << kProgram << ": " << InputName(input) << ": " << option
      << " reads a regular file at an offset, not a pipe or a device\n";
  return false;
}

// The words of a stream at offset that did not end at its header's length.
std::string StreamAtProblem(std::uint64_t offset, const scan::StreamEnd& end) {
  const std::string at = "the stream at " + Hex(offset);
  if (end.ending == scan::Ending::kCut && end.inLength < lzss::kHeaderSize) {
    return "unexpected end of file: " + at + " is cut: the file ends inside its 4-byte header";
  }
  const std::string lengths = "decoded " + std::to_string(end.produced) +
                              (end.produced == 1 ? " byte" : " bytes") + ", header says " +
                              std::to_string(end.header);
  if (end.ending == scan::Ending::kCut) {
    return "unexpected end of file: " + at + " is cut at " + Hex(offset + end.inLength) + ": " +
           lengths;
  }
  return at + " runs past its header's length: " + lengths;
}

// The last part of path, without its directories.
std::string BaseName(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\:");
#else
  const std::size_t slash = path.rfind('/');
#endif
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int UnpackFile(IInputFile& input, IOutputFile& output, std::ostream& err) {
  const bool sized = input.Size() != IInputFile::kStreamSize;
  IProgress line(kProgram, sized ? static_cast<std::int64_t>(input.Size()) : -1, 1);
  IReplacementFile file(output, false);
  ProgressSource source(input, line);
  ByteInput bytes(source);
  BufferedOutput buffered(file);
  StreamSummary summary;
  {
    // The window is 4 KiB, which the stack of any thread holds.
    decode_steps::WindowWriter<BufferedOutput> writer(buffered);
    EndTrace trace(summary);
    decode_steps::DecodeSteps<ByteInput, decltype(writer), EndTrace> steps(bytes, writer, trace);
    if (steps.Header()) {
      while (steps.Group()) {
      }
    }
    summary.decodedSize = writer.Produced();
  }
  if (buffered.Failed()) buffered.RethrowFailure();
  if (bytes.Failed()) bytes.RethrowFailure();
  buffered.Flush();
  line.Finish();
  // Closed first: Windows renames nothing over a file that is open.
  input.Close();
  if (!summary.Passes()) {
    const bool shorter = static_cast<std::uint64_t>(summary.decodedSize) < summary.header;
    err << kProgram << ": " << InputName(input) << ": "
        << (shorter || !summary.hasHeader ? "unexpected end of file: " : "")
        << StreamProblem(summary) << '\n';
    return kExitFailed;
  }
  file.Commit();
  return kExitOk;
}

int UnpackAt(IInputFile& input, std::uint64_t offset, IOutputFile& output, std::ostream& err) {
  if (!ReadableAtOffsets(input, "--at", err)) return kExitFailed;
  const std::uint64_t size = input.Size();
  IProgress line(kProgram, static_cast<std::int64_t>(size), 1);
  FileRange range(input.Path(), size, &line);
  IReplacementFile file(output, false);
  const scan::StreamEnd end = scan::DecodeStreamAt(
      range, offset, size,
      [&](const std::uint8_t* bytes, std::size_t length) { file.Append(bytes, length); });
  line.Finish();
  input.Close();
  if (end.ending != scan::Ending::kComplete) {
    err << kProgram << ": " << InputName(input) << ": " << StreamAtProblem(offset, end) << '\n';
    return kExitFailed;
  }
  file.Commit();
  return kExitOk;
}

int UnpackAll(const std::string& containerPath, const std::string& dir, bool force,
              std::ostream& out, std::ostream& err) {
  const auto input = std::make_unique<IInputFile>(containerPath);
  if (!ReadableAtOffsets(*input, "--all", err)) return kExitFailed;
  const std::uint64_t size = input->Size();
  const OutputRule rule = force ? OutputRule::kReplaceAny : OutputRule::kKeepExisting;
  const std::uint32_t permissions = input->Permissions();
  const std::string name = BaseName(containerPath);
  const bool separated = !dir.empty() && (dir.back() == '/'
#ifdef _WIN32
                                          || dir.back() == '\\'
#endif
                                         );
  const std::string prefix = dir + (separated ? "" : "/");
  // No progress line: the listing goes to standard output as it is written, and would cross it
  // on a terminal.
  FileRange range(containerPath, size, nullptr);
  scan::ScanRange(range, 0, size, scan::ScanOptions{}, [&](const scan::StreamRow& row) {
    const std::string path = prefix + StreamFileName(name, row.offset);
    IOutputFile output(path, rule, permissions);
    IReplacementFile file(output, false);
    const scan::StreamEnd end = scan::DecodeStreamAt(
        range, row.offset, size,
        [&](const std::uint8_t* bytes, std::size_t length) { file.Append(bytes, length); });
    file.Commit();
    out << Hex(row.offset) << '\t' << end.inLength << '\t' << end.produced << '\t'
        << QuotedName(path) << '\n';
  });
  return kExitOk;
}

std::string StreamFileName(const std::string& containerName, std::uint64_t offset) {
  return containerName + "@" + Hex(offset, 8);
}

}  // namespace pack
