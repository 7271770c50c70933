// Game tests that the pipeline's special-area rules depend on.
#pragma once

#include <string_view>

namespace tallyrig::pipeline {

// True when the game name or the game mode contains "干瞪眼" (a byte-substring test).
bool isGanDengYanGame(std::string_view gameName, std::string_view gameMode);

}  // namespace tallyrig::pipeline
