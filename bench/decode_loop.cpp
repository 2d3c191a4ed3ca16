// The yardstick of `quorlex-pack -d`: the tightest whole-process decode there is, the whole
// input read into memory at once, decoded in one plain loop into memory, and written out at once.
// It decodes as quorlex does (a group only while 9 bytes remain, a cut group's earlier tokens
// kept), so its output must equal the packer's; bench/unpack_bench.py compares both and times
// them side by side.
//
//   decode_loop IN OUT

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWindowSize = 4096;
constexpr int kWindowStart = kWindowSize - 18;

bool ReadAll(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t piece[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, file)) != 0) {
    bytes.insert(bytes.end(), piece, piece + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// Decodes in into out: the header, then every group while 9 bytes remain.
void Decode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  if (in.size() < 4) return;
  out.reserve(std::size_t{in[0]} | std::size_t{in[1]} << 8 | std::size_t{in[2]} << 16 |
              std::size_t{in[3]} << 24);
  std::uint8_t window[kWindowSize] = {};
  unsigned writePos = kWindowStart;
  const std::uint8_t* at = in.data() + 4;
  const std::uint8_t* const end = in.data() + in.size();
  while (end - at >= 9) {
    const unsigned flags = *at++;
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1) {
        if (at == end) return;
        const std::uint8_t ch = *at++;
        out.push_back(ch);
        window[writePos] = ch;
        writePos = (writePos + 1) & (kWindowSize - 1);
      } else {
        if (end - at < 2) return;
        const unsigned b1 = at[0];
        const unsigned b2 = at[1];
        at += 2;
        unsigned position = b1 | ((b2 & 0xF0) << 4);
        const unsigned length = (b2 & 0x0F) + 3;
        for (unsigned i = 0; i < length; ++i) {
          const std::uint8_t ch = window[position];
          out.push_back(ch);
          window[writePos] = ch;
          writePos = (writePos + 1) & (kWindowSize - 1);
          position = (position + 1) & (kWindowSize - 1);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: decode_loop IN OUT\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> in;
  if (!ReadAll(argv[1], in)) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> out;
  Decode(in, out);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
