// The colour-rule groups and the evidence block the preprocessing script answers
// through "active_region_color_rules".
#pragma once

#include <string>
#include <vector>

#include "common/color_rule.h"

namespace tallyrig::config {

struct ColorRuleGroup {
  bool matched = false;
  std::vector<std::string> matched_keywords;
  std::vector<ColorRule> rules;
};

struct EvidenceColorRules {
  bool enabled = true;
  int32_t min_points = 1;
  bool apply_to_hand = true;
  bool include_defaults = true;
  std::vector<ColorRule> rules;
};

struct ActiveRegionColorRules {
  bool ok = false;
  std::string error;
  ColorRuleGroup keyword_direct;
  ColorRuleGroup universal_candidates;
  ColorRuleGroup negative_ui_rings;
  EvidenceColorRules evidence;
};

// Evidence rules for region analysis: the built-in rules first when the block
// asks for them, and always when the script gave none. Only the rule lists and
// include_defaults are read here.
std::vector<ColorRule> buildEvidenceRules(const EvidenceColorRules& evidence);

}  // namespace tallyrig::config
