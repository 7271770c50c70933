/*
 * Splits the embedded character list into entries once and derives the class count from it, so an
 * entry's position fixes its class number.
 */
#include "recognition/text/ocr_ctc_dictionary.h"

#include "common/embedded_resources.h"

namespace tallyrig::text {

std::vector<std::string> parseCtcDictionary(std::string_view text) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines stay as entries, because dropping one would shift the class of each entry after
    // it.
    entries.emplace_back(line);
    start = end + 1;
  }
  return entries;
}

const std::vector<std::string>& ctcDictionary() {
  static const std::vector<std::string> dictionary =
      parseCtcDictionary(embeddedResource(kCtcDictionaryResource));
  return dictionary;
}

int ctcClassCount() { return static_cast<int>(ctcDictionary().size()) + 2; }

}  // namespace tallyrig::text
