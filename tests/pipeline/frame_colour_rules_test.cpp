/*
 * Checks how the pipeline puts together the colour rule lists for a frame. One builder extends the
 * evidence rules with darker rules derived from the active ones. The other starts from the active
 * rules and adds keyword-direct rules and selected candidates, taken from the script's answer or,
 * when the script failed, from the configuration. Both are called without a pipeline object, so
 * each test depends only on the lists it passes in. Order and duplicates matter in the results.
 */
#include <gtest/gtest.h>

#include "config/game_config.h"
#include "pipeline/frame_colour_rules.h"
#include "pipeline/pipeline_orchestrator.h"
#include "prepro/preprocess_native_params.h"
#include "regions/hand_rule_selection.h"

namespace {

using tallyrig::config::GameConfig;
using tallyrig::pipeline::PipelineOrchestrator;
using tallyrig::config::ActiveRegionColorRules;
using tallyrig::ColorRule;

// All three channels share one range, so two rules count as having the same bounds whenever low
// and high agree, whatever their ids.
ColorRule rule(const std::string& id, int32_t low, int32_t high) {
  ColorRule r;
  r.id = id;
  r.r_min = r.g_min = r.b_min = low;
  r.r_max = r.g_max = r.b_max = high;
  return r;
}

// Keeps the order, so comparing ids also checks the order in which rules were added.
std::vector<std::string> idsOf(const std::vector<ColorRule>& rules) {
  std::vector<std::string> ids;
  for (const ColorRule& r : rules) ids.push_back(r.id);
  return ids;
}

TEST(DarkGlyphEvidenceRules, BrightActiveRulesDeriveOneRuleEach) {
  const std::vector<ColorRule> evidence = {rule("ev_b", 0, 10), rule("ev_a", 0, 20)};
  EXPECT_EQ(idsOf(PipelineOrchestrator::buildDarkGlyphEvidenceRules(evidence, {})),
            (std::vector<std::string>{"ev_b", "ev_a"}));

  // Four active rules yield two derived ones: the second "white" repeats an id already handled,
  // and "any" reaches down to 0 and so is not a bright rule. A lower bound of 190 still counts as
  // bright.
  const std::vector<ColorRule> active = {rule("white", 200, 255), rule("any", 0, 255), rule("white", 200, 255),
                                         rule("ev_a_pre", 190, 200)};
  const std::vector<ColorRule> result = PipelineOrchestrator::buildDarkGlyphEvidenceRules(evidence, active);
  EXPECT_EQ(idsOf(result), (std::vector<std::string>{"ev_b", "ev_a", "white_dark_glyph_evidence",
                                                     "ev_a_pre_dark_glyph_evidence"}));
  // Lowered bounds: the derived rule is not the bright rule itself.
  EXPECT_LT(result[2].r_max, 200);
}

TEST(DarkGlyphEvidenceRules, AnExistingEvidenceIdWins) {
  // This is the id that would be derived from "white". The upper bound of 2 afterwards shows that
  // the given rule was kept and not replaced.
  const std::vector<ColorRule> evidence = {rule("white_dark_glyph_evidence", 1, 2)};
  const auto result = PipelineOrchestrator::buildDarkGlyphEvidenceRules(evidence, {rule("white", 200, 255)});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].r_max, 2);
}

TEST(UniversalCandidates, ConfiguredCandidatesAreNamedByIndexWhenTheScriptFailed) {
  GameConfig config;
  config.active = {rule("act", 10, 20)};
  config.universalCandidates = {rule("", 30, 40), rule("", 50, 60), rule("", 10, 20)};
  ActiveRegionColorRules failed;  // ok false
  const auto result = PipelineOrchestrator::buildUniversalCandidates(
      config, failed, {"config-universal-1", "config-universal-2", "config-universal-7"});
  EXPECT_EQ(result.candidateIds,
            (std::vector<std::string>{"config-universal-0", "config-universal-1", "config-universal-2"}));
  EXPECT_TRUE(result.selection.useHandCandidates);
  EXPECT_EQ(result.selection.reason, "no_keyword_direct_match");  // forced observation off
  // Candidate 1 is added; candidate 2 repeats the active rule's bounds; 7 names none.
  ASSERT_EQ(result.rules.size(), 2u);
  EXPECT_EQ(result.rules[1].r_min, 50);
  // Counts the active rules at the head of the list, so rules[1] is the first appended one.
  EXPECT_EQ(result.configuredActiveCount, 1u);
  EXPECT_EQ(result.appendedCount, 1u);
}

TEST(UniversalCandidates, IdsThatAreNotNumbersNameNoCandidate) {
  GameConfig config;
  config.universalCandidates = {rule("", 30, 40)};
  ActiveRegionColorRules failed;
  // Each id fails in its own way: no digits, nothing after the prefix, trailing text, a sign, a
  // number too large for an integer, a leading space. A lenient parser such as std::stoi would
  // throw on some and read "0x" and " 0" as 0, which here names a real candidate.
  for (const char* id : {"config-universal-abc", "config-universal-", "config-universal-0x", "config-universal--1",
                         "config-universal-99999999999999999999999999", "config-universal- 0"}) {
    SCOPED_TRACE(id);
    tallyrig::pipeline::UniversalCandidates result;
    EXPECT_NO_THROW(result = PipelineOrchestrator::buildUniversalCandidates(config, failed, {id}));
    EXPECT_TRUE(result.rules.empty());
  }
  // The well-formed id does find the candidate, so the empty results above come from the ids and
  // not from the configuration.
  EXPECT_EQ(PipelineOrchestrator::buildUniversalCandidates(config, failed, {"config-universal-0"}).rules.size(), 1u);
}

TEST(UniversalCandidates, ScriptRulesAddKeywordDirectRulesAndNamedCandidates) {
  GameConfig config;
  config.active = {rule("act", 10, 20)};
  config.universalCandidates = {rule("", 90, 99)};
  ActiveRegionColorRules script;
  script.ok = true;
  script.keyword_direct.rules = {rule("kd1", 10, 20), rule("kd2", 70, 80)};
  script.universal_candidates.rules = {rule("cand_a", 100, 110), rule("cand_b", 120, 130)};
  const auto result = PipelineOrchestrator::buildUniversalCandidates(config, script, {"cand_b", "config-universal-0"});
  // The id lists name everything the script offered: cand_a is listed though not selected, and kd1
  // though its rule is dropped as a repeat.
  EXPECT_EQ(result.candidateIds, (std::vector<std::string>{"cand_a", "cand_b"}));
  EXPECT_EQ(result.keywordIds, (std::vector<std::string>{"kd1", "kd2"}));
  // kd1 repeats the active bounds; kd2 and the selected cand_b are appended; the
  // configured list is not read while the script answers.
  EXPECT_EQ(idsOf(result.rules), (std::vector<std::string>{"act", "kd2", "cand_b"}));
}

TEST(UniversalCandidates, GuandanUsesKeywordDirectRulesOnly) {
  GameConfig config;
  // The mode alone is enough to recognise the game; the name is left unset. Selecting cand_a
  // explicitly must still add no rule.
  config.gameMode = "掼蛋经典";
  ActiveRegionColorRules script;
  script.ok = true;
  script.universal_candidates.rules = {rule("cand_a", 100, 110)};
  const auto result = PipelineOrchestrator::buildUniversalCandidates(config, script, {"cand_a"});
  EXPECT_FALSE(result.selection.useHandCandidates);
  EXPECT_EQ(result.selection.reason, "guandan_keyword_direct_only");
  EXPECT_TRUE(result.rules.empty());
}

}  // namespace
