#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/ITokenTable.h"

// The report: one self-contained HTML page (style, script, charts and data inline, nothing
// fetched) that shows table, decoded from input, which is named inputName.
std::string RenderReport(const ITokenTable& table, const std::vector<std::uint8_t>& input,
                         const std::string& inputName);

// bytes in base64, with padding and no line breaks.
std::string Base64(const std::vector<std::uint8_t>& bytes);

// text as the body of a JSON string, safe inside an HTML script element: quotes, backslashes,
// control characters, '<', '>' and '&' escaped, and bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonString(const std::string& text);

// The 32-bit FNV-1a hash of bytes, by which the page checks the output it rebuilds.
std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes);
