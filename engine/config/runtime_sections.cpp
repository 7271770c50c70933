#include "config/runtime_sections.h"

#include <optional>
#include <string_view>

#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

void readOptionalBool(const nlohmann::json& object, std::string_view key, std::optional<bool>& target) {
  bool value = false;
  if (readBoolStatus(object, key, value) == MemberStatus::kRead) target = value;
}

void readOptionalNumber(const nlohmann::json& object, std::string_view key, std::optional<double>& target) {
  double value = 0.0;
  if (readDoubleStatus(object, key, value) == MemberStatus::kRead) target = value;
}

void parseCardSuit(const nlohmann::json& section, CardSuitScriptSettings& cardSuit) {
  cardSuit = {};
  cardSuit.valid = true;
  readOptionalBool(section, "enabled", cardSuit.enabled);
  readOptionalBool(section, "dealer_hand_scan_right", cardSuit.dealer_hand_scan_right);
  readOptionalBool(section, "wild_joker_enabled", cardSuit.wild_joker_enabled);
  readOptionalBool(section, "boundary_expansion_enabled", cardSuit.boundary_expansion_enabled);
  readOptionalNumber(section, "below_width_factor", cardSuit.below_width_factor);
  readOptionalNumber(section, "below_height_factor", cardSuit.below_height_factor);
  readOptionalNumber(section, "right_width_factor", cardSuit.right_width_factor);
  readOptionalNumber(section, "right_height_factor", cardSuit.right_height_factor);
  readOptionalNumber(section, "max_width_factor", cardSuit.max_width_factor);
  readOptionalNumber(section, "max_height_factor", cardSuit.max_height_factor);
  readOptionalNumber(section, "below_max_glyph_height_factor", cardSuit.below_max_glyph_height_factor);
  readOptionalNumber(section, "right_max_glyph_height_factor", cardSuit.right_max_glyph_height_factor);
  readOptionalNumber(section, "max_mse_exclusive", cardSuit.max_mse_exclusive);
  readOptionalNumber(section, "red_min_margin", cardSuit.red_min_margin);
  readOptionalNumber(section, "black_min_margin", cardSuit.black_min_margin);
}

}  // namespace

void parseRuntimeConfig(const nlohmann::json& root, const ConfirmationTargets& confirmation,
                        CardSuitScriptSettings& cardSuit) {
  const nlohmann::json* runtime = findObjectMember(root, "runtimeConfig");
  if (runtime == nullptr) return;
  if (const nlohmann::json* section = findObjectMember(*runtime, "confirmation")) {
    readIntMember(*section, "min_confirm_votes", confirmation.minConfirmVotes);
    readStringMember(*section, "reason", confirmation.reason);
  }
  if (const nlohmann::json* section = findObjectMember(*runtime, "card_suit")) parseCardSuit(*section, cardSuit);
}

void parseRuntimeCapabilities(const nlohmann::json& root, bool& cardSuit, bool& wildJoker) {
  const nlohmann::json* capabilities = findObjectMember(root, "runtimeCapabilities");
  if (capabilities == nullptr) return;
  readBoolMember(*capabilities, "card_suit", cardSuit);
  readBoolMember(*capabilities, "wild_joker", wildJoker);
}

}  // namespace tallyrig::config
