#include "pack/PackCommand.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "pack/Packer.h"

namespace pack {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < chunk.size()) break;
  }
  // A directory opens on some systems and only fails to read.
  return std::ferror(file.get()) == 0;
}

bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes, so a full disk may only show here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& console) {
  if (args.size() != 2) {
    console << "usage: quorlex-pack [in] [out]\n";
    return kExitUsage;
  }
  const std::string& inPath = args[0];
  const std::string& outPath = args[1];
  std::vector<std::uint8_t> input;
  if (!ReadWhole(inPath, input)) {
    console << "couldn't read input file (" << inPath << ")\n";
    return kExitFailed;
  }
  // Packed before the output is created, so a failure leaves no partial file behind.
  const PackResult packed = Pack(input);
  if (!packed.Ok()) {
    console << packed.error << '\n';
    return kExitFailed;
  }
  if (!WriteWhole(outPath, packed.bytes)) {
    console << "couldn't write output file (" << outPath << ")\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace pack
