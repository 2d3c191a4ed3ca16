#include "info/ITokenTableWriter.h"

#include <cstring>

namespace info {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Stores the text of a string literal at out and returns the end.
template <std::size_t kSize>
char* PutLiteral(char* out, const char (&text)[kSize]) {
  std::memcpy(out, text, kSize - 1);
  return out + kSize - 1;
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Stores the count digits of value, which has that many, so that they end at end.
template <typename Word>
void PutDigits(Word value, char* end, std::size_t count) {
  char* at = end;
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--at = kPairs[pair + 1];
    *--at = kPairs[pair];
  }
  if (count == 1) *--at = static_cast<char>('0' + value);
}

// Stores value, not negative, in decimal at out and returns the end: two digits at a time, and in
// 32-bit arithmetic below 10^9, as most of the token table's bytes are digits of such numbers.
template <typename Number>
char* PutNumber(Number number, char* out) {
  const auto value = static_cast<std::uint64_t>(number);
  if (value < 1000000000) {
    const auto small = static_cast<std::uint32_t>(value);
    std::size_t count = 1;
    if (small >= 10) count = 2;
    if (small >= 100) count = 3;
    if (small >= 1000) count = 4;
    if (small >= 10000) count = 5;
    if (small >= 100000) count = 6;
    if (small >= 1000000) count = 7;
    if (small >= 10000000) count = 8;
    if (small >= 100000000) count = 9;
    PutDigits(small, out + count, count);
    return out + count;
  }
  std::size_t count = 10;
  for (std::uint64_t bound = 10000000000; count < 20 && value >= bound; bound *= 10) ++count;
  PutDigits(value, out + count, count);
  return out + count;
}

// Stores the row's input bytes as upper-case hex pairs separated by single spaces at out and
// returns the end.
char* PutInBytes(const TokenRow& row, char* out) {
  if (row.inCount == 0) return out;
  *out++ = kHexDigits[row.inBytes[0] >> 4];
  *out++ = kHexDigits[row.inBytes[0] & 0xF];
  for (std::uint8_t i = 1; i < row.inCount; ++i) {
    *out++ = ' ';
    *out++ = kHexDigits[row.inBytes[i] >> 4];
    *out++ = kHexDigits[row.inBytes[i] & 0xF];
  }
  return out;
}

// Stores a length, 0 to 18, at out and returns the end.
char* PutLength(std::int32_t length, char* out) {
  if (length >= 10) {
    *out++ = '1';
    length -= 10;
  }
  *out++ = static_cast<char>('0' + length);
  return out;
}

// Stores the name of kind, TraceKindName's, at out and returns the end.
char* PutKind(TraceKind kind, char* out) {
  switch (kind) {
    case TraceKind::kHeader:
      return PutLiteral(out, "header");
    case TraceKind::kFlags:
      return PutLiteral(out, "flags");
    case TraceKind::kLiteral:
      return PutLiteral(out, "literal");
    case TraceKind::kReference:
      return PutLiteral(out, "reference");
    case TraceKind::kEof:
      break;
  }
  return PutLiteral(out, "eof");
}

}  // namespace

void ITokenTableWriter::Counter::Reset(std::uint64_t value) {
  value_ = value;
  size_ = static_cast<std::size_t>(PutNumber(value, digits_) - digits_);
}

char* ITokenTableWriter::Tsv(const TokenRow& row, char* out) {
  out = line_.Put(row.line, out);
  *out++ = '\t';
  out = inOffset_.Put(static_cast<std::uint64_t>(row.inOffset), out);
  *out++ = '\t';
  out = PutInBytes(row, out);
  *out++ = '\t';
  out = PutKind(row.kind, out);
  *out++ = '\t';
  if (row.HasOutput()) {
    out = outOffset_.Put(static_cast<std::uint64_t>(row.outOffset), out);
    *out++ = '\t';
    out = PutLength(row.outLength, out);
  } else {
    *out++ = '\t';
  }
  *out++ = '\t';
  if (row.kind == TraceKind::kReference) {
    out = PutNumber(row.windowPos, out);
    *out++ = '\t';
    out = row.source < 0 ? PutLiteral(out, "zeros") : PutNumber(row.source, out);
    out = row.overlap ? PutLiteral(out, "\t1\t") : PutLiteral(out, "\t0\t");
  } else {
    out = PutLiteral(out, "\t\t\t");
  }
  // The text goes where it belongs; the row's room holds its NUL too.
  out += TraceText(row.item, out);
  *out++ = '\n';
  return out;
}

char* ITokenTableWriter::Json(const TokenRow& row, char* out) {
  out = line_.Put(row.line, PutLiteral(out, "{\"line\":"));
  out = inOffset_.Put(static_cast<std::uint64_t>(row.inOffset), PutLiteral(out, ",\"in_offset\":"));
  out = PutLiteral(out, ",\"in_bytes\":");
  if (row.inCount == 0) {
    out = PutLiteral(out, "null");
  } else {
    *out++ = '"';
    out = PutInBytes(row, out);
    *out++ = '"';
  }
  out = PutKind(row.kind, PutLiteral(out, R"(,"kind":")"));
  out = PutLiteral(out, R"(","out_offset":)");
  if (row.HasOutput()) {
    out = outOffset_.Put(static_cast<std::uint64_t>(row.outOffset), out);
    out = PutLength(row.outLength, PutLiteral(out, ",\"out_length\":"));
  } else {
    out = PutLiteral(out, "null,\"out_length\":null");
  }
  if (row.kind == TraceKind::kReference) {
    out = PutNumber(row.windowPos, PutLiteral(out, ",\"window_pos\":"));
    out = PutLiteral(out, ",\"source\":");
    out = row.source < 0 ? PutLiteral(out, "\"zeros\"") : PutNumber(row.source, out);
    out =
        row.overlap ? PutLiteral(out, ",\"overlap\":true") : PutLiteral(out, ",\"overlap\":false");
  } else {
    out = PutLiteral(out, R"(,"window_pos":null,"source":null,"overlap":null)");
  }
  out = PutLiteral(out, R"(,"text":")");
  // Trace texts are printable ASCII, and only a literal's shows a byte of the data itself, as
  // its first character: a quote or a backslash there is the one thing to escape.
  if (row.kind == TraceKind::kLiteral && (row.item.first == '"' || row.item.first == '\\')) {
    *out++ = '\\';
  }
  out += TraceText(row.item, out);
  return PutLiteral(out, "\"}\n");
}

}  // namespace info
