#include "pack/PackCommand.h"

#include <cstdint>
#include <memory>

#include "command/ICommandLine.h"
#include "pack/Packer.h"
#include "platform/IInputFile.h"
#include "platform/IReplacementFile.h"
#include "progress/IProgress.h"
#include "stream/IException.h"

namespace pack {
namespace {

const char* const kUsage = "usage: quorlex-pack [in] [out]\n";

const char* const kHelp =
    "usage: quorlex-pack [in] [out]\n"
    "Packs the file in into out, which quorlex decodes back to exactly the bytes of in.\n"
    "Where the input allows it the file holds whole groups of eight tokens; otherwise its\n"
    "last group is cut inside a reference, which still decodes every byte but ends the trace\n"
    "in \"### EOF\" (a note on standard error says so); otherwise nothing is written and the\n"
    "reason is given. out is replaced only once the new file is complete and on disk.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the name and version and exit\n";

// The input as the packer reads it, remembering whether a read failed.
class InputSource : public IByteSource {
 public:
  explicit InputSource(IInputFile& file) : file_(file) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    try {
      return file_.Read(bytes, length);
    } catch (const IException&) {
      failed_ = true;
      throw;
    }
  }

  bool Failed() const { return failed_; }

 private:
  IInputFile& file_;
  bool failed_ = false;
};

// One pass's temporary file beside the output.
class FileSink : public IPackSink {
 public:
  explicit FileSink(const std::string& target) : file_(target) {}

  void Append(const std::uint8_t* bytes, std::size_t length) override {
    file_.Append(bytes, length);
  }
  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) override {
    file_.Overwrite(offset, bytes, length);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    return file_.ReadAt(offset, bytes, length);
  }

  // Called on the sink that PackStream returns, after its last pass has finished the stream; sinks
  // of earlier passes are dropped uncommitted.
  void Commit() { file_.Commit(); }

 private:
  IReplacementFile file_;
};

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ICommandLine command = ICommandLine::Parse(args);
  switch (command.request) {
    case ICommandLine::Request::kHelp:
      out << kHelp;
      return kExitOk;
    case ICommandLine::Request::kVersion:
      out << "quorlex-pack " << QUORLEX_VERSION << '\n';
      return kExitOk;
    case ICommandLine::Request::kUsageError:
      err << kUsage;
      return kExitUsage;
    case ICommandLine::Request::kRun:
      break;
  }
  const std::string& inPath = command.in;
  const std::string& outPath = command.out;
  const std::string readError = "couldn't read input file (" + inPath + ")\n";
  const std::string writeError = "couldn't write output file (" + outPath + ")\n";

  std::unique_ptr<IInputFile> input;
  try {
    input = std::make_unique<IInputFile>(inPath);
  } catch (const IException&) {
    err << readError;
    return kExitFailed;
  }
  const bool sized = input->Size() != IInputFile::kStreamSize;
  // Reads come in large pieces, so each may look at the clock. The line is gone before any
  // message is printed.
  IProgress line("quorlex-pack", sized ? static_cast<std::int64_t>(input->Size()) : -1, 1);
  PackOptions options;
  // A pass that reads the input again starts from its first byte.
  std::uint64_t lastConsumed = 0;
  options.progress = [&](std::uint64_t consumed, std::uint64_t /*total*/) {
    if (consumed < lastConsumed) line.Restart("quorlex-pack, once more");
    lastConsumed = consumed;
    line.Update(static_cast<std::int64_t>(consumed));
  };
  InputSource source(*input);
  StreamResult packed;
  try {
    packed = PackStream(
        source, sized ? input->Size() : kUnknownSize,
        [&] { return std::make_unique<FileSink>(outPath); }, options);
  } catch (const IException&) {
    line.Finish();
    err << (source.Failed() ? readError : writeError);
    return kExitFailed;
  }
  line.Finish();
  // Closed first: Windows renames nothing over a file that is open.
  input->Close();
  if (!packed.sink) {
    err << OutcomeMessage(packed.outcome, packed.length, sized) << '\n';
    return kExitFailed;
  }
  try {
    dynamic_cast<FileSink&>(*packed.sink).Commit();
  } catch (const IException&) {
    err << writeError;
    return kExitFailed;
  }
  if (packed.outcome == Outcome::kCut) {
    err << OutcomeMessage(packed.outcome, packed.length, sized) << '\n';
  }
  return kExitOk;
}

}  // namespace pack
