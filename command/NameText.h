#pragma once

#include <cstddef>
#include <string>

// A path as the programs other than the decoder show it in text: one field of one line,
// whatever bytes the path holds, so that no name can split a row or pass for a message.

// Decodes the well-formed UTF-8 sequence that starts at text[at]: returns its length, 1 to 4,
// with its code point in codePoint; 0 when the byte there starts none (a stray continuation
// byte, an overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t DecodeUtf8(const std::string& text, std::size_t at, char32_t& codePoint);

// name as a line of text shows it. As it is when it is not empty, neither starts nor ends with a
// space, and holds well-formed UTF-8 only, without a double quote, a control character (U+0000
// to U+001F, U+007F to U+009F) or a line or paragraph separator (U+2028, U+2029). Otherwise
// between double quotes, the rest as it is but for \" and \\ for the quote and the backslash,
// \a \b \t \n \v \f \r for those controls, and \xHH, two hex digits, for each byte of any other
// control or separator and for each byte that is not well-formed UTF-8. So a name that starts
// with a quote has been quoted, and one that does not is exactly the path.
std::string QuotedName(const std::string& name);
