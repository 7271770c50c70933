/*
 * Turns the colour-rule section into rule lists and an evidence block. Each list goes through one
 * array parser, which builds its rules element by element, so the size cap and the treatment of
 * odd elements are the same everywhere. Lists and evidence are written straight into the caller's
 * objects, and a member that is missing leaves what was there.
 */
#include "config/color_rule_config.h"

#include <algorithm>
#include <string>

#include "config/member_readers.h"

namespace tallyrig::config {
namespace {

// "r", "g" or "b" in either case; longer names such as "red" are not channels.
std::optional<int32_t> channelIndex(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // The reference avoids a copy, but get_ref throws on a value that is not a string, so the type
  // test has to come first.
  const std::string& name = value->get_ref<const std::string&>();
  if (name.size() != 1) return std::nullopt;
  switch (name[0]) {
    case 'r': case 'R': return 0;
    case 'g': case 'G': return 1;
    case 'b': case 'B': return 2;
    default: return std::nullopt;
  }
}

// Plain bounds keep the defaults of ColorRule when missing or mistyped, while the optional limits
// end up unset, so having no limit stays distinct from a limit of 0.
ColorRule parseColorRule(const nlohmann::json& object) {
  ColorRule rule;
  if (!object.is_object()) return rule;
  readStringMember(object, "id", rule.id);
  readIntMember(object, "rMin", rule.r_min);
  readIntMember(object, "rMax", rule.r_max);
  readIntMember(object, "gMin", rule.g_min);
  readIntMember(object, "gMax", rule.g_max);
  readIntMember(object, "bMin", rule.b_min);
  readIntMember(object, "bMax", rule.b_max);
  readOptionalInt(object, "maxChannelDelta", rule.max_channel_delta);
  rule.dominant_channel = channelIndex(findMember(object, "dominantChannel"));
  readOptionalInt(object, "minDominance", rule.min_dominance);
  readOptionalInt(object, "rMinusGMin", rule.r_minus_g_min);
  readOptionalInt(object, "rMinusGMax", rule.r_minus_g_max);
  readOptionalInt(object, "rMinusBMin", rule.r_minus_b_min);
  readOptionalInt(object, "rMinusBMax", rule.r_minus_b_max);
  readOptionalInt(object, "gMinusBMin", rule.g_minus_b_min);
  readOptionalInt(object, "gMinusBMax", rule.g_minus_b_max);
  return rule;
}

// An array replaces the whole list, so an empty array clears it; any other type, or no member,
// keeps the present rules.
void replaceIfArray(const nlohmann::json& object, std::string_view key,
                    std::vector<ColorRule>& list) {
  const nlohmann::json* value = findMember(object, key);
  if (value != nullptr && value->is_array()) list = parseColorRuleList(*value);
}

void parseEvidence(const nlohmann::json& colorRules, ColorRuleEvidence& evidence) {
  const nlohmann::json* block = findObjectMember(colorRules, "evidence");
  if (block == nullptr) return;
  readBoolMember(*block, "enabled", evidence.enabled);
  readIntMember(*block, "minPoints", evidence.min_points);
  readBoolMember(*block, "applyToHand", evidence.apply_to_hand);
  readBoolMember(*block, "includeDefaults", evidence.include_defaults);
  replaceIfArray(*block, "rules", evidence.rules);
}

}  // namespace

void readOptionalInt(const nlohmann::json& object, std::string_view key, std::optional<int32_t>& target) {
  int32_t value = 0;
  // Unlike readIntMember, a failed read clears the old value here, so the target depends on this
  // document alone.
  if (readIntStatus(object, key, value) == MemberStatus::kRead) {
    target = value;
  } else {
    target.reset();
  }
}

std::vector<ColorRule> parseColorRuleList(const nlohmann::json& array) {
  std::vector<ColorRule> rules;
  if (!array.is_array()) return rules;
  // Bounded by the cap so that a huge array does not reserve room for elements the loop drops.
  rules.reserve(std::min(array.size(), kMaxColorRuleListSize));
  for (const nlohmann::json& element : array) {
    // Elements that are not objects use up places too: of 300 elements the first 256 give rules
    // and the last 44 are ignored silently.
    if (rules.size() >= kMaxColorRuleListSize) break;
    rules.push_back(parseColorRule(element));
  }
  return rules;
}

void parseColorRulesSection(const nlohmann::json& root, const ColorRuleListTargets& lists,
                            ColorRuleEvidence& evidence) {
  const nlohmann::json* colorRules = findObjectMember(root, "colorRules");
  if (colorRules == nullptr) return;
  replaceIfArray(*colorRules, "active", lists.active);
  replaceIfArray(*colorRules, "keywordDirect", lists.keywordDirect);
  replaceIfArray(*colorRules, "universalCandidates", lists.universalCandidates);
  replaceIfArray(*colorRules, "negativeUiRing", lists.negativeUiRing);
  parseEvidence(*colorRules, evidence);
}

}  // namespace tallyrig::config
