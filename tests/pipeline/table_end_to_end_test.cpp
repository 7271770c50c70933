// Drawn table frames fed through the C-style interface with the embedded models.
// The embedded detector models are still the fixture models: a mostly red cell reads
// as "RA", so the cards drawn here carry red faces and come back as "RA" cards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/feed_engine.h"
#include "pipeline/table_frames.h"
#include "support/synthetic_frame.h"
#include "tallyrig.h"

namespace {

using nlohmann::json;
using feed_engine::classicGame;
using feed_engine::Engine;
using feed_engine::withTrackingScript;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::SyntheticFrame;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

TEST(TableEndToEnd, CardsInAPlayAreaComeBackFromThePackedRoute) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  table_frames::drawCards(frame, 380, 200, 2);
  json result;
  for (int index = 0; index < 5; ++index) result = engine.feed(frame);

  EXPECT_EQ(result["frameIndex"], 4);
  EXPECT_EQ(result["plan"]["type"], "packed") << result.dump();
  const std::string route = result["plan"]["routeKey"];
  EXPECT_TRUE(route == "packed_320" || route == "packed_640") << route;
  ASSERT_FALSE(result["preprocess"]["regions"].empty()) << result.dump();
  ASSERT_FALSE(result["recognized"].empty()) << result.dump();
  for (const json& card : result["recognized"]) {
    EXPECT_EQ(card["original_label"], "RA") << card.dump();
    // Mapped back onto the frame, centred inside the drawn cards.
    const json& bounds = card["bounds"];
    const double x = bounds["x"].get<double>() + bounds["w"].get<double>() / 2;
    const double y = bounds["y"].get<double>() + bounds["h"].get<double>() / 2;
    EXPECT_GT(x * kWidth, 370);
    EXPECT_LT(x * kWidth, 580);
    EXPECT_GT(y * kHeight, 190);
    EXPECT_LT(y * kHeight, 335);
  }
  const json& diagnostic = result["diagnostic"]["timings"];
  EXPECT_GT(diagnostic["inferenceMs"].get<double>(), 0.0);
  // The stages run one after the other inside the frame's time.
  double stages = 0.0;
  for (const char* key : {"preprocessMs", "specialAreaMs", "inferenceMs", "postprocessMs", "turnPromptMs", "luaMs",
                          "ackMs"}) {
    stages += diagnostic[key].get<double>();
  }
  EXPECT_GE(diagnostic["frameMs"].get<double>(), stages);
  EXPECT_GT(diagnostic["postprocessMs"].get<double>(), 0.0);
  EXPECT_GT(diagnostic["luaMs"].get<double>(), 0.0);
  EXPECT_GE(diagnostic["preprocessMs"].get<double>(),
            diagnostic["luaResolveMs"].get<double>() + diagnostic["ppClassifyMs"].get<double>());
}

TEST(TableEndToEnd, TwoSpreadGroupsNeedTheLargerCanvas) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  table_frames::drawCards(frame, 60, 60, 3);
  table_frames::drawCards(frame, 560, 340, 3);
  json result;
  for (int index = 0; index < 5; ++index) result = engine.feed(frame);
  EXPECT_EQ(result["plan"]["type"], "packed");
  EXPECT_EQ(result["plan"]["routeKey"], "packed_640") << result["preprocess"].dump();
  EXPECT_FALSE(result["recognized"].empty());
}

TEST(TableEndToEnd, AnEmptyTableIsAnsweredWithoutDetection) {
  Engine engine;
  const SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  json result;
  for (int index = 0; index < 3; ++index) result = engine.feed(frame);
  EXPECT_EQ(result["plan"]["type"], "no_active");
  EXPECT_EQ(result["plan"]["routeKey"], "no_active");
  EXPECT_TRUE(result["recognized"].empty());
}

