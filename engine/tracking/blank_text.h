// The blanks of script texts: bytes 9 to 13 and 28 to 32 (tabs, line breaks, the
// ASCII separators and the space).
#pragma once

#include <string_view>

namespace tallyrig::tracking {

constexpr bool isBlankByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 9 && byte <= 13) || (byte >= 28 && byte <= 32);
}

// True when the text has at least one byte that is not a blank.
constexpr bool hasNonBlank(std::string_view text) {
  for (char c : text) {
    if (!isBlankByte(c)) return true;
  }
  return false;
}

// The text without blanks at either end.
constexpr std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace tallyrig::tracking
