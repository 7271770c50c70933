/*
 * Turns a script's colour-rule table into typed records, member by member.
 * readActiveRegionColorRules picks the groups and the evidence block, readColorRuleGroup and
 * readEvidence both get their rules through readColorRules, and that builds one ColorRule per
 * object in the list. The small readers return an empty optional for a missing or wrongly typed
 * member, and the caller then chooses the default, so one bad member does not discard its
 * neighbours. No state is kept between calls.
 */
#include "prepro/color_rule_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrig::prepro {

namespace {

using lua::LuaValue;

// Accepts null so that the result of find can be passed straight in; a true answer also means the
// pointer may be dereferenced.
bool isKind(const LuaValue* value, LuaValue::Kind kind) {
  return value != nullptr && value->kind == kind;
}

// An integer, or a finite number truncated toward zero, that fits int32.
std::optional<int32_t> readInt32(const LuaValue& object, std::string_view key) {
  const LuaValue* member = object.find(key);
  if (member == nullptr) return std::nullopt;
  const std::optional<int64_t> value = member->toInteger();
  // Checked before the narrowing cast: 2147483648 counts as missing instead of wrapping to a
  // negative number.
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

// Strict about the type: a number 1 or a text "true" is no boolean and leaves the caller's default
// in force.
std::optional<bool> readBool(const LuaValue& object, std::string_view key) {
  const LuaValue* member = object.find(key);
  if (!isKind(member, LuaValue::Kind::Bool)) return std::nullopt;
  return member->boolValue;
}

// -1 means the bound is absent. A script cannot produce it by value, since present numbers are
// clamped first: -5 gives 0 and 300 gives 255.
int32_t readChannelBound(const LuaValue& object, std::string_view key) {
  const std::optional<int32_t> value = readInt32(object, key);
  return value ? std::clamp(*value, 0, 255) : -1;
}

std::optional<int32_t> readClamped(const LuaValue& object, std::string_view key, int32_t low,
                                   int32_t high) {
  const std::optional<int32_t> value = readInt32(object, key);
  if (!value) return std::nullopt;
  return std::clamp(*value, low, high);
}

std::optional<int32_t> readDominantChannel(const LuaValue& object) {
  const LuaValue* member = object.find("dominant_channel");
  // Exactly one character is accepted, in either case: "r" and "R" give 0, while "red" gives no
  // channel.
  if (!isKind(member, LuaValue::Kind::String) || member->stringValue.size() != 1) {
    return std::nullopt;
  }
  switch (member->stringValue[0]) {
    case 'r': case 'R': return 0;
    case 'g': case 'G': return 1;
    case 'b': case 'B': return 2;
    default: return std::nullopt;
  }
}

// Absent channel bounds become -1, whereas the other limits stay empty optionals. Each member is
// read by itself; a minimum is not compared with its maximum.
ColorRule readColorRule(const LuaValue& element) {
  ColorRule rule;
  const LuaValue* id = element.find("id");
  if (isKind(id, LuaValue::Kind::String)) rule.id = id->stringValue;
  rule.r_min = readChannelBound(element, "r_min");
  rule.r_max = readChannelBound(element, "r_max");
  rule.g_min = readChannelBound(element, "g_min");
  rule.g_max = readChannelBound(element, "g_max");
  rule.b_min = readChannelBound(element, "b_min");
  rule.b_max = readChannelBound(element, "b_max");
  rule.max_channel_delta = readClamped(element, "max_channel_delta", 0, 255);
  rule.dominant_channel = readDominantChannel(element);
  rule.min_dominance = readClamped(element, "min_dominance", 0, 255);
  // Two channels of 0 to 255 differ by -255 to 255, hence the signed range for the differences.
  rule.r_minus_g_min = readClamped(element, "r_minus_g_min", -255, 255);
  rule.r_minus_g_max = readClamped(element, "r_minus_g_max", -255, 255);
  rule.r_minus_b_min = readClamped(element, "r_minus_b_min", -255, 255);
  rule.r_minus_b_max = readClamped(element, "r_minus_b_max", -255, 255);
  rule.g_minus_b_min = readClamped(element, "g_minus_b_min", -255, 255);
  rule.g_minus_b_max = readClamped(element, "g_minus_b_max", -255, 255);
  return rule;
}

bool hasVisibleCharacter(const std::string& text) {
  return text.find_first_not_of(" \t\n\v\f\r") != std::string::npos;
}

std::vector<std::string> readKeywords(const LuaValue& group) {
  std::vector<std::string> keywords;
  const LuaValue* list = group.find("matched_keywords");
  if (!isKind(list, LuaValue::Kind::Array)) return keywords;
  for (const LuaValue& element : list->arrayValue) {
    // Blank texts are dropped, but a kept keyword is stored as written, with any surrounding
    // spaces.
    if (element.kind == LuaValue::Kind::String && hasVisibleCharacter(element.stringValue)) {
      keywords.push_back(element.stringValue);
    }
  }
  return keywords;
}

config::EvidenceColorRules readEvidence(const LuaValue* member) {
  config::EvidenceColorRules evidence;
  // Without an evidence object the record's own defaults apply; the fallbacks below are used only
  // for members missing from an object that is there.
  if (!isKind(member, LuaValue::Kind::Object)) return evidence;
  evidence.enabled = readBool(*member, "enabled").value_or(true);
  evidence.min_points = readInt32(*member, "min_points").value_or(1);
  // Separates absent from switched down: a missing value gives 1, while 0 or -3 is stored as 0.
  if (evidence.min_points < 1) evidence.min_points = 0;
  evidence.apply_to_hand = readBool(*member, "apply_to_hand").value_or(true);
  evidence.include_defaults = readBool(*member, "include_defaults").value_or(true);
  evidence.rules = readColorRules(*member);
  return evidence;
}

// A missing member and one that is not an object both end in a default group, the latter through
// the check in readColorRuleGroup.
config::ColorRuleGroup readGroupMember(const LuaValue& value, const char* key) {
  const LuaValue* member = value.find(key);
  return member != nullptr ? readColorRuleGroup(*member) : config::ColorRuleGroup{};
}

}  // namespace

std::vector<ColorRule> readColorRules(const LuaValue& object) {
  std::vector<ColorRule> rules;
  const LuaValue* list = object.find("rules");
  if (!isKind(list, LuaValue::Kind::Array)) return rules;
  for (const LuaValue& element : list->arrayValue) {
    // Elements that are not objects are skipped; the rest keep the script's order.
    if (element.kind == LuaValue::Kind::Object) rules.push_back(readColorRule(element));
  }
  return rules;
}

config::ColorRuleGroup readColorRuleGroup(const LuaValue& value) {
  config::ColorRuleGroup group;
  if (value.kind != LuaValue::Kind::Object) return group;
  group.rules = readColorRules(value);
  // Needs the rules read first: without an explicit "matched", a group matches when at least one
  // rule was usable. An explicit false holds even if rules are present.
  group.matched = readBool(value, "matched").value_or(!group.rules.empty());
  group.matched_keywords = readKeywords(value);
  return group;
}

config::ActiveRegionColorRules readActiveRegionColorRules(const LuaValue& value) {
  config::ActiveRegionColorRules rules;
  // An object under "keyword_direct" wins even when it is empty; "active" is consulted only if
  // there is no such object.
  const LuaValue* keywordDirect = value.find("keyword_direct");
  rules.keyword_direct = isKind(keywordDirect, LuaValue::Kind::Object)
                             ? readColorRuleGroup(*keywordDirect)
                             : readGroupMember(value, "active");
  rules.universal_candidates = readGroupMember(value, "universal_candidates");
  rules.negative_ui_rings = readGroupMember(value, "negative_ui_rings");
  rules.evidence = readEvidence(value.find("evidence"));
  return rules;
}

}  // namespace tallyrig::prepro
