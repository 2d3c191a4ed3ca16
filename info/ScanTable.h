#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/Scan.h"

// The rows of `quorlex-info --scan`, the streams found inside files, as TSV or JSON Lines with the
// same keys: file, offset, header, in_length, evidence_bits and preview; numbers decimal.
namespace info {

// The header line of the TSV.
inline constexpr const char* kScanHeader =
    "file\toffset\theader\tin_length\tevidence_bits\tpreview\n";

// What the first decoded bytes of a stream are: the name of the format they are known to start
// ("ELF", "PNG", "ZIP", "gzip" and the like), else, when they are printable text (tabs and line
// ends included), the text as QuotedName shows it, one field of one line; else "bytes" and their
// first 16 in hexadecimal.
std::string PreviewText(const std::uint8_t* bytes, std::size_t size);

// evidence, in 1/64 bit, in bits with two decimals rounded half up, the same on every host.
std::string EvidenceText(std::int64_t evidence);

// The TSV row of row, found in file, shown as QuotedName shows it.
void AppendScanTsv(const std::string& file, const scan::StreamRow& row, std::string& out);

// The JSON object of row, found in file, on a line of its own.
void AppendScanJson(const std::string& file, const scan::StreamRow& row, std::string& out);

}  // namespace info
