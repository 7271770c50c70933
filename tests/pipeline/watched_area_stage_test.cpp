// The special-area stage inside processFrame: the dealer-hand connection decision,
// the probes scanned on their cadence or forced, and the acknowledgement after a
// successful card-tracking step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "common/log.h"
#include "pipeline_fixture.h"
#include "support/grid_field.h"
#include "support/synthetic_frame.h"

namespace {

using pipeline_test::PipelineUnderTest;
using tallyrig::config::AreaConfig;
using tallyrig::config::GameConfig;
using tallyrig::pipeline::DealerHandFrameContext;
using tallyrig::pipeline::FrameResult;
using tallyrig::testing::GridField;
using tallyrig::testing::SyntheticFrame;

// Checks the hand's connection to the play areas in two ways: decide() installs a hand-made grid
// and calls the evaluation alone, while the later tests run processFrame on drawn 400 x 200
// frames. The evaluation leaves its verdict in a frame context and arms a hold that forces scans
// for two more frames. Scans without a connection follow the cadence, which counts attempts until
// a successful card-tracking step acknowledges them. Hold and cadence live in the pipeline across
// frames, so the order and timestamps of the calls matter.
const AreaConfig kHand{"dealerHand", {0.25, 0.75, 0.5, 0.25}};
const AreaConfig kPrevious{"previous", {0.0, 0.25, 0.2, 0.5}};
const AreaConfig kNext{"next", {0.8, 0.25, 0.2, 0.5}};
const AreaConfig kOpposite{"opposite", {0.25, 0.0, 0.5, 0.2}};

// The game name is the same in every config built here, so the tests vary only mode, player count
// and areas. The case with the other spelling as its mode thus shows that a matching name alone
// does not pass the check.
GameConfig guandan(std::vector<AreaConfig> areas, int players = 4, const char* mode = "掼蛋") {
  GameConfig config;
  config.gameName = "掼蛋";
  config.gameMode = mode;
  config.playerCount = players;
  config.areas = std::move(areas);
  return config;
}

// The classification the connection reads: a hand group joined to "previous" and,
// when asked, a second one reaching "opposite".
GridField bridgedField(bool toOpposite) {
  // Blocks are column, row, width, height on an 80 x 40 grid, where the hand area covers columns
  // 20 to 59 from row 30 down. The first block lies in the hand, the second spans columns 10 to 22
  // and so enters "previous", which ends at column 15, and the third joins them through columns 22
  // and 23. The optional strip at column 50 runs from row 2 to row 37, touching "opposite" and the
  // hand but not the first group, so it forms a second component.
  GridField field(80, 40);
  field.seedBlock(22, 32, 4, 4);
  field.seedBlock(10, 20, 13, 3);
  field.seedBlock(22, 20, 2, 13);
  if (toOpposite) field.seedBlock(50, 2, 2, 36);
  return field;
}

// The pixel buffer is all zeros, so a connection can come only from the grid and classification
// installed here. They are set after applyGameConfig and before the evaluation. Repeated calls on
// one pipeline keep its hold, which the table of cases relies on.
DealerHandFrameContext decide(PipelineUnderTest& p, const GameConfig& config, const GridField& field) {
  p.config = config;
  p.pipeline.applyGameConfig(config);
  p.regionAnalysis.grid = field.grid;
  p.regionAnalysis.current = field.classification;
  DealerHandFrameContext context;
  std::vector<uint8_t> pixels(static_cast<size_t>(field.width) * field.height * 4, 0);
  p.pipeline.evaluateDealerHandConnection(config, {pixels.data(), field.width, field.height, field.width * 4, 0},
                                          context);
  return context;
}

TEST(SpecialAreaStage, DealerHandConnectionNeedsFourPlayersAHandAndAPlayArea) {
  struct Case {
    const char* name;
    GameConfig config;
    const char* reason;
    std::vector<std::string> seats;
    int holdAfter;  // the hold is armed (2) by a connection first
  };
  // The expected hold tells two outcomes apart. Changing only the player count or the areas leaves
  // the 2 armed before, even though the new verdict is negative, while a changed mode brings it to
  // 0. In the last case the grid also reaches the place of "previous", but that area is not
  // configured, so only "opposite" is reported.
  const Case cases[] = {
      {"three players", guandan({kHand, kPrevious}, 3), "not_four_player_guandan", {}, 2},
      {"the other spelling only", guandan({kHand, kPrevious}, 4, "惯蛋"), "not_four_player_guandan", {}, 0},
      {"no hand area", guandan({kPrevious, kNext}), "dealer_hand_not_configured", {}, 2},
      {"no neighbour's play area", guandan({kHand, {"dealer", {0.3, 0.4, 0.4, 0.2}}}), "no_play_area", {}, 2},
      {"only the opposite area", guandan({kHand, kOpposite}), "hand_connected_to_play_area", {"opposite"}, 2},
  };
  for (const Case& c : cases) {
    PipelineUnderTest p;
    // A new pipeline for each case, armed by a known connection; without it a remaining hold of 2
    // would prove nothing.
    ASSERT_TRUE(decide(p, guandan({kHand, kPrevious}), bridgedField(false)).connected);
    const DealerHandFrameContext context = decide(p, c.config, bridgedField(true));
    EXPECT_EQ(context.reason, c.reason) << c.name;
    EXPECT_EQ(context.connected, !c.seats.empty()) << c.name;
    EXPECT_EQ(context.connectedSeats, c.seats) << c.name;
    EXPECT_EQ(p.pipeline.handConnectionHold().remainingFrames, c.holdAfter) << c.name;
  }
}

TEST(SpecialAreaStage, TwoComponentsReachingNeighboursAreBothReported) {
  PipelineUnderTest p;
  const DealerHandFrameContext context = decide(p, guandan({kHand, kPrevious, kNext, kOpposite}), bridgedField(true));
  EXPECT_EQ(context.componentIds, (std::vector<std::string>{"white-component-1", "white-component-2"}));
  EXPECT_EQ(context.connectedSeats, (std::vector<std::string>{"previous", "opposite"}));
  EXPECT_EQ(context.componentCount, 2);
  EXPECT_EQ(context.holdRemaining, 2);
  // Only the connection was evaluated; the region count is filled in when the hand is scanned, as
  // the processFrame test below shows.
  EXPECT_FALSE(context.handRegionCountSet);
}

// Drawn 400 x 200 frames: a row of cards along the bottom (the hand) and, when
// bridged, a white strip from the hand into the "previous" play area.
SyntheticFrame table(bool bridged) {
  // In pixels the hand area is x 100 to 300, y 150 to 200, and "previous" is x 0 to 80, y 50 to
  // 150. The horizontal strip starts at x 40 inside "previous", and the vertical one runs down to
  // y 170, overlapping the first card, which starts at (120, 160).
  SyntheticFrame frame(400, 200, tallyrig::testing::kTableGreen);
  frame.drawCardRow(120, 160, 8, 30, 30, 20);
  if (bridged) {
    frame.fillRect(40, 100, 100, 12, tallyrig::testing::kCardWhite);
    frame.fillRect(128, 100, 12, 70, tallyrig::testing::kCardWhite);
  }
  return frame;
}

// Serves as the sign that the hand was scanned in this frame.
bool hasHandObservation(const FrameResult& out) {
  for (const auto& region : out.preprocess.regions) {
    if (region.recordState == "hand_observed" && region.areaType == "dealer_hand") return true;
  }
  return false;
}

TEST(SpecialAreaStage, AConnectedHandIsScannedInEveryFrameAndTwoMore) {
  PipelineUnderTest p(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, guandan({kHand, kPrevious}));
  const SyntheticFrame bridged = table(true);
  const SyntheticFrame apart = table(false);
  struct Step {
    const SyntheticFrame* frame;
    const char* reason;
    bool scanned;
  };
  // The first scan is due at once and acknowledged (the hand's regions reach the
  // step), so without the connection the hand would wait a second.
  const Step steps[] = {
      {&bridged, "hand_connected_to_play_area", true}, {&bridged, "hand_connected_to_play_area", true},
      {&apart, "hand_connected_hold", true},           {&apart, "hand_connected_hold", true},
      {&apart, "no_hand_play_area_connection", false}, {&apart, "no_hand_play_area_connection", false},
  };
  // The six frames span 335 ms, less than the one-second cadence, so the later scans among them
  // can come only from the connection or its hold.
  int64_t timestamp = 1000;
  for (size_t i = 0; i < std::size(steps); ++i, timestamp += 67) {
    FrameResult out;
    p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, steps[i].frame->input(timestamp));
    const DealerHandFrameContext& hand = p.pipeline.frameContext().dealerHand;
    EXPECT_EQ(hand.reason, steps[i].reason) << i;
    EXPECT_EQ(hasHandObservation(out), steps[i].scanned) << i;
    EXPECT_EQ(hand.handRegionCountSet, steps[i].scanned) << i;
    if (steps[i].scanned) {
      EXPECT_GE(hand.handRegionCount, 1) << i;
    }
    const auto* state = p.pipeline.cadence().state("dealer_hand");
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->awaitingAck) << i;  // each scan reached a successful step
  }
  // Due again a second after the last acknowledgement.
  FrameResult out;
  // The last scan was step 3, at 1201 ms, so the next is due at 2201 ms. The frame has no bridge
  // and the hold is used up, which leaves the cadence as the only cause.
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, apart.input(1000 + 3 * 67 + 1000));
  EXPECT_TRUE(hasHandObservation(out));
}

