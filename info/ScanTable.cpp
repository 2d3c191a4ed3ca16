#include "info/ScanTable.h"

#include <cstring>

#include "command/NameText.h"
#include "info/InfoFormat.h"

namespace info {
namespace {

// The formats a file is known by from its first bytes.
struct Signature {
  const char* bytes;
  std::size_t size;
  const char* name;
};
constexpr Signature kSignatures[] = {
    {"\x7F\x45LF", 4, "ELF"},
    {"\x89PNG\r\n\x1A\n", 8, "PNG"},
    {"PK\x03\x04", 4, "ZIP"},
    {"PK\x05\x06", 4, "ZIP"},
    {"\x1F\x8B", 2, "gzip"},
    {"\xFD\x37zXZ", 5, "xz"},
    {"BZh", 3, "bzip2"},
    {"7z\xBC\xAF\x27\x1C", 6, "7z"},
    {"\x28\xB5\x2F\xFD", 4, "zstd"},
    {"%PDF-", 5, "PDF"},
    {"GIF87a", 6, "GIF"},
    {"GIF89a", 6, "GIF"},
    {"\xFF\xD8\xFF", 3, "JPEG"},
    {"RIFF", 4, "RIFF"},
    {"MZ", 2, "MZ executable"},
    {"\xCA\xFE\xBA\xBE", 4, "Mach-O or Java class"},
    {"\xCF\xFA\xED\xFE", 4, "Mach-O"},
    {"\xCE\xFA\xED\xFE", 4, "Mach-O"},
    {"SQLite format 3", 15, "SQLite"},
    {"OggS", 4, "Ogg"},
    {"fLaC", 4, "FLAC"},
    {"ID3", 3, "MP3"},
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// How many bytes of a preview are shown in hexadecimal.
constexpr std::size_t kHexPreview = 16;

bool Printable(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

std::string PreviewText(const std::uint8_t* bytes, std::size_t size) {
  for (const Signature& signature : kSignatures) {
    if (size >= signature.size && std::memcmp(bytes, signature.bytes, signature.size) == 0) {
      return signature.name;
    }
  }
  bool text = size != 0;
  for (std::size_t k = 0; k < size && text; ++k) text = Printable(bytes[k]);
  if (text) return QuotedName(std::string(reinterpret_cast<const char*>(bytes), size));
  std::string hex = "bytes";
  for (std::size_t k = 0; k < size && k < kHexPreview; ++k) {
    hex += ' ';
    hex += kHexDigits[bytes[k] >> 4];
    hex += kHexDigits[bytes[k] & 0xF];
  }
  return hex;
}

std::string EvidenceText(std::int64_t evidence) {
  // Negated in unsigned arithmetic, which holds the magnitude of the most negative value too.
  auto magnitude = static_cast<std::uint64_t>(evidence);
  if (evidence < 0) magnitude = ~magnitude + 1;
  const std::uint64_t units = scan::kUnitsPerBit;
  // At most 63/64 of a bit is left over, which rounds to .98: never to a whole bit more.
  const std::uint64_t hundredths = ((magnitude % units) * 200 + units) / (2 * units);
  std::string text = evidence < 0 ? "-" : "";
  text += std::to_string(magnitude / units) + '.';
  if (hundredths < 10) text += '0';
  return text + std::to_string(hundredths);
}

void AppendScanTsv(const std::string& file, const scan::StreamRow& row, std::string& out) {
  out += QuotedName(file);
  out += '\t';
  out += std::to_string(row.offset);
  out += '\t';
  out += std::to_string(row.header);
  out += '\t';
  out += std::to_string(row.inLength);
  out += '\t';
  out += EvidenceText(row.evidence);
  out += '\t';
  out += PreviewText(row.preview, row.previewSize);
  out += '\n';
}

void AppendScanJson(const std::string& file, const scan::StreamRow& row, std::string& out) {
  out += "{\"file\":";
  AppendJsonString(file, out);
  out += ",\"offset\":";
  out += std::to_string(row.offset);
  out += ",\"header\":";
  out += std::to_string(row.header);
  out += ",\"in_length\":";
  out += std::to_string(row.inLength);
  out += ",\"evidence_bits\":";
  out += EvidenceText(row.evidence);
  out += ",\"preview\":";
  AppendJsonString(PreviewText(row.preview, row.previewSize), out);
  out += "}\n";
}

}  // namespace info
