/*
 * Feeds small JSON documents to parseEngineConfig and checks what comes back for the turn prompt:
 * accepted or refused, with which code and detail, and with which values. A refusal has code 3 and
 * a detail that names either the field of the wrong type or the section as a whole. The region to
 * search can come from the prompt's own roi, from the areas section or from the dealer area, so a
 * helper adds a valid area unless a test passes its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/game_config.h"
#include "config/turn_prompt_config.h"

namespace {

using tallyrig::config::GameConfig;
using tallyrig::config::parseEngineConfig;

// A valid "areas"."turnPrompt" rectangle, so that a turn-prompt object needs no
// region of its own.
const char* const kAreasWithRegion = R"("areas": {"turnPrompt": {"x": 0.4, "y": 0.6, "w": 0.2, "h": 0.1}})";

// Both arguments are pasted in as raw JSON text, so a case can hold a value of any type. An empty
// `areas` leaves the member out altogether: "{}" and "" give {"turnPrompt": {}}.
GameConfig parseTurnPrompt(const std::string& turnPrompt, const std::string& areas = kAreasWithRegion) {
  std::string document = "{\"turnPrompt\": " + turnPrompt;
  if (!areas.empty()) document += ", " + areas;
  return parseEngineConfig(document + "}");
}

// `tail` goes in just before the closing bracket and must bring its own comma: keywordArray(2, ",
// 3") gives ["k0","k1", 3].
std::string keywordArray(int count, const std::string& tail = "") {
  std::string array = "[";
  for (int i = 0; i < count; ++i) array += (i ? ",\"k" : "\"k") + std::to_string(i) + "\"";
  return array + tail + "]";
}

TEST(TurnPromptConfig, RefusalsAndAcceptances) {
  struct Case {
    std::string turnPrompt;
    const char* detail;  // empty: accepted
  };
  // A value of the wrong type names its field, while one of the right type but out of range gives
  // only turnPrompt_config_invalid. Whole numbers must be written as such, so 3.0 is refused for
  // confirmFrames. With two faults in a row the detail shows the order of checks: confirmFrames
  // before capsuleProbe, roi before ocr, and a wrong type in minW before the range of
  // maxCandidates. The keyword row with 16 good entries and then a 3 is accepted because the bad
  // entry lies past the 16 that are kept.
  const Case cases[] = {
      {"{}", ""},
      {R"({"enabled": false, "confirmFrames": "x"})", ""},
      {R"({"enabled": "yes", "confirmFrames": "x"})", ""},
      {R"({"confirmFrames": 3.0})", "turnPrompt.confirmFrames_invalid"},
      {R"({"confirmFrames": 2.5})", "turnPrompt.confirmFrames_invalid"},
      {R"({"confirmFrames": null})", "turnPrompt.confirmFrames_invalid"},
      {R"({"confirmFrames": 0})", "turnPrompt_config_invalid"},
      {R"({"gapFrames": true})", "turnPrompt.gapFrames_invalid"},
      {R"({"gapFrames": -1})", "turnPrompt_config_invalid"},
      {R"({"cooldownFrames": []})", "turnPrompt.cooldownFrames_invalid"},
      {R"({"cooldownFrames": 0})", ""},
      {R"({"iouThreshold": 1})", ""},
      {R"({"iouThreshold": 0})", "turnPrompt_config_invalid"},
      {R"({"iouThreshold": 1.5})", "turnPrompt_config_invalid"},
      {R"({"iouThreshold": "0.5"})", "turnPrompt.iouThreshold_invalid"},
      {R"({"roiMarginPx": 1.5})", "turnPrompt.roiMarginPx_invalid"},
      {R"({"roiMarginPx": -1})", "turnPrompt_config_invalid"},
      {R"({"roi": {"x": 0.1}})", "turnPrompt.roi_invalid"},
      {R"({"roi": "whole"})", "turnPrompt.roi_invalid"},
      {R"({"capsuleProbe": []})", "turnPrompt.capsuleProbe_invalid"},
      {R"({"capsuleProbe": {"minW": "0.1"}})", "turnPrompt.capsuleProbe.minW_invalid"},
      {R"({"capsuleProbe": {"splitGapPx": 5.5}})", "turnPrompt.capsuleProbe.splitGapPx_invalid"},
      {R"({"capsuleProbe": {"maxCandidates": "8"}})", "turnPrompt.capsuleProbe.maxCandidates_invalid"},
      {R"({"capsuleProbe": {"minW": 0}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"maxW": 1}})", ""},
      {R"({"capsuleProbe": {"maxCandidates": 17}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"maxCandidates": 16}})", ""},
      {R"({"capsuleProbe": {"maxCandidates": 0}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"edgeHi": 256}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"edgeLo": 90}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"edgeClosePx": -1}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"edgeClosePx": 15}})", ""},
      {R"({"capsuleProbe": {"minAspect": 5.2}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"edgeExtentMin": 0.95}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"satMin": 1, "valMin": 0}})", ""},
      {R"({"capsuleProbe": {"satMin": 1.01}})", "turnPrompt_config_invalid"},
      {R"({"capsuleProbe": {"minW": "a"}, "confirmFrames": "b"})", "turnPrompt.confirmFrames_invalid"},
      {R"({"capsuleProbe": {"maxCandidates": 99, "minW": "a"}})", "turnPrompt.capsuleProbe.minW_invalid"},
      {R"({"ocr": 1})", "turnPrompt.ocr_invalid"},
      {R"({"ocr": {"enabled": "no"}})", "turnPrompt.ocr.enabled_invalid"},
      {R"({"ocr": {"region": "ROI"}})", "turnPrompt.ocr.region_invalid"},
      {R"({"ocr": {"region": 0}})", "turnPrompt.ocr.region_invalid"},
      {R"({"ocr": {"region": "capsule"}})", ""},
      {R"({"ocr": {"keywords": "出牌"}})", "turnPrompt.ocr.keywords_invalid"},
      {R"({"ocr": {"keywords": ["a", 3]}})", "turnPrompt.ocr.keywords_invalid"},
      {R"({"ocr": {"keywords": )" + keywordArray(16, ", 3") + "}}", ""},
      {R"({"ocr": {"keywords": [3, "a"]}})", "turnPrompt.ocr.keywords_invalid"},
      {R"({"ocr": {"region": "ROI"}, "roi": 5})", "turnPrompt.roi_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turnPrompt);
    // The default areas text supplies a valid region, so a refusal here comes from the row's own
    // settings and not from a lack of region.
    const GameConfig config = parseTurnPrompt(c.turnPrompt);
    const bool accepted = std::string(c.detail).empty();
    EXPECT_EQ(config.ok, accepted);
    EXPECT_EQ(config.code, accepted ? 0 : 3);
    EXPECT_EQ(config.detail, c.detail);
  }
}

// The dealer area sits one level deeper than the prompt's, under "areas" inside "areas". Both
// regions are filled in together: the prompt's rectangle becomes roi and the dealer's becomes
// fallbackRoi.
TEST(TurnPromptConfig, EmptyObjectTakesDefaultsAndBothRegions) {
  const GameConfig config = parseEngineConfig(R"({
    "turnPrompt": {},
    "areas": {"turnPrompt": {"x": 0.4, "y": 0.6, "w": 0.2, "h": 0.1},
              "areas": {"dealer": {"x": 0.1, "y": 0.8, "w": 0.8, "h": 0.2}}}})");
  ASSERT_TRUE(config.ok) << config.detail;
  const auto& tp = config.turnPrompt;
  EXPECT_TRUE(tp.enabled);
  EXPECT_EQ(tp.roi.x, 0.4);
  EXPECT_EQ(tp.roi.h, 0.1);
  EXPECT_EQ(tp.fallbackRoi.y, 0.8);
  EXPECT_EQ(tp.fallbackRoi.w, 0.8);
  EXPECT_EQ(tp.confirmFrames, 3);
  EXPECT_EQ(tp.gapFrames, 1);
  EXPECT_EQ(tp.cooldownFrames, 22);
  EXPECT_EQ(tp.iouThreshold, 0.5);
  EXPECT_EQ(tp.deltaE, 35.0);
  EXPECT_EQ(tp.maxH, 0.055);
  EXPECT_EQ(tp.edgeMinArea, 300);
  EXPECT_EQ(tp.roiTightEdgePx, 12);
  EXPECT_EQ(tp.maxCandidates, 8);
  EXPECT_TRUE(tp.ocrEnabled);
  EXPECT_FALSE(tp.ocrRegionIsCapsule);
  EXPECT_EQ(tp.ocrKeywords, (std::vector<std::string>{"出牌", "提示"}));
}

TEST(TurnPromptConfig, RegionSources) {
  // Neither a valid areas rectangle nor a dealer area: no region to search.
  EXPECT_EQ(parseTurnPrompt("{}", "").detail, "turnPrompt_config_invalid");
  // The rectangle reaches 0.9 + 0.2 = 1.1, past the right edge, so it counts as no region.
  EXPECT_EQ(parseTurnPrompt("{}", R"("areas": {"turnPrompt": {"x": 0.9, "y": 0, "w": 0.2, "h": 0.1}})").detail,
            "turnPrompt_config_invalid");
  // The dealer area alone is enough.
  const GameConfig dealerOnly =
      parseTurnPrompt("{}", R"("areas": {"areas": {"dealer": {"x": 0.1, "y": 0.8, "w": 0.8, "h": 0.2}}})");
  ASSERT_TRUE(dealerOnly.ok);
  // A width of 0 marks a region that was not given; the dealer rectangle goes to fallbackRoi and
  // is not copied into roi.
  EXPECT_EQ(dealerOnly.turnPrompt.roi.w, 0.0);
  EXPECT_EQ(dealerOnly.turnPrompt.fallbackRoi.x, 0.1);
  // A "roi" that reads but reaches past the frame gives way to the areas rectangle;
  // a valid one stays.
  const GameConfig outside = parseTurnPrompt(R"({"roi": {"x": 0.5, "y": 0.5, "w": 0.8, "h": 0.1}})");
  // Here x + w is 1.3. An out-of-range roi is replaced, unlike one that lacks members or is no
  // object, which refuses the document.
  ASSERT_TRUE(outside.ok);
  EXPECT_EQ(outside.turnPrompt.roi.x, 0.4);
  // The long names "width" and "height" are read as well as "w" and "h".
  const GameConfig own = parseTurnPrompt(R"({"roi": {"x": 0.05, "y": 0.05, "width": 0.3, "height": 0.3}})");
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.turnPrompt.roi.x, 0.05);
  // Switched off: nothing is needed and nothing is read.
  const GameConfig off = parseTurnPrompt(R"({"enabled": false, "confirmFrames": 9})", "");
  ASSERT_TRUE(off.ok);
  EXPECT_FALSE(off.turnPrompt.enabled);
  // The 9 in the document was not read, so the default of 3 stands.
  EXPECT_EQ(off.turnPrompt.confirmFrames, 3);
  // An "enabled" that is not a boolean switches the prompt off instead of refusing the document,
  // so even a 1 does not mean on.
  const GameConfig wrongType = parseTurnPrompt(R"({"enabled": 1})", "");
  ASSERT_TRUE(wrongType.ok);
  EXPECT_FALSE(wrongType.turnPrompt.enabled);
}

// An array in place of the object counts as no object, and the 2.5 under areas is not taken for a
// setting. `enabled` stays true here, so it does not tell by itself whether there is anything to
// search; isUsable() does.
TEST(TurnPromptConfig, WithoutTurnPromptObjectNoRegionApplies) {
  for (const char* document :
       {R"({"areas": {"turnPrompt": {"x": 0.4, "y": 0.6, "w": 0.2, "h": 0.1},
                      "areas": {"dealer": {"x": 0.1, "y": 0.8, "w": 0.8, "h": 0.2}}}})",
        R"({"turnPrompt": [1, 2], "areas": {"turnPrompt": {"confirmFrames": 2.5}}})"}) {
    SCOPED_TRACE(document);
    const GameConfig config = parseEngineConfig(document);
    ASSERT_TRUE(config.ok);
    EXPECT_TRUE(config.turnPrompt.enabled);
    EXPECT_EQ(config.turnPrompt.roi.w, 0.0);
    EXPECT_EQ(config.turnPrompt.fallbackRoi.w, 0.0);
    EXPECT_FALSE(config.turnPrompt.isUsable());
  }
}

TEST(TurnPromptConfig, ValuesAndKeywords) {
  // The whole numbers given for maxW and deltaE are accepted for fields that hold fractions, in
  // contrast to the frame counts, which refuse 3.0.
  const GameConfig config = parseTurnPrompt(R"({
      "confirmFrames": 5, "gapFrames": 0, "cooldownFrames": 10, "iouThreshold": 0.7, "roiMarginPx": 6,
      "capsuleProbe": {"minW": 0.05, "maxW": 1, "edgeLo": 10, "edgeHi": 255, "deltaE": 20},
      "ocr": {"enabled": false, "region": "capsule", "keywords": ["", "过", ""]}})");
  ASSERT_TRUE(config.ok) << config.detail;
  const auto& tp = config.turnPrompt;
  EXPECT_EQ(tp.confirmFrames, 5);
  EXPECT_EQ(tp.gapFrames, 0);
  EXPECT_EQ(tp.cooldownFrames, 10);
  EXPECT_EQ(tp.iouThreshold, 0.7);
  EXPECT_EQ(tp.roiMarginPx, 6);
  EXPECT_EQ(tp.minW, 0.05);
  EXPECT_EQ(tp.maxW, 1.0);
  EXPECT_EQ(tp.edgeLo, 10);
  EXPECT_EQ(tp.edgeHi, 255);
  EXPECT_EQ(tp.deltaE, 20.0);
  EXPECT_FALSE(tp.ocrEnabled);
  EXPECT_TRUE(tp.ocrRegionIsCapsule);
  // Empty keywords are dropped and the others kept.
  EXPECT_EQ(tp.ocrKeywords, std::vector<std::string>{"过"});

  const GameConfig none = parseTurnPrompt(R"({"ocr": {"keywords": []}})");
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.turnPrompt.ocrKeywords.empty());
  // Text reading is on by default, but with no keyword left to look for it is switched off.
  EXPECT_FALSE(none.turnPrompt.ocrEnabled);

  const GameConfig twenty = parseTurnPrompt("{\"ocr\": {\"keywords\": " + keywordArray(20) + "}}");
  ASSERT_TRUE(twenty.ok);
  // Stops the test on a wrong size, since front() and back() below need a list that is not empty.
  ASSERT_EQ(twenty.turnPrompt.ocrKeywords.size(), 16u);
  EXPECT_EQ(twenty.turnPrompt.ocrKeywords.front(), "k0");
  EXPECT_EQ(twenty.turnPrompt.ocrKeywords.back(), "k15");
}

// The refusal comes after the game and areas sections were taken over and before the runtime and
// lua sections, so a refused config is partly filled and `ok` must be checked before its values
// are used.
TEST(TurnPromptConfig, RefusalKeepsTheSectionsBeforeIt) {
  const GameConfig config = parseEngineConfig(R"({
      "game": {"name": "掼蛋", "playerCount": 4},
      "areas": {"blockAreas": [{"x": 0, "y": 0, "w": 0.1, "h": 0.1}]},
      "turnPrompt": {"confirmFrames": 2.5},
      "runtimeConfig": {"confirmation": {"min_confirm_votes": 9}},
      "lua": {"business": "x"}})");
  EXPECT_FALSE(config.ok);
  EXPECT_EQ(config.code, 3);
  EXPECT_EQ(config.gameName, "掼蛋");
  EXPECT_EQ(config.blockAreas.size(), 1u);
  // The document asks for 9 votes; 4 shows that its runtime section was not applied.
  EXPECT_EQ(config.minConfirmVotes, 4);
  EXPECT_EQ(config.lua.businessText, "");
  EXPECT_TRUE(config.routes.empty());
}

}  // namespace
