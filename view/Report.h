#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "view/IReportSink.h"
#include "view/ReportData.h"

// Writes the report to sink as it goes: one self-contained HTML page (style, script and data
// inline, nothing fetched) that maps input, which is named inputName and summarized in digest.
void RenderReport(const report_data::Digest& digest, const std::vector<std::uint8_t>& input,
                  const std::string& inputName, IReportSink& sink);

// size bytes at bytes in base64, with padding and no line breaks.
std::string Base64(const std::uint8_t* bytes, std::size_t size);

// text as the body of a JSON string, safe inside an HTML script element: quotes, backslashes,
// control characters, '<', '>' and '&' escaped, and bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& text);
