/*
 * Builds the frame's keyword list from the keyword-direct and learned ids, passes on the candidate
 * ids where they apply, and names the reason; the result depends on the input alone.
 */
#include "regions/hand_rule_selection.h"

#include <algorithm>

namespace tallyrig::regions {
namespace {

// Keeps the order of first appearance: adding {b, a, ""} to {a} gives {a, b}.
void appendNonEmptyOnce(std::vector<std::string>& list, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    if (item.empty() || std::find(list.begin(), list.end(), item) != list.end()) continue;
    list.push_back(item);
  }
}

// The order of the tests is their priority. A forced observation changes just this text, not which
// rules are selected.
const char* reasonFor(const HandRuleSelectionInput& input, bool hasCandidates) {
  if (input.keywordDirectMatched) return "keyword_direct_matched";
  if (input.guandanLike) return "guandan_keyword_direct_only";
  if (!hasCandidates) return "no_candidate_rules";
  if (input.forcedObservation) return "forced_hand_observation";
  return "no_keyword_direct_match";
}

}  // namespace

HandRuleSelection selectHandRuleKeywords(const HandRuleSelectionInput& input) {
  HandRuleSelection selection;
  selection.keywordDirectMatched = input.keywordDirectMatched;
  selection.guandanLike = input.guandanLike;
  // A Guandan game or a matched keyword-direct rule already names the hand's colour:
  // neither the candidates nor what earlier frames learned may add to it.
  const bool handRulesApply = !input.guandanLike && !input.keywordDirectMatched;
  appendNonEmptyOnce(selection.keywords, input.keywordDirectRuleIds);
  if (handRulesApply) {
    appendNonEmptyOnce(selection.keywords, input.learnedRuleIds);
    // Unlike the keywords, candidate ids keep their duplicates.
    for (const std::string& id : input.candidateRuleIds) {
      if (!id.empty()) selection.candidateRuleIds.push_back(id);
    }
  }
  // Read after empty ids were dropped, so a list of nothing but empty names counts as no
  // candidates.
  selection.useHandCandidates = !selection.candidateRuleIds.empty();
  selection.reason = reasonFor(input, selection.useHandCandidates);
  return selection;
}

}  // namespace tallyrig::regions
