/*
 * Checks the parts around the frame loop: what applying a game derives from its areas, how a
 * plan's type and tiles become the observed areas of a tracking request, and what each reset
 * keeps. It also covers the black-screen rule and the texts of the trace records. Most cases call
 * one function directly with small hand-made input; where a whole pipeline is needed, the game
 * goes through the fixture's constructor, because probes and name maps are built when the game is
 * applied and not when the config changes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pipeline/black_screen_rule.h"
#include "pipeline/decide_trace.h"
#include "recognition/planning/detector_input_plan.h"
#include "tracking/business_frame_request.h"
#include "pipeline_fixture.h"

namespace {

using pipeline_test::PipelineUnderTest;
using tallyrig::config::GameConfig;
using tallyrig::pipeline::PipelineOrchestrator;

GameConfig gameWithAreas(std::vector<tallyrig::config::AreaConfig> areas) {
  GameConfig config;
  config.areas = std::move(areas);
  return config;
}

// Joins id and name in the pipeline's own order, so comparing two lists checks the order of the
// probes too.
std::vector<std::string> probeIds(const PipelineOrchestrator& pipeline) {
  std::vector<std::string> ids;
  for (const auto& probe : pipeline.probes()) ids.push_back(probe.id + "/" + probe.name);
  return ids;
}

TEST(PipelineGameSetup, ShowCardProbesFollowTheSectionOrTheMode) {
  // The areas are deliberately out of order: right1 comes first here but last among the expected
  // probes. The plain "dealer" area never gets a probe.
  const std::vector<tallyrig::config::AreaConfig> areas = {
      {"right1ShowCard", {0.7, 0.1, 0.1, 0.1}}, {"dealerHand", {0.1, 0.7, 0.8, 0.2}},
      {"oppositeShowCard", {0.4, 0.1, 0.2, 0.1}}, {"dealer", {0.3, 0.4, 0.4, 0.2}}};
  const std::vector<std::string> all = {"dealer_hand/hand_active_region_1fps",
                                        "opposite_show_card/showcard_active_region_1fps",
                                        "right1_show_card/showcard_active_region_1fps"};
  const std::vector<std::string> handOnly = {"dealer_hand/hand_active_region_1fps"};
  struct Case {
    const char* mode;
    bool enabledSet;
    bool enabled;
    std::vector<std::string> expected;
  };
  // An explicit setting beats the mode in both directions. While it is unset the stored flag is
  // ignored, as the fourth case shows with its true value, and the mode name decides; the single
  // character of the last case is not enough to match.
  const Case cases[] = {{"双明斗地主", false, false, all},
                        {"双明斗地主", true, false, handOnly},
                        {"standard", true, true, all},
                        {"standard", false, true, handOnly},
                        {"双", false, false, handOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.enabledSet ? " set" : " unset"));
    GameConfig config = gameWithAreas(areas);
    config.gameMode = c.mode;
    config.showCardEnabledSet = c.enabledSet;
    config.showCardEnabled = c.enabled;
    PipelineUnderTest under(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, config);
    EXPECT_EQ(probeIds(under.pipeline), c.expected);
  }
}

TEST(PipelineGameSetup, LaterAreaWinsAndNamesMapToSnakeCase) {
  // dealerHand appears twice, so two rectangles remain out of three entries, and both the area map
  // and the probe must take x 0.2 and y 0.6 from the later one.
  GameConfig config = gameWithAreas({{"dealerHand", {0.1, 0.1, 0.1, 0.1}},
                                     {"oppositeShowCard", {0.4, 0.1, 0.2, 0.1}},
                                     {"dealerHand", {0.2, 0.6, 0.6, 0.3}}});
  PipelineUnderTest under(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, config);
  ASSERT_EQ(under.pipeline.areaRects().size(), 2u);
  EXPECT_EQ(under.pipeline.areaRects().at("dealerHand").x, 0.2);
  // The show-card area is stored and gets a mapped name, but no probe, because neither the setting
  // nor the mode of this config asks for one.
  ASSERT_EQ(under.pipeline.probes().size(), 1u);
  EXPECT_EQ(under.pipeline.probes()[0].rect.y, 0.6);
  EXPECT_EQ(under.pipeline.areaNameMap().at("oppositeShowCard"), "opposite_show_card");

  // The map is refilled in place: the business engine keeps pointing at it.
  const auto* address = &under.pipeline.areaNameMap();
  under.pipeline.applyGameConfig(gameWithAreas({}));
  EXPECT_EQ(&under.pipeline.areaNameMap(), address);
  EXPECT_TRUE(under.pipeline.areaNameMap().empty());
  EXPECT_TRUE(under.pipeline.probes().empty());
}

TEST(PipelineGameSetup, AreasHitByDetectorTiles) {
  const std::map<std::string, tallyrig::config::NormRect> areas = {
      {"dealerHand", {0.0, 0.5, 0.5, 0.5}}, {"leftPlay", {0.5, 0.0, 0.5, 0.5}}, {"Unmapped", {0.0, 0.0, 0.25, 0.25}}};
  const tallyrig::tracking::AreaNameMap names = {{"dealerHand", "dealer_hand"}};
  // On the 100 x 100 image dealerHand covers x 0 to 50 and y 50 to 100, so this tile lies wholly
  // inside it. It has no area type of its own and is placed by geometry alone.
  tallyrig::planning::PlanTile inside;
  inside.srcX1 = 10, inside.srcY1 = 60, inside.srcX2 = 20, inside.srcY2 = 70;
  tallyrig::planning::PlanTile touching;  // ends exactly where leftPlay begins
  touching.srcX1 = 40, touching.srcY1 = 30, touching.srcX2 = 50, touching.srcY2 = 40;
  touching.areaType = "custom_area";
  tallyrig::planning::PlanTile corner;
  corner.srcX1 = 0, corner.srcY1 = 0, corner.srcX2 = 5, corner.srcY2 = 5;

  // The second tile adds its own area type but not left_play: sharing the edge at x = 50 is no
  // overlap.
  EXPECT_EQ(PipelineOrchestrator::areasHitByDetections({inside, touching}, areas, names, 100, 100),
            (std::set<std::string>{"custom_area", "dealer_hand"}));
  // An area without a mapped name is named by its snake_case form.
  EXPECT_EQ(PipelineOrchestrator::areasHitByDetections({corner}, areas, names, 100, 100),
            (std::set<std::string>{"unmapped"}));
  // Normalized rectangles cannot be placed on an image without width, so nothing is hit.
  EXPECT_TRUE(PipelineOrchestrator::areasHitByDetections({inside}, areas, names, 0, 100).empty());
  EXPECT_TRUE(PipelineOrchestrator::areasHitByDetections({inside}, {}, names, 100, 100).empty());
}

TEST(PipelineGameSetup, DetectionModeHandOver) {
  PipelineUnderTest under(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay,
                          gameWithAreas({{"dealerHand", {0.0, 0.5, 0.5, 0.5}}}));
  tallyrig::planning::DetectorInputPlan plan;
  tallyrig::planning::PlanTile tile;
  // With dealerHand over the lower left quarter of a 100 x 100 image, this tile falls into it and
  // yields dealer_hand whenever the plan is handed over and used.
  tile.srcX1 = 10, tile.srcY1 = 60, tile.srcX2 = 20, tile.srcY2 = 70;
  plan.layout.tiles = {tile};

  struct Case {
    const char* type;
    const char* route;
    bool withPlan;
    bool observedAll;
    const char* source;
    std::vector<std::string> areas;
  };
  // A packed type reports its route as the source, or the type itself when the route is empty, and
  // takes its areas from the plan. no_active ignores both route and plan. The two full types share
  // one source and set the all-areas flag instead of listing areas. A type without a mode changes
  // nothing.
  const Case cases[] = {
      {"packed", "packed_320", true, false, "packed_320", {"dealer_hand"}},
      {"packed", "", false, false, "packed", {}},
      {"no_active", "packed_640", true, false, "no_active", {}},
      {"full_frame", "", false, true, "full_fallback", {}},
      {"full_fallback", "full_fallback", false, true, "full_fallback", {}},
      {"Packed", "x", true, false, "untouched", {"kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    tallyrig::tracking::BusinessFrameRequest request;
    request.areas = under.pipeline.areaRects();
    request.imageWidth = 100;
    request.imageHeight = 100;
    // Marker values tell a field that was cleared from one that was never written: known modes
    // must replace or empty the list, while the unknown type has to leave both markers in place.
    request.observationSource = "untouched";
    request.observedAreaTypes = {"kept"};
    under.pipeline.applyLuaDetectionMode(request, c.type, c.route,
                                         c.withPlan ? std::optional(plan) : std::nullopt);
    EXPECT_EQ(request.observedAllAreas, c.observedAll);
    EXPECT_EQ(request.observationSource, c.source);
    EXPECT_EQ(request.observedAreaTypes, c.areas);
  }
}

TEST(PipelineGameSetup, GameResetEmptiesWhatASizeChangeKeeps) {
  PipelineUnderTest under(pipeline_test::kNoActivePlan, R"({display = {played_cards = {next = {{"H3"}}}}})");
  under.feed(1000);
  // The reason differs from the default, so the checks below can tell kept settings from ones that
  // were reset and happen to look alike.
  tallyrig::tracking::ConfirmationSettings configured{3, "from_game"};
  under.pipeline.configureConfirmation(configured);
  ASSERT_TRUE(under.pipeline.playedHistoryKnown());

  // A new frame size only reopens the gate: a due time of 0 lets the next frame in at once, while
  // confirmation settings and played history belong to the game and stay.
  under.pipeline.resetOnFrameSizeChange();
  EXPECT_EQ(under.nextFrameDueMs, 0);
  EXPECT_EQ(under.pipeline.confirmation().settings().reason, "from_game");
  EXPECT_TRUE(under.pipeline.playedHistoryKnown());

  // A new game returns the settings to their default, so game-specific confirmation has to be
  // configured after this call, as the fixture does.
  under.pipeline.resetForGame();
  EXPECT_EQ(under.pipeline.confirmation().settings().reason, "default_no_complete_window");
  EXPECT_FALSE(under.pipeline.playedHistoryKnown());
  EXPECT_EQ(under.pipeline.playedHistoryCount(), 0);
  EXPECT_TRUE(under.pipeline.configApplied());  // the maps survive every reset
}

// A frame with `dark` of the 64 x 64 black-test samples dark.
struct SampledFrame {
  SampledFrame(int dark, int width = 128, int height = 128) : pixels(static_cast<size_t>(width) * height * 4, 200) {
    // The view points into this object's own pixel buffer, so it is valid only while the frame
    // lives, and a copied frame would still show the pixels of the original.
    view = {pixels.data(), width, height, width * 4, 0};
    for (int sample = 0; sample < dark; ++sample) {
      // Maps a sample number to the pixel it reads on a 64 x 64 grid. At 128 x 128, sample 65 is
      // grid row 1, column 1, and so pixel row 2, column 2; all pixels between the samples stay
      // bright.
      const int row = (sample / 64) * height / 64;
      const int column = (sample % 64) * width / 64;
      // Only the three colour bytes are cleared; the fourth keeps its 200.
      std::memset(&pixels[static_cast<size_t>(row) * width * 4 + static_cast<size_t>(column) * 4], 0, 3);
    }
  }
  std::vector<uint8_t> pixels;
  tallyrig::FrameInput view;
};

TEST(BlackScreenRule, StickyUntilAFrameWithCards) {
  const SampledFrame black(4096);
  // The two frames differ by a single sample and sit on either side of the limit: 85 percent of
  // 4096 is 3481.6, so 3481 dark samples are too few and 3482 are enough.
  const SampledFrame below(3481);
  const SampledFrame at(3482);
  struct Case {
    const char* name;
    bool cards;
    bool asks;
    const SampledFrame* frame;
    bool blockedBefore;
    std::optional<bool> displayValue;
    bool blockedAfter;
    std::optional<bool> displayAfter;
  };
  // Without cards, a block that is already set stays and overwrites the display's false, even when
  // no check is asked for. With cards, the flag takes the display's value, or false if there is
  // none, and the pixels do not matter.
  const Case cases[] = {
      {"no check asked, not blocked", false, false, &black, false, std::nullopt, false, std::nullopt},
      {"no check asked, display value passes", false, false, &black, false, false, false, false},
      {"asked, black", false, true, &black, false, std::nullopt, true, true},
      {"asked, 3481 dark", false, true, &below, false, std::nullopt, false, std::nullopt},
      {"asked, 3482 dark", false, true, &at, false, std::nullopt, true, true},
      {"sticky without a check", false, false, &below, true, false, true, true},
      {"cards clear it", true, false, &black, true, std::nullopt, false, std::nullopt},
      {"cards follow the display", true, true, &below, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tallyrig::tracking::DisplayModel display;
    display.screen_blocked = c.displayValue;
    bool blocked = c.blockedBefore;
    tallyrig::pipeline::applyBlackScreenRule(c.cards, c.asks, c.frame->view, display, blocked);
    EXPECT_EQ(blocked, c.blockedAfter);
    EXPECT_EQ(display.screen_blocked, c.displayAfter);
  }
}

TEST(BlackScreenRule, TestsTheCallersFrameNotTheMaskedOne) {
  // The whole frame is a block area: the working copy is black, the caller's is not.
  GameConfig config;
  config.blockAreas = {{0, 0, 1, 1}};
  PipelineUnderTest under(pipeline_test::kNoActivePlan,
                          R"({display = {played_cards = {}}, needs_black_screen_check = true})", config);
  const auto bright = under.feed(1000);
  EXPECT_FALSE(under.screenBlocked);
  EXPECT_FALSE(bright.display.screen_blocked.has_value());

  // The size is unchanged, so feed() keeps these black pixels instead of refilling them with 120.
  // The next timestamp, 1100, lies past the due time of 1056; a skipped frame would never reach
  // the rule.
  std::fill(under.pixels.begin(), under.pixels.end(), 0);
  const auto dark = under.feed(1100);
  EXPECT_TRUE(under.screenBlocked);
  EXPECT_EQ(dark.display.screen_blocked, true);
}

TEST(DecideTrace, TextsOfTheThreeRecords) {
  tallyrig::ActiveRegion region;
  region.regionId = "region-1";
  region.recordState = "active";
  region.areaType = "dealer_hand";
  region.samplePointCount = 40;
  region.x = 1, region.y = 2, region.w = 3, region.h = 4;
  EXPECT_EQ(tallyrig::pipeline::preMergeTraceText(7, {region}, {{"dealer_hand", true, 2}}),
            "[pre-own] f=7 normal=1 outcomes=1 | n[region-1,active,spp=40,1,2,3,4] o[dealer_hand,trig=1,regions=2]");
  // The region counts as eligible here with 40 sample points against a minimum of 35.
  EXPECT_EQ(tallyrig::pipeline::decideTraceText(7, "packed", 35, {region}, true),
            "[decide] f=7 lua=packed minSpp=35 regions=1 eligible=1 | region-1[active,dealer_hand,spp=40,1,2,3,4]");
  tallyrig::regions::PointClassification points;
  points.active = {1, 0, 1};
  points.evidence = {0, 0, 1};
  // The record counts the set entries of each mask, not its length: two of three active, one of
  // three evidence.
  EXPECT_EQ(tallyrig::pipeline::masksTraceText(7, points, true), "[masks] f=7 active=2 evidence=1 applyToHand=1");
}

}  // namespace
