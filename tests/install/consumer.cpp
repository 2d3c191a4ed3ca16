// A program of someone else's, built against an installed libquorlex (find_package(quorlex) or
// pkg-config quorlex) through its one header: prints the trace of the file it is given, as
// "debug.log" would hold it, then its decoded bytes' count and whether they match the header,
// then packs that trace and decodes it back. It must leave no "debug.log".
//
//   consumer FILE

#include <quorlex/quorlex.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::string trace;
  if (!LogTextOf(bytes.data(), bytes.size(), trace)) return 1;
  std::cout << trace;
  std::vector<std::uint8_t> output;
  DecodeBytes(bytes.data(), bytes.size(), output);
  const StreamSummary summary = SummarizeBytes(bytes.data(), bytes.size());
  std::cout << output.size() << " bytes, " << (summary.Passes() ? "ok" : StreamProblem(summary))
            << '\n';

  const std::vector<std::uint8_t> text(trace.begin(), trace.end());
  const pack::PackResult packed = pack::Pack(text);
  if (!packed.Ok()) return std::cout << packed.Message() << '\n', 1;
  std::vector<std::uint8_t> unpacked;
  DecodeBytes(packed.bytes.data(), packed.bytes.size(), unpacked);
  std::cout << "the trace packs into " << packed.bytes.size() << " bytes and decodes "
            << (unpacked == text ? "back" : "to other bytes") << '\n';
  return 0;
}