// A stand-in card-tracking script given as a replacement text: cards seen in at
// least three frames in a row and then gone are one play of the next seat. It proves
// the hand-over both ways: the frame's recognised cards and detection mode go in, the
// display comes back into the frame result.
constexpr const char* kHeldThenGoneScript = R"(
function main(input)
  local state = input.state or {}
  local seen, held, plays = state.seen or 0, state.held or {}, state.plays or {}
  local cards = input.recognized_pts or {}
  if #cards > 0 then
    seen, held = seen + 1, {}
    for i, card in ipairs(cards) do held[i] = card.original_label end
  else
    if seen >= 3 then plays[#plays + 1] = held end
    seen, held = 0, {}
  end
  return {display = {played_cards = {next = plays}},
          state = {seen = seen, held = held, plays = plays},
          events = {{name = "observed", properties = {source = input.observation_source, count = #cards}}}}
end
)";

TEST(TableEndToEnd, CardsHeldAndTakenAwayBecomeAPlayOfTheirSeat) {
  Engine engine(withTrackingScript(kHeldThenGoneScript));
  SyntheticFrame table(kWidth, kHeight, kTableGreen);
  SyntheticFrame withCards = table;
  table_frames::drawCards(withCards, 380, 200, 2);

  size_t cardsOnTable = 0;
  for (int index = 0; index < 7; ++index) {
    const json result = engine.feed(withCards);
    if (result["recognized"].empty()) continue;
    cardsOnTable = result["recognized"].size();
    const json& event = result["events"].at(0);
    EXPECT_EQ(event["properties"]["source"], result["plan"]["routeKey"]);
    EXPECT_EQ(event["properties"]["count"], cardsOnTable);
  }
  ASSERT_GT(cardsOnTable, 0u);
  EXPECT_TRUE(engine.feed(withCards)["display"]["played_cards"]["next"].empty());

  json result;
  for (int index = 0; index < 4; ++index) result = engine.feed(table);
  EXPECT_TRUE(result["recognized"].empty());
  const json& plays = result["display"]["played_cards"]["next"];
  ASSERT_EQ(plays.size(), 1u) << result["display"].dump();
  EXPECT_EQ(plays[0].size(), cardsOnTable);
  for (const json& card : plays[0]) EXPECT_EQ(card, "RA");
}

// The embedded card-tracking bundle itself: a three-seat game with a play area per
// seat. Cards that stay in one seat's area for enough frames are voted in, and the
// first frame that sees the area empty again finalises them into that seat's plays.
json threeSeatGameWithPlayAreas() {
  json game = classicGame();
  game["game"]["playerCount"] = 3;
  game["areas"] = {{"areas",
                    {{"dealer", {{"x", 0.30}, {"y", 0.55}, {"width", 0.40}, {"height", 0.30}}},
                     {"previous", {{"x", 0.02}, {"y", 0.15}, {"width", 0.30}, {"height", 0.45}}},
                     {"next", {{"x", 0.62}, {"y", 0.15}, {"width", 0.36}, {"height", 0.45}}}}}};
  return game;
}

// Cards this small read as one fixture detection each, so a play stays one group.
void drawSmallCards(SyntheticFrame& frame, int x, int y, int count) {
  table_frames::drawCards(frame, x, y, count, 48, 64, 56);
}

json playedHistoryOf(const json& result, const char* seat) {
  return result["state"]["players"][seat]["played_history"];
}

TEST(TableEndToEnd, TheTrackingBundleConfirmsPlaysInTheirSeatsAreas) {
  Engine engine(threeSeatGameWithPlayAreas());
  const SyntheticFrame table(kWidth, kHeight, kTableGreen);
  SyntheticFrame nextPlays = table;
  drawSmallCards(nextPlays, 640, 130, 2);
  SyntheticFrame previousPlays = table;
  drawSmallCards(previousPlays, 60, 130, 3);

  // Held: recognised in enough frames to reach the four votes, shown at once as a
  // provisional play but not final while the cards lie there.
  int framesWithCards = 0;
  json result;
  for (int index = 0; index < 10; ++index) {
    result = engine.feed(nextPlays);
    if (!result["recognized"].empty()) ++framesWithCards;
  }
  ASSERT_GE(framesWithCards, 4);
  ASSERT_EQ(result["recognized"].size(), 2u) << result["recognized"].dump();
  EXPECT_EQ(result["display"]["played_cards"], json::parse(R"({"next": [["A", "A"]]})"));
  EXPECT_TRUE(playedHistoryOf(result, "next").empty()) << result["state"]["players"].dump();

  // Taken away: the region's track outlives the cards by its grace frames, so the
  // detector still covers the area and the script sees it observed and empty.
  for (int index = 0; index < 4; ++index) result = engine.feed(table);
  EXPECT_TRUE(result["recognized"].empty());
  EXPECT_EQ(result["display"]["played_cards"], json::parse(R"({"next": [["A", "A"]]})"));
  EXPECT_EQ(playedHistoryOf(result, "next"), json::parse(R"([["A", "A"]])"));

  // The next play lands in its own seat; the earlier one stays, once.
  for (int index = 0; index < 10; ++index) result = engine.feed(previousPlays);
  for (int index = 0; index < 4; ++index) result = engine.feed(table);
  EXPECT_EQ(result["display"]["played_cards"],
            json::parse(R"({"next": [["A", "A"]], "previous": [["A", "A", "A"]]})"))
      << result["display"].dump();
  EXPECT_EQ(playedHistoryOf(result, "previous"), json::parse(R"([["A", "A", "A"]])"));
  EXPECT_TRUE(playedHistoryOf(result, "dealer").empty());
}

TEST(TableEndToEnd, TheTrackingBundleDropsAPlaySeenInTooFewFrames) {
  Engine engine(threeSeatGameWithPlayAreas());
  const SyntheticFrame table(kWidth, kHeight, kTableGreen);
  SyntheticFrame nextPlays = table;
  drawSmallCards(nextPlays, 640, 130, 2);

  // The region needs its confirmation frames before the detector runs, so the cards
  // are recognised in fewer frames than they are shown: fewer than the four votes.
  int framesWithCards = 0;
  json result;
  for (int index = 0; index < 5; ++index) {
    result = engine.feed(nextPlays);
    if (!result["recognized"].empty()) ++framesWithCards;
  }
  ASSERT_GE(framesWithCards, 2);
  ASSERT_LT(framesWithCards, 4);
  for (int index = 0; index < 4; ++index) result = engine.feed(table);
  EXPECT_TRUE(result["display"]["played_cards"].empty()) << result["display"].dump();
  EXPECT_TRUE(playedHistoryOf(result, "next").empty());
}

}  // namespace
