// The "runtimeConfig" section (vote confirmation and card-suit overrides) and the
// "runtimeCapabilities" section of the game configuration; keys in snake_case.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "config/card_suit_settings.h"

namespace tallyrig::config {

struct ConfirmationTargets {
  int32_t& minConfirmVotes;
  std::string& reason;
};

// "confirmation" ("min_confirm_votes" integer, "reason" string) and "card_suit":
// an object there marks cardSuit present (valid) and sets each member given in its
// type, unchanged; the resolver clamps them later.
void parseRuntimeConfig(const nlohmann::json& root, const ConfirmationTargets& confirmation,
                        CardSuitScriptSettings& cardSuit);

// "card_suit" and "wild_joker" booleans.
void parseRuntimeCapabilities(const nlohmann::json& root, bool& cardSuit, bool& wildJoker);

}  // namespace tallyrig::config
