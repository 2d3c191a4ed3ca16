/*
 * Supports the sweeps with byte-level checks on strings. SameBytes finds the first mismatch and
 * has ExcerptStart and Excerpt cut a short printable window around it from both strings. PackInput
 * converts between strings and the packer's byte vectors, and WalkGroups measures groups from
 * their flag bytes without looking at token contents.
 */
#include "tests/sweeps/SweepSupport.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "pack/Packer.h"

namespace sweeps {
namespace {

// Where an excerpt around offset starts: at the start of its line, or a little before offset when
// that line is long.
std::size_t ExcerptStart(const std::string& text, std::size_t offset) {
  const std::size_t clipped = std::min(offset, text.size());
  if (clipped == 0) return 0;
  // The search begins one byte before the offset, so a newline at the offset itself still belongs
  // to the line it ends. In "ab\ncd" offset 4 finds the newline at 2 and starts at 3; offset 500
  // on a line starting at 100 starts at 440.
  const std::size_t newline = text.rfind('\n', clipped - 1);
  const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
  return std::max(lineStart, clipped > 60 ? clipped - 60 : 0);
}

// Up to three lines from start on, with control bytes and bytes above 0x7E escaped.
std::string Excerpt(const std::string& text, std::size_t start) {
  std::ostringstream out;
  std::size_t lines = 0;
  // The 240 counts input bytes, not escaped characters. ExcerptStart begins on the mismatch's own
  // line and at most 60 bytes before it, so the limits cannot cut the mismatch off.
  for (std::size_t at = start; at < text.size() && lines < 3 && at < start + 240; ++at) {
    const auto ch = static_cast<unsigned char>(text[at]);
    if (ch == '\n') {
      out << "\\n\n      ";
      ++lines;
    } else if (ch == '\t') {
      out << "\\t";
    } else if (ch < 0x20 || ch > 0x7E) {
      static const char kDigits[] = "0123456789ABCDEF";
      out << "\\x" << kDigits[ch >> 4] << kDigits[ch & 15];
    } else {
      out << static_cast<char>(ch);
    }
  }
  return out.str();
}

}  // namespace

::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the shorter string. When one string is a prefix of the other,
  // the offset is the shorter length and one excerpt ends there.
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto offset = static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(expected.begin(), mismatch.first, '\n'));
  return ::testing::AssertionFailure()
         << "expected " << expected.size() << " bytes, got " << actual.size()
         << "; first difference at offset " << offset << ", line " << line
         << "\n  expected: " << Excerpt(expected, ExcerptStart(expected, offset))
         << "\n  actual:   " << Excerpt(actual, ExcerptStart(actual, offset));
}

bool PackInput(const std::string& input, std::string& packed, std::string& error) {
  const pack::PackResult result = pack::Pack(std::vector<std::uint8_t>(input.begin(), input.end()));
  if (!result.Ok()) {
    error = result.Message();
    return false;
  }
  packed.assign(result.bytes.begin(), result.bytes.end());
  return true;
}

std::vector<GroupSpan> WalkGroups(const std::string& file, bool& endsOnAGroup) {
  std::vector<GroupSpan> groups;
  std::size_t at = 4;
  while (at < file.size()) {
    const std::size_t begin = at;
    const auto flags = static_cast<unsigned char>(file[at++]);
    // A set bit stands for a one-byte token and a clear bit for two bytes, so flags 0xFF span 9
    // bytes with the flag byte, 0xFE 10 and 0x00 17. In a cut file the last group's end can lie
    // past file.size().
    for (int bit = 0; bit < 8; ++bit) at += ((flags >> bit) & 1) != 0 ? 1u : 2u;
    groups.push_back({begin, at});
  }
  // A file of at most 4 bytes has no groups and counts as ending on one.
  endsOnAGroup = at == file.size() || file.size() <= 4;
  return groups;
}

std::size_t CountOccurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // The needle must not be empty, since the search advances by its length. Looking for "aa" in
  // "aaaa" gives 2.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace sweeps