TEST(SpecialAreaStage, TheDecideTraceReportsTheScansAndTheHandPremerge) {
  // Three players rule out the connection, so the scan traced below is the one the cadence starts.
  PipelineUnderTest p(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, guandan({kHand, kPrevious}, 3));
  SyntheticFrame frame(400, 200, tallyrig::testing::kTableGreen);
  // The first row ends at 110 + 3 * 20 + 30 = 200 and the second starts at 240, against the
  // joining gap of 10 pixels in the trace.
  frame.drawCardRow(110, 160, 4, 30, 30, 20);  // two hand groups 40 px apart: reported, too far to join
  frame.drawCardRow(240, 160, 2, 30, 30, 20);
  std::ostringstream lines;
  auto logger = std::make_shared<spdlog::logger>("trace", std::make_shared<spdlog::sinks::ostream_sink_mt>(lines));
  logger->set_level(spdlog::level::trace);
  setenv("TALLYRIG_DECIDE_TRACE", "1", 1);
  tallyrig::log::setSharedLogger(logger, tallyrig::log::Severity::Debug);
  FrameResult out;
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, frame.input(1000));
  // The sink writes into the local stream, so the shared logger must let go of it before the
  // stream is destroyed. The environment variable is process-wide and is removed for the same
  // reason: later tests would inherit it.
  tallyrig::log::setSharedLogger(nullptr);
  unsetenv("TALLYRIG_DECIDE_TRACE");
  const std::string text = lines.str();
  // The box is the hand area in pixels: 0.25 * 400, 0.75 * 200, 0.5 * 400 and 0.25 * 200.
  EXPECT_NE(text.find("[tallyrig::regions::scanSpecialAreaRegions] [scan] area=dealer_hand src=hand_active_region_1fps "
                      "broadSel=1 box=(100,150,200,50)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[scan-premerge] f=0 area=dealer_hand premerge_count=2 gapPx=10 vovThr=0.3500"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  [pair] f=0 i=0 j=1 hgap="), std::string::npos) << text;
  EXPECT_NE(text.find(" o[dealer_hand,trig=1,regions=2]"), std::string::npos) << text;
}

TEST(SpecialAreaStage, GameAndFrameSizeChangesStartTheCadenceAfresh) {
  PipelineUnderTest p(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, guandan({kHand, kPrevious}));
  const SyntheticFrame bridged = table(true);
  FrameResult out;
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, bridged.input(1000));
  ASSERT_EQ(p.pipeline.handConnectionHold().remainingFrames, 2);
  ASSERT_EQ(p.pipeline.cadence().state("dealer_hand")->lastAckMs, 1000);

  p.pipeline.resetOnFrameSizeChange();
  EXPECT_EQ(p.pipeline.handConnectionHold().remainingFrames, 0);
  EXPECT_EQ(p.pipeline.cadence().state("dealer_hand"), nullptr);

  // Builds the cadence state again; otherwise the checks after resetForGame would pass on what the
  // first reset had already cleared.
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, bridged.input(1067));
  ASSERT_NE(p.pipeline.cadence().state("dealer_hand"), nullptr);
  p.pipeline.resetForGame();
  EXPECT_EQ(p.pipeline.handConnectionHold().remainingFrames, 0);
  EXPECT_EQ(p.pipeline.cadence().state("dealer_hand"), nullptr);
}

