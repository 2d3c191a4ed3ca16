// The scanner's measurement: recall over containers of streams made by the packer and by greedy
// encoders, false streams in filler of every kind, and the speed of one core over that filler.
// Everything is drawn from one seed, so a run repeats on every machine that has the same programs
// to read executable bytes from. docs/scan.md gives the figures and how to read them.
//
//   scan_bench [--quick] [--seed N] [--filler-mib N] [--containers N] [--rows FILE]
//
// --rows writes every row of every container and filler to FILE, one a line, so that two builds
// can be held to the same rows with cmp.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ScanCorpus.h"
#include "scan/IWeigher.h"
#include "scan/Scan.h"

using scan_corpus::Container;
using scan_corpus::Encoder;
using scan_corpus::Filler;
using scan_corpus::Payload;

namespace {

struct Tally {
  std::uint64_t planted = 0;
  std::uint64_t found = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes rows to out, each with where it was found, its fields and its preview in hex.
void DumpRows(std::FILE* out, const char* where, const std::vector<scan::StreamRow>& rows) {
  if (out == nullptr) return;
  for (const auto& row : rows) {
    std::fprintf(out, "%s %llu %u %llu %lld ", where, static_cast<unsigned long long>(row.offset),
                 row.header, static_cast<unsigned long long>(row.inLength),
                 static_cast<long long>(row.evidence));
    for (std::size_t i = 0; i < row.previewSize; ++i) std::fprintf(out, "%02x", row.preview[i]);
    std::fprintf(out, "\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 29;
  std::size_t fillerMib = 256;
  std::size_t containers = 420;
  std::size_t streamsPer = 30;
  std::FILE* rowsOut = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--quick") {
      fillerMib = 16;
      containers = 70;
    } else if (arg == "--seed" && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--filler-mib" && hasValue) {
      fillerMib = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--containers" && hasValue) {
      containers = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--rows" && hasValue) {
      rowsOut = std::fopen(argv[++i], "w");
      if (rowsOut == nullptr) {
        std::fprintf(stderr, "scan_bench: cannot write %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: scan_bench [--quick] [--seed N] [--filler-mib N] [--containers N] "
                   "[--rows FILE]\n");
      return 2;
    }
  }
  std::printf("seed %llu; executable bytes read from this machine: %zu MiB\n\n",
              static_cast<unsigned long long>(seed), scan_corpus::MachineCode().size() >> 20);

  // Recall: every stream of 256 decoded bytes or more must be found with its exact extent.
  scan::ScanOptions all;
  all.threads = 0;
  std::map<std::string, Tally> byEncoder;
  std::map<std::string, Tally> byPayload;
  std::map<std::string, Tally> byFiller;
  Tally total;
  std::uint64_t falseRows = 0;
  std::uint64_t small = 0;
  std::uint64_t containerBytes = 0;
  int shownMisses = 0;
  std::vector<double> foundEvidence;
  for (std::size_t c = 0; c < containers; ++c) {
    scan_corpus::Rng rng(seed * 1000003 + c);
    const auto filler = static_cast<Filler>(c % static_cast<std::size_t>(Filler::kCount));
    const Container container = scan_corpus::MakeContainer(filler, streamsPer, rng);
    containerBytes += container.bytes.size();
    const auto rows = scan::ScanBytes(container.bytes.data(), container.bytes.size(), all);
    DumpRows(rowsOut, ("container " + std::to_string(c)).c_str(), rows);
    std::map<std::uint64_t, const scan::StreamRow*> rowAt;
    for (const auto& row : rows) rowAt[row.offset] = &row;
    std::uint64_t matched = 0;
    for (const auto& planted : container.streams) {
      if (planted.header < all.minSize) {
        ++small;
        continue;
      }
      const auto it = rowAt.find(planted.offset);
      const bool found = it != rowAt.end() && it->second->inLength == planted.inLength;
      matched += found ? 1 : 0;
      if (found) foundEvidence.push_back(it->second->EvidenceBits());
      for (Tally* tally : {&total, &byEncoder[scan_corpus::EncoderName(planted.encoder)],
                           &byPayload[scan_corpus::PayloadName(planted.payload)],
                           &byFiller[scan_corpus::FillerName(filler)]}) {
        ++tally->planted;
        tally->found += found ? 1 : 0;
      }
      if (!found && shownMisses < 30) {
        ++shownMisses;
        static scan::IWeigher weigher;
        const auto w =
            weigher.Weigh(container.bytes.data() + planted.offset,
                          static_cast<std::size_t>(container.bytes.size() - planted.offset),
                          container.bytes.size() - planted.offset, all.minSize);
        std::fprintf(stderr, "  weighed: %s, %.1f bits at output %llu input %llu\n",
                     scan::VerdictName(w.verdict), static_cast<double>(w.score) / 64.0,
                     static_cast<unsigned long long>(w.produced),
                     static_cast<unsigned long long>(w.consumed));
        for (const auto& other : container.streams) {
          if (other.offset < planted.offset && other.offset + 300000 > planted.offset) {
            std::fprintf(stderr, "  planted before: offset %llu in %llu, %s, %s\n",
                         static_cast<unsigned long long>(other.offset),
                         static_cast<unsigned long long>(other.inLength),
                         scan_corpus::PayloadName(other.payload),
                         scan_corpus::EncoderName(other.encoder));
          }
        }
        for (const auto& row : rows) {
          if (row.offset < planted.offset + planted.inLength &&
              planted.offset < row.offset + row.inLength) {
            std::fprintf(stderr, "  overlapping row: offset %llu header %u in %llu evidence %.1f\n",
                         static_cast<unsigned long long>(row.offset), row.header,
                         static_cast<unsigned long long>(row.inLength), row.EvidenceBits());
          }
        }
        std::fprintf(stderr, "miss: container %zu offset %llu header %u in %llu, %s, %s, %s%s\n", c,
                     static_cast<unsigned long long>(planted.offset), planted.header,
                     static_cast<unsigned long long>(planted.inLength),
                     scan_corpus::PayloadName(planted.payload),
                     scan_corpus::EncoderName(planted.encoder), scan_corpus::FillerName(filler),
                     it != rowAt.end() ? " (found with another extent)" : "");
      }
    }
    falseRows += rows.size() - matched;
  }
  const auto percent = [](const Tally& t) {
    return t.planted == 0 ? 100.0
                          : 100.0 * static_cast<double>(t.found) / static_cast<double>(t.planted);
  };
  std::printf("## Recall: %zu containers, %.1f MiB, streams of 256 decoded bytes or more\n\n",
              containers, static_cast<double>(containerBytes) / (1 << 20));
  std::printf("| | streams | found exactly | recall |\n|---|---|---|---|\n");
  std::printf("| all | %llu | %llu | %.3f %% |\n", static_cast<unsigned long long>(total.planted),
              static_cast<unsigned long long>(total.found), percent(total));
  for (const auto* table : {&byEncoder, &byPayload, &byFiller}) {
    for (const auto& [name, tally] : *table) {
      std::printf("| %s | %llu | %llu | %.3f %% |\n", name.c_str(),
                  static_cast<unsigned long long>(tally.planted),
                  static_cast<unsigned long long>(tally.found), percent(tally));
    }
  }
  std::sort(foundEvidence.begin(), foundEvidence.end());
  if (!foundEvidence.empty()) {
    const auto at = [&](double share) {
      return foundEvidence[static_cast<std::size_t>(share *
                                                    static_cast<double>(foundEvidence.size() - 1))];
    };
    std::printf(
        "\nEvidence of the streams found, in bits: least %.1f, 0.1 %% %.1f, 1 %% %.1f, median "
        "%.1f\n",
        foundEvidence.front(), at(0.001), at(0.01), at(0.5));
  }
  std::printf("\nRows that are no planted stream: %llu (streams below 256 bytes planted: %llu)\n\n",
              static_cast<unsigned long long>(falseRows), static_cast<unsigned long long>(small));

  // False streams and speed: filler alone, one thread.
  std::printf("## Filler alone: %zu MiB of each kind, one thread\n\n", fillerMib);
  std::printf("| filler | false streams | per 256 MiB | MB/s |\n|---|---|---|---|\n");
  scan::ScanOptions one;
  one.threads = 1;
  for (int f = 0; f < static_cast<int>(Filler::kCount); ++f) {
    scan_corpus::Rng rng(seed * 7919 + static_cast<std::uint64_t>(f));
    const auto filler = static_cast<Filler>(f);
    const auto bytes = scan_corpus::MakeFiller(filler, fillerMib << 20, rng);
    const auto start = std::chrono::steady_clock::now();
    const auto rows = scan::ScanBytes(bytes.data(), bytes.size(), one);
    const double seconds = Seconds(start);
    DumpRows(rowsOut, (std::string("filler ") + scan_corpus::FillerName(filler)).c_str(), rows);
    std::printf("| %s | %zu | %.2f | %.0f |\n", scan_corpus::FillerName(filler), rows.size(),
                static_cast<double>(rows.size()) * 256.0 / static_cast<double>(fillerMib),
                static_cast<double>(bytes.size()) / 1e6 / seconds);
    for (std::size_t r = 0; r < rows.size() && r < 5; ++r) {
      std::fprintf(stderr, "false: %s offset %llu header %u in %llu evidence %.1f\n",
                   scan_corpus::FillerName(filler), static_cast<unsigned long long>(rows[r].offset),
                   rows[r].header, static_cast<unsigned long long>(rows[r].inLength),
                   rows[r].EvidenceBits());
    }
    std::fflush(stdout);
  }
  if (rowsOut != nullptr && std::fclose(rowsOut) != 0) return 2;
  return 0;
}
