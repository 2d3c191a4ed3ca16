#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// A fresh, empty directory that is removed with everything in it when the object goes away.
class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's path.
  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the directory.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file, or "<missing>" when it cannot be read, so a missing file never
// compares equal to an empty one.
std::string ReadFileBytes(const std::filesystem::path& file);

// Whether a file or directory of that path exists.
bool Exists(const std::filesystem::path& file);

// Replaces the file's content with bytes.
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// Joins lines, ending each in CR LF, as the log and console write them.
std::string CrLfLines(std::initializer_list<std::string> lines);

// Lines as the programs other than quorlex print them on a console stream: LF, and CR LF on
// Windows, whose console streams are in text mode.
std::string Console(const std::string& lines);

// The bytes with the given values, 0 to 255 each.
std::string Bytes(std::initializer_list<int> values);

// Bytes as the library's in-memory streams and the packer hold them; the file and process helpers
// hold the same bytes as a string.
using ByteVector = std::vector<std::uint8_t>;

// The bytes with the given values, 0 to 255 each, as a vector.
ByteVector ByteVectorOf(std::initializer_list<int> values);

// The bytes of a string as a vector, and back.
ByteVector AsByteVector(const std::string& bytes);
std::string AsString(const ByteVector& bytes);

}  // namespace testing_support