TEST(SpecialAreaStage, AFailedCardTrackingStepLeavesTheScanWaiting) {
  GameConfig config = guandan({kHand, kPrevious}, 3);
  // Arithmetic on nil is a Lua runtime error, so the step fails in each frame and no scan is
  // acknowledged. With three players there is no connection to force a scan, so the repeats 67 ms
  // apart are retries.
  PipelineUnderTest p(pipeline_test::kNoActivePlan, "nil + 1", config);
  const SyntheticFrame frame = table(false);
  for (int i = 0; i < 3; ++i) {
    FrameResult out;
    p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, frame.input(1000 + 67 * i));
    EXPECT_TRUE(hasHandObservation(out)) << i;  // retried in every frame
    EXPECT_EQ(p.pipeline.cadence().state("dealer_hand")->attempts, i + 1);
  }
}

TEST(SpecialAreaStage, AShowCardAreaWithCardsIsScannedOnceASecond) {
  // The area is configured as "oppositeShowCard" but looked up in the cadence as
  // "opposite_show_card"; the hand's two spellings differ in the same way.
  GameConfig config = guandan({{"oppositeShowCard", {0.25, 0.0, 0.5, 0.25}}}, 4, "双明");
  PipelineUnderTest p(pipeline_test::kNoActivePlan, pipeline_test::kEmptyDisplay, config);
  SyntheticFrame frame(400, 200, tallyrig::testing::kTableGreen);
  frame.drawCardRow(150, 10, 4, 28, 30, 24);
  const SyntheticFrame empty(400, 200, tallyrig::testing::kTableGreen);
  const auto fullAreas = [](const FrameResult& out) {
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& region : out.preprocess.regions) count += region.recordState == "showcard_full_area";
    return count;
  };
  FrameResult out;
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, frame.input(1000));
  EXPECT_EQ(fullAreas(out), 1);
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, frame.input(1067));
  EXPECT_EQ(fullAreas(out), 0);
  EXPECT_FALSE(p.pipeline.cadence().state("opposite_show_card")->awaitingAck);
  // Empty, the area gets no full-area record, so its scan waits and is retried.
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, empty.input(2000));
  EXPECT_EQ(fullAreas(out), 0);
  EXPECT_TRUE(p.pipeline.cadence().state("opposite_show_card")->awaitingAck);
  p.pipeline.processFrame(out, p.frameCounter, p.screenBlocked, p.config, empty.input(2067));
  // Counts the scans at 2000 and 2067 ms only: the acknowledged scan at 1000 ms is no longer
  // included, or this would be 3.
  EXPECT_EQ(p.pipeline.cadence().state("opposite_show_card")->attempts, 2);
}

}  // namespace
