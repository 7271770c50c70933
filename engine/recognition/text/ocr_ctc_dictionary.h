// The recognition model's character list. Class 0 is the CTC blank, classes 1..N
// are the N characters in the list's order, class N + 1 is the space. The list is
// the model's own (src/model/ppocrv4_keys.txt, one character a line) and must be
// replaced together with the model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyrig::text {

// Path of the embedded character list.
inline constexpr const char* kCtcDictionaryResource = "src/model/ppocrv4_keys.txt";

// The characters as UTF-8 texts, read once from the embedded list; empty when the
// list was not embedded.
const std::vector<std::string>& ctcDictionary();

// Number of recognition classes: the dictionary size plus the blank and the space.
int ctcClassCount();

// Splits a character list (one entry a line, "\n" or "\r\n"; a final line break is
// optional) into its entries.
std::vector<std::string> parseCtcDictionary(std::string_view text);

}  // namespace tallyrig::text
