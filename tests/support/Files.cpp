/*
 * Gives tests a scratch directory that lives as long as its TempDir object, plus helpers to read,
 * write and build exact bytes. File access is binary throughout, so no line-end translation
 * disturbs comparisons. Failing to make a directory or write a file throws, while reading and
 * cleanup report no errors.
 */
#include "tests/support/Files.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  // Shared by all threads of the process, so names differ even if the random source repeats a
  // value.
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "quorlex-test-" << entropy() << '-' << counter++;
    std::filesystem::path candidate = std::filesystem::temp_directory_path() / name.str();
    // Returns false for a directory that already exists, so one made by another process is not
    // adopted and the next attempt picks a new name.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  // Passed to the filesystem calls below because an exception leaving a destructor would end the
  // test program.
  std::error_code ignored;
  // A test may leave read-only directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the increment, which is what opens a subdirectory to descend into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Any failure to open gives this text, so a comparison shows a mismatch; an empty file gives an
  // empty string.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::filesystem::path& file) {
  std::error_code ignored;
  // The link itself is examined, not its target, so a dangling symlink counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string CrLfLines(std::initializer_list<std::string> lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

std::string Console(const std::string& lines) {
#ifdef _WIN32
  std::string text;
  for (const char c : lines) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
#else
  return lines;
#endif
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Values from 128 to 255 keep their bit pattern even where char is signed: 255 becomes the byte
  // 0xFF.
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

ByteVector ByteVectorOf(std::initializer_list<int> values) {
  ByteVector bytes;
  bytes.reserve(values.size());
  for (const int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

ByteVector AsByteVector(const std::string& bytes) { return ByteVector(bytes.begin(), bytes.end()); }

std::string AsString(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace testing_support
