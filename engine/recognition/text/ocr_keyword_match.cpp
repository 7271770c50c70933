/*
 * Decodes recognised text and keywords to code points without whitespace, then looks for a keyword
 * as a contiguous run; both sides go through the same decoder, so spacing cannot keep them apart.
 */
#include "recognition/text/ocr_keyword_match.h"

#include <algorithm>

namespace tallyrig::text {
namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool isDroppedWhitespace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the sequence a lead byte starts, or 0 for a byte that starts none.
size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::vector<uint32_t> utf8ToCodePoints(std::string_view text) {
  static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::vector<uint32_t> codePoints;
  codePoints.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = sequenceLength(lead);
    uint32_t codePoint = kReplacementCharacter;
    size_t consumed = 1;
    // A sequence cut off by the end of the text uses up only its lead byte. A final E4 BD
    // therefore gives two replacement characters, one for each byte.
    if (length != 0 && text.size() - i >= length) {
      codePoint = lead & kLeadMask[length];
      for (size_t k = 1; k < length; ++k) {
        // Each following byte adds its low six bits: C3 A9 starts with 3 and becomes 3 x 64 + 41 =
        // 233, U+00E9.
        codePoint = (codePoint << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
      }
      consumed = length;
    }
    i += consumed;
    if (!isDroppedWhitespace(codePoint)) codePoints.push_back(codePoint);
  }
  return codePoints;
}

bool containsAnyKeyword(std::string_view text, const std::vector<std::string>& keywords) {
  const std::vector<uint32_t> haystack = utf8ToCodePoints(text);
  if (haystack.empty() || keywords.empty()) return false;
  for (const std::string& keyword : keywords) {
    const std::vector<uint32_t> needle = utf8ToCodePoints(keyword);
    // std::search finds an empty needle at the start of any text, so it must be skipped here.
    if (needle.empty() || needle.size() > haystack.size()) continue;
    if (std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
        haystack.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace tallyrig::text
