// Bytes that hosts treat differently: the character classes of the C runtime, the text-mode
// translations of LF, CR LF and Ctrl-Z, header values with the top bit set, and the characters
// a Windows command line must quote. Every build must give the same output file, trace and
// console.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/RunDir.h"

using testing_support::CrLfLines;

namespace {

// Runs the built quorlex in a fresh directory of its own.
class Bytes : public testing_support::BlackBox {
 protected:
  // Decodes input and checks the exit status and the empty console; returns the output file.
  std::string Decode(const std::string& input) {
    Put("in.bin", input);
    const auto result = Run({"in.bin", "out.bin"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, "");
    return File("out.bin");
  }
};

// The trace line of a literal, by the rule of the format rather than by the C runtime's isprint.
std::string LiteralLine(int byte) {
  char line[16];
  if (byte >= 0x20 && byte <= 0x7E) {
    std::snprintf(line, sizeof line, "\t%c (%02X)", byte, byte);
  } else {
    std::snprintf(line, sizeof line, "\t%02X", byte);
  }
  return line;
}

TEST_F(Bytes, EveryByteValueAsALiteral) {
  std::string input("\x01\x00\x00\x00", 4);
  std::string output;
  std::string trace = CrLfLines({"header = 00000001"});
  for (int group = 0; group < 32; ++group) {
    char flagLine[32];
    std::snprintf(flagLine, sizeof flagLine, "%08X: FF", 4 + 9 * group);
    trace += CrLfLines({flagLine});
    input += '\xFF';
    for (int byte = 8 * group; byte < 8 * group + 8; ++byte) {
      input += static_cast<char>(byte);
      output += static_cast<char>(byte);
      trace += CrLfLines({LiteralLine(byte)});
    }
  }
  EXPECT_EQ(Decode(input), output);
  EXPECT_EQ(Log(), trace);
}

// CR LF pairs, a lone LF and Ctrl-Z, read and written raw: a text-mode stream would collapse,
// expand or stop at them. The header's top bit is set.
TEST_F(Bytes, LineEndsAndCtrlZPassRaw) {
  // Six literals, a reference to the first four bytes produced, and one more literal.
  const std::string input("\x1A\x0D\x0A\x80\xBF\x0D\x0A\x1A\x0A\x0D\x0A\xEE\xF1\x41", 14);
  EXPECT_EQ(Decode(input), std::string("\x0D\x0A\x1A\x0A\x0D\x0A\x0D\x0A\x1A\x0A\x41", 11));
  EXPECT_EQ(Log(), CrLfLines({"header = 800A0D1A", "00000004: BF", "\t0D", "\t0A", "\t1A", "\t0A",
                              "\t0D", "\t0A", "\tEE F1 (len = 04, offset = 0FEE)", "\tA (41)"}));
}

// On Windows a child gets one command line, which its C runtime splits again: blanks, quotes and
// backslashes before quotes must come through as they were given.
TEST_F(Bytes, ArgumentsReachTheToolUnchanged) {
  for (const std::string path : {"two words", "say \"hi\"", "ends in \\", "\\\"", "\t"}) {
    const auto result = Run({path, "out.bin"});
    const std::string message = CrLfLines({"couldn't open input file (" + path + ")"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message) << path;
    EXPECT_EQ(Log(), message) << path;
  }
}

}  // namespace
