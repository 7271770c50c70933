// Which colour-rule names may look for the dealer's hand in a frame: the universal
// candidates, unless the game is Guandan or a keyword-direct rule matched.
#pragma once

#include <string>
#include <vector>

namespace tallyrig::regions {

struct HandRuleSelectionInput {
  bool guandan = false;
  bool keywordDirectMatched = false;
  bool debugIgnoreKeyword = false;
  bool forcedHandObservation = false;
  std::vector<std::string> candidateKeywords;
  std::vector<std::string> keywordDirectKeywords;
  std::vector<std::string> excludedKeywords;
};

struct HandRuleSelection {
  std::vector<std::string> handKeywords;
  // Keyword-direct names, then the excluded names while hand rules apply; no duplicates.
  std::vector<std::string> selectedKeywords;
  bool enabled = false;
  std::string reason;
  bool keywordDirectMatched = false;
  bool guandan = false;
};

HandRuleSelection selectHandRuleKeywords(const HandRuleSelectionInput& input);

}  // namespace tallyrig::regions
