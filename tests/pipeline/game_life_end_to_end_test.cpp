// Two games in a row through the C-style interface and the embedded card-tracking
// bundle: the user's hand, drawn in its area, starts each game, and the second game's
// overlay lists start empty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "feed_engine.h"
#include "support/synthetic_frame.h"
#include "table_frames.h"

namespace {

using nlohmann::json;
using feed_engine::Engine;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::SyntheticFrame;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

json threeSeatGameWithAHandArea() {
  json game = feed_engine::classicGame();
  game["game"]["playerCount"] = 3;
  game["areas"] = {{"areas",
                    {{"dealerHand", {{"x", 0.02}, {"y", 0.70}, {"width", 0.96}, {"height", 0.30}}},
                     {"dealer", {{"x", 0.30}, {"y", 0.42}, {"width", 0.40}, {"height", 0.26}}},
                     {"previous", {{"x", 0.02}, {"y", 0.02}, {"width", 0.30}, {"height", 0.45}}},
                     {"next", {{"x", 0.62}, {"y", 0.02}, {"width", 0.36}, {"height", 0.45}}}}}};
  return game;
}

// Cards this small read as one detection each; a row of them stays one group.
void drawSmallCards(SyntheticFrame& frame, int x, int y, int count) {
  table_frames::drawCards(frame, x, y, count, 48, 64, 56);
}

SyntheticFrame tableWithHand(int handCards) {
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  drawSmallCards(frame, 200, 400, handCards);
  return frame;
}

struct Fed {
  json last;
  int newGames = 0;
};

Fed feedFrames(Engine& engine, const SyntheticFrame& frame, int count) {
  Fed fed;
  for (int index = 0; index < count; ++index) {
    fed.last = engine.feed(frame);
    for (const json& event : fed.last["events"]) {
      if (event["name"] == "Game_NewGame_Detected") ++fed.newGames;
    }
  }
  return fed;
}

TEST(GameLifeEndToEnd, TheSecondGameStartsWithEmptyOverlayLists) {
  Engine engine(threeSeatGameWithAHandArea());

  // Game one: a hand of three, then a pair played by the next seat and taken away.
  Fed fed = feedFrames(engine, tableWithHand(3), 6);
  EXPECT_EQ(fed.newGames, 1) << fed.last.dump();
  EXPECT_EQ(fed.last["display"]["player_init_hands"], json::parse(R"(["A", "A", "A"])")) << fed.last["display"];
  SyntheticFrame played = tableWithHand(3);
  drawSmallCards(played, 640, 60, 2);
  feedFrames(engine, played, 10);
  fed = feedFrames(engine, tableWithHand(3), 5);
  EXPECT_EQ(fed.newGames, 0);
  EXPECT_EQ(fed.last["display"]["played_cards"], json::parse(R"({"next": [["A", "A"]]})")) << fed.last["display"];

  // Game two: a hand of six reads as a new deal; nothing of game one is listed. A hand
  // that grows by a few small cards is rescanned in full only on the dealer hand's
  // full-scan interval (5 s), so the frames cover more than that.
  fed = feedFrames(engine, tableWithHand(6), 80);
  EXPECT_EQ(fed.newGames, 1) << fed.last["display"];
  EXPECT_EQ(fed.last["display"]["player_init_hands"], json::parse(R"(["A", "A", "A", "A", "A", "A"])"));
  EXPECT_TRUE(fed.last["display"]["played_cards"].empty()) << fed.last["display"];
  for (const char* seat : {"dealer", "previous", "next"}) {
    EXPECT_TRUE(fed.last["state"]["players"][seat]["played_history"].empty()) << seat;
  }

  // Its own plays are listed from there.
  SyntheticFrame previousPlays = tableWithHand(6);
  drawSmallCards(previousPlays, 60, 60, 3);
  feedFrames(engine, previousPlays, 10);
  fed = feedFrames(engine, tableWithHand(6), 5);
  EXPECT_EQ(fed.last["display"]["played_cards"], json::parse(R"({"previous": [["A", "A", "A"]]})"))
      << fed.last["display"];
}

}  // namespace
