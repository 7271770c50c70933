// Whether a game is Guandan, which looks for its cards by keyword-direct rules only
// and has its dealer hand scanned to the right.
#pragma once

#include <string_view>

namespace tallyrig::config {

// True when the game name or mode contains "掼蛋" or "惯蛋" (byte substrings).
bool isGuandanGame(std::string_view gameName, std::string_view gameMode);

}  // namespace tallyrig::config
