#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "view/IReportSink.h"
#include "view/ReportData.h"

// A compressed stream that a report maps: its bytes, the digest of their decode, and the name
// the page gives it.
struct ReportStream {
  const report_data::Digest& digest;
  const std::vector<std::uint8_t>& input;
  // The path as given, or "standard input" for "-".
  std::string name;
  // Whether it came from standard input, which the page names no file after.
  bool standardInput = false;
  // For a stream inside a larger file: where its header starts in the file, which the input pane
  // counts from; that it ends at its header's length; and how many of the file's bytes follow
  // input, up to 8, for the rule that a group starts while 9 bytes remain.
  std::uint64_t base = 0;
  bool endsAtHeader = false;
  std::int64_t beyond = 0;
};

// Writes the report to sink as it goes: one self-contained HTML page (style, script and data
// inline, nothing fetched) that maps stream.
void RenderReport(const ReportStream& stream, IReportSink& sink);

// Writes the report of two streams to sink: the page of a, with b beside it and the differences
// of the two, aligned by output offset, as the library finds them. Past a budget of twice the two
// inputs the differences are counted but not written, so the report stays within its bound.
void RenderDiffReport(const ReportStream& a, const ReportStream& b, IReportSink& sink);

// size bytes at bytes in base64, with padding and no line breaks.
std::string Base64(const std::uint8_t* bytes, std::size_t size);

// text as the body of a JSON string, safe inside an HTML script element: quotes, backslashes,
// control characters, '<', '>' and '&' escaped, and bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& text);
