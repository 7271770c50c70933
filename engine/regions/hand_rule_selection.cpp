#include "regions/hand_rule_selection.h"

#include <algorithm>

namespace tallyrig::regions {
namespace {

void appendNonEmptyOnce(std::vector<std::string>& list, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    if (item.empty() || std::find(list.begin(), list.end(), item) != list.end()) continue;
    list.push_back(item);
  }
}

const char* reasonFor(const HandRuleSelectionInput& input, bool hasHandKeywords) {
  if (input.debugIgnoreKeyword && hasHandKeywords) return "debug_ignore_keyword";
  if (input.keywordDirectMatched) return "keyword_direct_matched";
  if (input.guandan) return "guandan_keyword_direct_only";
  if (!hasHandKeywords) return "no_candidate_rules";
  if (input.forcedHandObservation) return "forced_hand_observation";
  return "no_keyword_direct_match";
}

}  // namespace

HandRuleSelection selectHandRuleKeywords(const HandRuleSelectionInput& input) {
  HandRuleSelection selection;
  selection.keywordDirectMatched = input.keywordDirectMatched;
  selection.guandan = input.guandan;
  const bool handRulesApply = !input.guandan && !(input.keywordDirectMatched && !input.debugIgnoreKeyword);
  if (handRulesApply) {
    for (const std::string& keyword : input.candidateKeywords) {
      if (!keyword.empty()) selection.handKeywords.push_back(keyword);
    }
  }
  if (!input.debugIgnoreKeyword) appendNonEmptyOnce(selection.selectedKeywords, input.keywordDirectKeywords);
  if (handRulesApply) appendNonEmptyOnce(selection.selectedKeywords, input.excludedKeywords);
  const bool hasHandKeywords = !selection.handKeywords.empty();
  if (input.debugIgnoreKeyword && hasHandKeywords) {
    selection.enabled = true;
  } else {
    selection.enabled = !input.guandan && !input.keywordDirectMatched && hasHandKeywords;
  }
  selection.reason = reasonFor(input, hasHandKeywords);
  return selection;
}

}  // namespace tallyrig::regions
