// The readers of the game configuration's "game" and "areas" sections, which fill
// many members of the record at once.
#pragma once

#include <nlohmann/json.hpp>

#include "config/norm_rect.h"

namespace tallyrig::config {

struct GameConfig;

// "game": the five texts and the two counts, without range checks.
void parseGameSection(const nlohmann::json& root, GameConfig& config);

// "areas": the show-card block, the named areas with the show-card areas added, the
// block and text-check rectangles. Its "turnPrompt" rectangle goes to
// turnPromptRect for the turn-prompt reader.
void parseAreasSection(const nlohmann::json& root, GameConfig& config, OptionalNormRect& turnPromptRect);

}  // namespace tallyrig::config
