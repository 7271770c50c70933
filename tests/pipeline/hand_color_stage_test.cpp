// The hand-colour step inside the pipeline: on hands drawn on several felts with
// several card-back colours, the candidate rule that marks the hand is the one
// learned, and it stays learned over the following frames.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pipeline_fixture.h"
#include "recognition/detector/embedded_model_routes.h"
#include "support/synthetic_frame.h"
#include "table_frames.h"

namespace {

using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

struct BackRule {
  const char* id;
  const char* bounds;  // Lua fields of the rule
};

// Candidate colours for card backs and, as decoys, for each felt.
const BackRule kCandidates[] = {
    {"navy_back", "r_min = 20, r_max = 50, g_min = 30, g_max = 60, b_min = 80, b_max = 120"},
    {"lilac_back", "r_min = 175, r_max = 205, g_min = 155, g_max = 185, b_min = 215, b_max = 245"},
    {"maroon_back", "r_min = 80, r_max = 110, g_min = 0, g_max = 25, b_min = 30, b_max = 60"},
    {"green_felt", "r_min = 20, r_max = 40, g_min = 100, g_max = 120, b_min = 50, b_max = 70"},
    {"blue_felt", "r_min = 20, r_max = 40, g_min = 60, g_max = 80, b_min = 130, b_max = 150"},
    {"red_felt", "r_min = 140, r_max = 160, g_min = 30, g_max = 50, b_min = 30, b_max = 50"},
};

std::string bootstrapScript(const std::string& keywordDirect = "") {
  std::string rules;
  for (const BackRule& rule : kCandidates) rules += std::string("{id = \"") + rule.id + "\", " + rule.bounds + "},";
  return "function preprocess_native_params() return {} end\n"
         "function active_region_color_rules() return {" + keywordDirect + "universal_candidates = {rules = {" +
         rules +
         "}}} end\n"
         "function main(input)\n  if input.frame_width == nil then return {} end\n"
         "  return {plan_type = \"full_frame\", preprocess_fps = 15, min_region_sample_points = 1}\nend\n";
}

tallyrig::config::GameConfig handGame(const char* name = "斗地主", const char* mode = "经典") {
  tallyrig::config::GameConfig config;
  config.gameName = name;
  config.gameMode = mode;
  config.areas = {{"dealerHand", {0.05, 0.68, 0.90, 0.32}}};
  return config;
}

struct HandPipeline : pipeline_test::PipelineUnderTest {
  explicit HandPipeline(tallyrig::config::GameConfig game = handGame(), const std::string& keywordDirect = "")
      : PipelineUnderTest(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, std::move(game)) {
    std::string error;
    EXPECT_TRUE(preprocess->configure(bootstrapScript(keywordDirect), &error)) << error;
    EXPECT_TRUE(detector->loadRoutes(tallyrig::detector::defaultModelRoutes(), {}, &error)) << error;
    pipeline.applyGameConfig(config);
  }
  tallyrig::pipeline::FrameResult feedFrame(const SyntheticFrame& frame) {
    tallyrig::pipeline::FrameResult out;
    pipeline.processFrame(out, frameCounter, screenBlocked, config, frame.input(timestampMs));
    timestampMs += 67;
    return out;
  }
  int64_t timestampMs = 1000;
};

// Four red aces in the hand area, the first with a coloured edge along its left side
// up to its corner index, the way a client marks the user's own cards.
SyntheticFrame handOn(Rgb felt, Rgb back) {
  SyntheticFrame frame(kWidth, kHeight, felt);
  table_frames::drawCards(frame, 300, 395, 4);
  frame.fillRect(292, 398, 12, 120, back);
  return frame;
}

TEST(HandColorStage, TheRuleBesideTheHandIsLearnedOnEveryFeltAndBack) {
  struct Case {
    const char* what;
    Rgb felt;
    Rgb back;
    const char* learned;
  };
  const Case cases[] = {
      {"dark back on green felt", {30, 110, 60}, {35, 45, 100}, "navy_back"},
      {"light back on green felt", {30, 110, 60}, {190, 170, 230}, "lilac_back"},
      {"dark back on blue felt", {30, 70, 140}, {95, 12, 45}, "maroon_back"},
      {"light back on blue felt", {30, 70, 140}, {190, 170, 230}, "lilac_back"},
      {"dark back on red felt", {150, 40, 40}, {35, 45, 100}, "navy_back"},
      {"light back on red felt", {150, 40, 40}, {190, 170, 230}, "lilac_back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPipeline hand;
    const SyntheticFrame frame = handOn(c.felt, c.back);
    const auto first = hand.feedFrame(frame);
    EXPECT_FALSE(first.detections.empty());
    EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "game_detected_initial_observation");
    EXPECT_EQ(hand.pipeline.learnedHandRuleIds(), (std::set<std::string>{c.learned}));
    // The initial observations run out and later frames find nothing new: the rule
    // that found the hand stays the one learned.
    for (int i = 0; i < 5; ++i) hand.feedFrame(frame);
    EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "idle");
    EXPECT_EQ(hand.pipeline.learnedHandRuleIds(), (std::set<std::string>{c.learned}));
  }
}

