// Which rule ids drive hand detection in a frame.
#include "regions/hand_rule_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HandRuleSelection, ReasonsAndLists) {
  using tallyrig::regions::HandRuleSelectionInput;
  struct Case {
    HandRuleSelectionInput input;
    // A direct match is tested before the Guandan case, so a frame with both reports
    // keyword_direct_matched. When this flag is false the candidate list comes back empty, even if
    // the input had ids.
    bool useHandCandidates;
    const char* reason;
    // Empty ids are dropped before the reason is chosen. A forced observation whose only candidate
    // id is empty therefore reports no_candidate_rules, not forced_hand_observation.
    std::vector<std::string> candidates;
    // Keyword-direct ids come first, then learned ids not yet present: {k} with {x, k, x} gives k,
    // x. Learned ids are left out after a direct match or for Guandan, but kept when no candidate
    // rule is usable.
    std::vector<std::string> keywords;
  };
  // Fields: guandanLike, keywordDirectMatched, forcedObservation, candidate ids,
  // keyword-direct ids, learned ids.
  const std::vector<Case> cases = {
      {{false, false, false, {"a", "", "b"}, {"k"}, {"x", "k", "x"}}, true, "no_keyword_direct_match", {"a", "b"},
       {"k", "x"}},
      {{false, false, true, {"a"}, {}, {}}, true, "forced_hand_observation", {"a"}, {}},
      {{false, true, false, {"a"}, {"k"}, {"x"}}, false, "keyword_direct_matched", {}, {"k"}},
      {{true, true, false, {"a"}, {"k"}, {"x"}}, false, "keyword_direct_matched", {}, {"k"}},
      // Guandan: the learned ids are not used either.
      {{true, false, false, {"a"}, {"k"}, {"x"}}, false, "guandan_keyword_direct_only", {}, {"k"}},
      {{false, false, true, {""}, {}, {"x"}}, false, "no_candidate_rules", {}, {"x"}},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(index);
    const auto selection = tallyrig::regions::selectHandRuleKeywords(cases[index].input);
    EXPECT_EQ(selection.useHandCandidates, cases[index].useHandCandidates);
    EXPECT_EQ(selection.reason, cases[index].reason);
    EXPECT_EQ(selection.candidateRuleIds, cases[index].candidates);
    EXPECT_EQ(selection.keywords, cases[index].keywords);
    EXPECT_EQ(selection.guandanLike, cases[index].input.guandanLike);
    EXPECT_EQ(selection.keywordDirectMatched, cases[index].input.keywordDirectMatched);
  }
}

}  // namespace
