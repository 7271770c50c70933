// Keyword search in recognised text: exact on Unicode code points, whitespace ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrig::text {

// Code points of UTF-8 text without whitespace. Lenient: continuation bytes are not
// checked and over-long forms pass; a byte that starts no complete sequence gives
// U+FFFD and decoding goes on at the next byte.
std::vector<uint32_t> utf8ToCodePoints(std::string_view text);

// Whether any keyword occurs in the text as a contiguous run of code points.
// No case, width or normalisation folding; empty and all-whitespace keywords never match.
bool containsAnyKeyword(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace tallyrig::text
