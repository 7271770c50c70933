// Card texts as the overlay shows them: "2".."10", "J", "Q", "K", "A", "大王", "小王".
#pragma once

#include <optional>
#include <string>

namespace tallyrig::tracking {

// A text that is "D" or "X" once its blanks are trimmed and its letters upper-cased
// becomes "大王" or "小王"; every other text comes back exactly as given.
std::string normalizeJokerLetter(const std::string& text);

// The canonical text of a card: a canonical text itself (after the joker rule), or one
// of the aliases "two".."ten", "j", "q", "k", "a", "d", "x" in any letter case;
// anything else (a colour letter in front, blanks around a rank) gives nothing.
std::optional<std::string> normalizeCardText(const std::string& text);

}  // namespace tallyrig::tracking
