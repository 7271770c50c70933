/*
 * Brings card spellings to the texts the overlay shows, in two strengths. normalizeJokerLetter
 * rewrites a lone joker letter and lets other texts through; normalizeCardText applies it first,
 * then accepts a canonical text or a lower-cased alias and refuses the rest. Both work from
 * constant tables and keep nothing between calls.
 */
#include "tracking/card_text.h"

#include <array>
#include <string_view>
#include <utility>

#include "tracking/blank_text.h"

namespace tallyrig::tracking {
namespace {

constexpr std::string_view kBigJoker = "大王";
constexpr std::string_view kSmallJoker = "小王";

constexpr std::array<std::string_view, 15> kCanonicalTexts = {"2",  "3", "4", "5", "6", "7",       "8",        "9",
                                                              "10", "J", "Q", "K", "A", kBigJoker, kSmallJoker};

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kAliases = {{
    {"two", "2"},
    {"three", "3"},
    {"four", "4"},
    {"five", "5"},
    {"six", "6"},
    {"seven", "7"},
    {"eight", "8"},
    {"nine", "9"},
    {"ten", "10"},
    {"j", "J"},
    {"q", "Q"},
    {"k", "K"},
    {"a", "A"},
    {"d", kBigJoker},
    {"x", kSmallJoker},
}};

// Shifts a to z alone, so the bytes of a multi-byte text such as "大王" pass through unchanged
// whatever the locale.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string normalizeJokerLetter(const std::string& text) {
  const std::string_view trimmed = trimBlanks(text);
  if (trimmed.size() == 1) {
    const char letter = upperAscii(trimmed.front());
    if (letter == 'D') return std::string(kBigJoker);
    if (letter == 'X') return std::string(kSmallJoker);
  }
  return text;
}

std::optional<std::string> normalizeCardText(const std::string& text) {
  std::string normalized = normalizeJokerLetter(text);
  for (std::string_view canonical : kCanonicalTexts) {
    if (normalized == canonical) return normalized;
  }
  // Lower-casing must follow the canonical check, whose ranks are upper case: "q" misses there,
  // then matches its alias and gives "Q".
  for (char& c : normalized) c = lowerAscii(c);
  for (const auto& [alias, canonical] : kAliases) {
    if (normalized == alias) return std::string(canonical);
  }
  return std::nullopt;
}

}  // namespace tallyrig::tracking
