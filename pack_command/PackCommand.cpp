#include "pack_command/PackCommand.h"

#include <cstdint>
#include <memory>

#include "command/ICommandLine.h"
#include "command/NameText.h"
#include "pack/Packer.h"
#include "pack_command/IPackCommandLine.h"
#include "pack_command/Unpack.h"
#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "progress/IProgress.h"
#include "tool/IChunkSource.h"

namespace pack {
namespace {

const char* const kProgram = "quorlex-pack";

const char* const kUsage =
    "usage: quorlex-pack [-f] [-c] [in [out]]\n"
    "       quorlex-pack -d [-f] [-c] [--at OFFSET] [in [out]]\n"
    "       quorlex-pack -d --all [-f] CONTAINER DIR\n";

const char* const kHelp =
    "usage: quorlex-pack [-f] [-c] [in [out]]\n"
    "       quorlex-pack -d [-f] [-c] [--at OFFSET] [in [out]]\n"
    "       quorlex-pack -d --all [-f] CONTAINER DIR\n"
    "Packs the file in into out, which quorlex decodes back to exactly the bytes of in.\n"
    "Where the input allows it the file holds whole groups of eight tokens; otherwise its\n"
    "last group is cut inside a reference, which still decodes every byte but ends the trace\n"
    "in \"### EOF\" (a note on standard error says so); otherwise nothing is written and the\n"
    "reason is given. With -d, decodes in into out instead, the same bytes as quorlex writes,\n"
    "with no trace; a file that does not decode to its header's length fails. out is replaced\n"
    "only once the new file is complete and on disk; an existing out only with -f. Without\n"
    "out, packing writes in.qlx and decoding takes .qlx off in. \"-\" is standard input or\n"
    "standard output.\n"
    "\n"
    "  -d, --decode  decode instead of packing\n"
    "  -c, --stdout  write to standard output, every in one after another\n"
    "  -f, --force   replace an existing out, even a write-protected one\n"
    "  --at OFFSET   with -d, the stream whose header starts at OFFSET (decimal, or\n"
    "                hexadecimal after 0x), up to the token that completes its length\n"
    "  --all         with -d, every stream found in CONTAINER, each into a file of DIR\n"
    "                named CONTAINER@0xOFFSET, listed on standard output\n"
    "  --help        print this help and exit\n"
    "  --version     print the name and version and exit\n";

// The suffix of the files the packer names.
const char* const kSuffix = ".qlx";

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

// Opens path as the output made from input: an existing one is replaced only with force, a new
// one takes the input's permissions, as a copy would. Written where it stands (- - < f 1<>f,
// f - >> f), the output would overwrite or follow the input's own bytes; a replaced output takes
// the input's place only once it is complete, as -f f f does. Throws the IFileError of the output.
std::unique_ptr<IOutputFile> OpenOutput(const std::string& path, bool force,
                                        const IInputFile& input) {
  const OutputRule rule = force ? OutputRule::kReplaceAny : OutputRule::kKeepExisting;
  const std::uint32_t permissions = input.Permissions() != IInputFile::kNoPermissions
                                        ? input.Permissions()
                                        : IOutputFile::kUsualPermissions;
  auto output = std::make_unique<IOutputFile>(path, rule, permissions);
  if (output->InPlace() && output->IsFileOf(input)) {
    throw IFileError(IFileError::Kind::kSameAsInput).OfOutput(path);
  }
  return output;
}

// Packs input into output; the outcome's note or refusal goes to err, and a file that fails
// throws its IFileError, which names it.
int Pack(IInputFile& input, IOutputFile& output, std::ostream& err) {
  const std::string inName = MessageName(input.Path(), false);
  const bool sized = input.Size() != IInputFile::kStreamSize;
  // Reads come in large pieces, so each may look at the clock. The line is gone before any
  // message is printed, a failure's too: it goes as the failure leaves this function.
  IProgress line(kProgram, sized ? static_cast<std::int64_t>(input.Size()) : -1, 1);
  PackOptions options;
  // A pass after the first goes over the input again, from its first byte.
  PackPass current = PackPass::kMatch;
  options.progress = [&](PackPass pass, std::uint64_t done, std::uint64_t /*total*/) {
    if (pass != current) line.Restart("quorlex-pack, once more");
    current = pass;
    line.Update(static_cast<std::int64_t>(done));
  };
  InputSource source(input);
  const Packed<FileSink> packed = PackStream(
      source, sized ? input.Size() : kUnknownSize,
      [&] { return std::make_unique<FileSink>(output); }, options);
  line.Finish();
  // Closed first: Windows renames nothing over a file that is open.
  input.Close();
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

// The output that one path names, as gzip and zstd name it: in.qlx for packing, in without .qlx
// for decoding, standard output for standard input; false, with the reason said on err, for a
// name to decode that has no suffix to take off.
bool NamedOutput(const std::string& in, bool decode, std::string& out, std::ostream& err) {
  const std::string suffix = kSuffix;
  if (in == "-") {
    out = "-";
    return true;
  }
  if (!decode) {
    out = in + suffix;
    return true;
  }
  const bool suffixed = in.size() > suffix.size() &&
                        in.compare(in.size() - suffix.size(), suffix.size(), suffix) == 0;
  const char last = suffixed ? in[in.size() - suffix.size() - 1] : '/';
  if (!suffixed || last == '/' || last == '\\') {
    err << kProgram << ": " << MessageName(in, false) << ": has no " << suffix
        << " suffix to take off; name the output: quorlex-pack -d " << QuotedName(in) << " OUT\n";
    return false;
  }
  out = in.substr(0, in.size() - suffix.size());
  return true;
}

// Packs or decodes the file in into out, as line asks.
int RunOne(const IPackCommandLine& line, const std::string& in, const std::string& out,
           std::ostream& err) {
  const auto input = std::make_unique<IInputFile>(in);
  const auto output = OpenOutput(out, line.force, *input);
  if (!line.decode) return Pack(*input, *output, err);
  if (line.hasOffset) return UnpackAt(*input, line.offset, *output, err);
  return UnpackFile(*input, *output, err);
}

// Packs or decodes every input to standard output, one after another, as gzip -c does: an input
// that cannot be read, or packed or decoded whole, is said and the rest go on; the status is that
// of the worst. A failure of standard output ends the run.
int RunToStandardOutput(const IPackCommandLine& line, std::ostream& err) {
  std::vector<std::string> inputs = line.paths;
  if (inputs.empty()) inputs.emplace_back("-");
  int status = kExitOk;
  for (const std::string& in : inputs) {
    try {
      if (RunOne(line, in, "-", err) != kExitOk) status = kExitFailed;
    } catch (const IFileError& error) {
      if (error.IsOutput()) throw;
      err << FileMessage(kProgram, error) << '\n';
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const IPackCommandLine line = IPackCommandLine::Parse(args);
  switch (line.request) {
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
  if (line.all) return UnpackAll(line.paths[0], line.paths[1], line.force, out, err);
  if (line.toStandardOutput) return RunToStandardOutput(line, err);
  std::string outPath;
  if (line.paths.size() == 2) {
    outPath = line.paths[1];
  } else if (!NamedOutput(line.paths[0], line.decode, outPath, err)) {
    return kExitFailed;
  }
  return RunOne(line, line.paths[0], outPath, err);
}

}  // namespace pack
