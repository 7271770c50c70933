// Which colour-rule ids drive hand detection in a frame, and whether the hand-colour
// bootstrap should look for a hand colour at all: the universal candidates and the
// learned hand rules, unless the game is Guandan or a keyword-direct rule matched.
#pragma once

#include <string>
#include <vector>

namespace tallyrig::regions {

struct HandRuleSelectionInput {
  bool guandanLike = false;
  bool keywordDirectMatched = false;
  bool forcedObservation = false;
  std::vector<std::string> candidateRuleIds;
  std::vector<std::string> keywordDirectRuleIds;
  std::vector<std::string> learnedRuleIds;  // rules whose candidates held a recognised card
};

struct HandRuleSelection {
  std::vector<std::string> candidateRuleIds;  // the bootstrap may try these
  // Keyword-direct ids, then the learned ids while hand rules apply; no duplicates.
  // They join the frame's active colour rules.
  std::vector<std::string> keywords;
  bool useHandCandidates = false;
  std::string reason;
  bool keywordDirectMatched = false;
  bool guandanLike = false;
};

HandRuleSelection selectHandRuleKeywords(const HandRuleSelectionInput& input);

}  // namespace tallyrig::regions