// Learning needs a recognised card in the candidate's rectangle: a coloured edge
// beside a blank face teaches nothing, and its rule is tried again on the next
// observed frame instead of being taken up as a hand rule.
TEST(HandColorStage, ACandidateWithoutACardTeachesNothingAndIsTriedAgain) {
  HandPipeline hand;
  SyntheticFrame frame(kWidth, kHeight, {30, 110, 60});
  frame.fillRect(300, 395, 90, 124, tallyrig::testing::kCardWhite);
  frame.fillRect(292, 398, 12, 120, {35, 45, 100});
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto out = hand.feedFrame(frame);
    EXPECT_TRUE(out.detections.empty());
    EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "game_detected_initial_observation");
    EXPECT_EQ(hand.pipeline.frameContext().bootstrapCandidateIds.size(), 1u);
    EXPECT_TRUE(hand.pipeline.learnedHandRuleIds().empty());
  }
}

bool hasBootstrapRegion(const tallyrig::pipeline::FrameResult& out) {
  for (const auto& region : out.preprocess.regions) {
    if (region.recordState == "hand_color_bootstrap") return true;
  }
  return false;
}

// The hand is scanned on its own cadence: in a frame without a scan the candidates
// are still made, but stay out of the region list.
TEST(HandColorStage, CandidatesOfAnUnscannedFrameStayOutOfTheRegions) {
  HandPipeline hand;
  SyntheticFrame blank(kWidth, kHeight, {30, 110, 60});
  blank.fillRect(300, 395, 90, 124, tallyrig::testing::kCardWhite);
  blank.fillRect(292, 398, 12, 120, {35, 45, 100});
  const auto first = hand.feedFrame(blank);
  ASSERT_TRUE(hand.pipeline.frameContext().dealerHand.handRegionCountSet);
  EXPECT_EQ(hand.pipeline.frameContext().bootstrapCandidateIds, (std::vector<std::string>{"hand-color-1-0"}));
  EXPECT_TRUE(hasBootstrapRegion(first));

  const auto second = hand.feedFrame(blank);
  ASSERT_FALSE(hand.pipeline.frameContext().dealerHand.handRegionCountSet);
  EXPECT_EQ(hand.pipeline.frameContext().bootstrapCandidateIds, (std::vector<std::string>{"hand-color-2-0"}));
  EXPECT_FALSE(hasBootstrapRegion(second));
}

TEST(HandColorStage, GuandanAndKeywordDirectGamesNeverRunTheBootstrap) {
  const std::string keywordDirect =
      "keyword_direct = {matched = true, rules = {{id = \"client_hand\", r_min = 0, r_max = 5, g_min = 0, g_max = 5, "
      "b_min = 0, b_max = 5}}},";
  struct Case {
    const char* what;
    tallyrig::config::GameConfig game;
    std::string keywordDirect;
  };
  const Case cases[] = {
      {"Guandan by name", handGame("掼蛋", "经典"), ""},
      {"Guandan by mode", handGame("牌局", "惯蛋"), ""},
      {"keyword-direct match", handGame(), keywordDirect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPipeline hand(c.game, c.keywordDirect);
    const SyntheticFrame frame = handOn({30, 110, 60}, {35, 45, 100});
    for (int i = 0; i < 2; ++i) {
      const auto out = hand.feedFrame(frame);
      EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "no_hand_or_candidate_rules");
      EXPECT_FALSE(hand.pipeline.frameContext().useHandCandidates);
      for (const auto& region : out.preprocess.regions) EXPECT_NE(region.recordState, "hand_color_bootstrap");
    }
    EXPECT_TRUE(hand.pipeline.learnedHandRuleIds().empty());
  }
}

TEST(HandColorStage, WithoutAHandAreaTheBootstrapDoesNotRun) {
  tallyrig::config::GameConfig game = handGame();
  game.areas.clear();
  HandPipeline hand(game);
  hand.feedFrame(handOn({30, 110, 60}, {35, 45, 100}));
  EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "no_hand_or_candidate_rules");
  EXPECT_TRUE(hand.pipeline.learnedHandRuleIds().empty());
}

// A new frame size looks for the hand again and keeps what was learned; a new game
// forgets it.
TEST(HandColorStage, AFrameSizeChangeKeepsTheLearnedRuleAndANewGameForgetsIt) {
  HandPipeline hand;
  for (int i = 0; i < 4; ++i) hand.feedFrame(handOn({30, 110, 60}, {35, 45, 100}));
  ASSERT_EQ(hand.pipeline.learnedHandRuleIds(), (std::set<std::string>{"navy_back"}));
  EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "idle");

  SyntheticFrame smaller(800, 450, {30, 110, 60});
  hand.feedFrame(smaller);
  EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "game_detected_initial_observation");
  EXPECT_EQ(hand.pipeline.learnedHandRuleIds(), (std::set<std::string>{"navy_back"}));

  hand.pipeline.resetForGame();
  hand.pipeline.applyGameConfig(hand.config);
  EXPECT_TRUE(hand.pipeline.learnedHandRuleIds().empty());
  hand.feedFrame(smaller);
  EXPECT_EQ(hand.pipeline.frameContext().handObservationReason, "game_detected_initial_observation");
}

}  // namespace
