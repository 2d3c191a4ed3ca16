#include "pack_command/PackCommand.h"

#include <cstdint>
#include <memory>

#include "command/ICommandLine.h"
#include "pack/Packer.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "progress/IProgress.h"
#include "tool/IChunkSource.h"

namespace pack {
namespace {

const char* const kProgram = "quorlex-pack";

const char* const kUsage = "usage: quorlex-pack [-f] [in] [out]\n";

const char* const kHelp =
    "usage: quorlex-pack [-f] [in] [out]\n"
    "Packs the file in into out, which quorlex decodes back to exactly the bytes of in.\n"
    "Where the input allows it the file holds whole groups of eight tokens; otherwise its\n"
    "last group is cut inside a reference, which still decodes every byte but ends the trace\n"
    "in \"### EOF\" (a note on standard error says so); otherwise nothing is written and the\n"
    "reason is given. out is replaced only once the new file is complete and on disk; an\n"
    "existing out only with -f. \"-\" is standard input or standard output.\n"
    "\n"
    "  -f, --force  replace an existing out, even a write-protected one\n"
    "  --help       print this help and exit\n"
    "  --version    print the name and version and exit\n";

// The input as the packer reads it; a read that fails throws the file layer's error, which names
// the input.
class InputSource final : public IChunkSource {
 public:
  explicit InputSource(IInputFile& file) : file_(file) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    return file_.Read(bytes, length);
  }

 private:
  IInputFile& file_;
};

// One pass's new content of the output.
class FileSink final : public IPackSink {
 public:
  explicit FileSink(IOutputFile& output) : file_(output, true) {}

  void Append(const std::uint8_t* bytes, std::size_t length) override {
    file_.Append(bytes, length);
  }
  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) override {
    file_.Overwrite(offset, bytes, length);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    return file_.ReadAt(offset, bytes, length);
  }

  void Commit() { file_.Commit(); }

 private:
  IReplacementFile file_;
};

// Packs inPath into outPath; the outcome's note or refusal goes to err, and a file that fails
// throws its IFileError, which names it.
int Pack(const ICommandLine& command, std::ostream& err) {
  const std::string inName = MessageName(command.in, false);
  const auto input = std::make_unique<IInputFile>(command.in);
  const bool sized = input->Size() != IInputFile::kStreamSize;
  // An existing output is replaced only with -f; a new one takes the input's permissions, as a
  // copy would.
  const OutputRule rule = command.force ? OutputRule::kReplaceAny : OutputRule::kKeepExisting;
  const std::uint32_t permissions = input->Permissions() != IInputFile::kNoPermissions
                                        ? input->Permissions()
                                        : IOutputFile::kUsualPermissions;
  const auto output = std::make_unique<IOutputFile>(command.out, rule, permissions);
  // Written where it stands (- - < f 1<>f, f - >> f), the packed file would overwrite or follow
  // the input's own bytes; a replaced output takes the input's place only once it is complete, as
  // -f f f does.
  if (output->InPlace() && output->IsFileOf(*input)) {
    throw IFileError(IFileError::Kind::kSameAsInput).OfOutput(command.out);
  }

  // Reads come in large pieces, so each may look at the clock. The line is gone before any
  // message is printed, a failure's too: it goes as the failure leaves this function.
  IProgress line(kProgram, sized ? static_cast<std::int64_t>(input->Size()) : -1, 1);
  PackOptions options;
  // A pass after the first goes over the input again, from its first byte.
  PackPass current = PackPass::kMatch;
  options.progress = [&](PackPass pass, std::uint64_t done, std::uint64_t /*total*/) {
    if (pass != current) line.Restart("quorlex-pack, once more");
    current = pass;
    line.Update(static_cast<std::int64_t>(done));
  };
  InputSource source(*input);
  const Packed<FileSink> packed = PackStream(
      source, sized ? input->Size() : kUnknownSize,
      [&] { return std::make_unique<FileSink>(*output); }, options);
  line.Finish();
  // Closed first: Windows renames nothing over a file that is open.
  input->Close();
  if (!packed.file) {
    err << kProgram << ": " << inName << ": "
        << OutcomeMessage(packed.outcome, packed.length, sized) << '\n';
    return kExitFailed;
  }
  packed.file->Commit();
  if (packed.outcome == Outcome::kCut) {
    err << kProgram << ": " << inName << ": "
        << OutcomeMessage(packed.outcome, packed.length, sized) << '\n';
  }
  return kExitOk;
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ICommandLine command = ICommandLine::Parse(args);
  switch (command.request) {
    case ICommandLine::Request::kHelp:
      out << kHelp;
      return kExitOk;
    case ICommandLine::Request::kVersion:
      out << kProgram << ' ' << QUORLEX_VERSION << '\n';
      return kExitOk;
    case ICommandLine::Request::kUsageError:
      err << kUsage;
      return kExitUsage;
    case ICommandLine::Request::kRun:
      break;
  }
  return Pack(command, err);
}

}  // namespace pack
