// Game-name tests that rules of the engine depend on, each a byte-substring test of
// the game name and the game mode.
#pragma once

#include <string_view>

namespace tallyrig::config {

// Guandan looks for its cards by keyword-direct rules only and has its dealer hand
// scanned to the right: the name or mode contains "掼蛋" or "惯蛋".
bool isGuandanGame(std::string_view gameName, std::string_view gameMode);

// The name or mode contains "干瞪眼"; the special-area rules depend on it.
bool isGanDengYanGame(std::string_view gameName, std::string_view gameMode);

}  // namespace tallyrig::config
