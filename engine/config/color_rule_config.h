// The "colorRules" section of the game configuration: four rule lists and the
// evidence block, each rule an object with camelCase channel bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/color_rule.h"
#include "config/color_rule_groups.h"

namespace tallyrig::config {

constexpr size_t kMaxColorRuleListSize = 256;

// The configuration's evidence block has the form and defaults of the one the
// preprocessing script answers, so both use one record.
using ColorRuleEvidence = EvidenceColorRules;

// The four lists of the section, in document order.
struct ColorRuleListTargets {
  std::vector<ColorRule>& active;
  std::vector<ColorRule>& keywordDirect;
  std::vector<ColorRule>& universalCandidates;
  std::vector<ColorRule>& negativeUiRing;
};

// A JSON integer sets target; anything else (a missing member included) unsets it.
void readOptionalInt(const nlohmann::json& object, std::string_view key, std::optional<int32_t>& target);

// One rule per element, at most kMaxColorRuleListSize; elements that are not objects
// give rules without any bound. Anything but an array gives an empty list.
std::vector<ColorRule> parseColorRuleList(const nlohmann::json& array);

// Reads root."colorRules"; without that object everything stays as it is.
void parseColorRulesSection(const nlohmann::json& root, const ColorRuleListTargets& lists,
                            ColorRuleEvidence& evidence);

}  // namespace tallyrig::config
