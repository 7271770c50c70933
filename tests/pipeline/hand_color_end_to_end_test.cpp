// Cream-faced hand cards on a purple felt, neither of which the built-in colour
// rules cover, fed through the C-style interface with the embedded preprocessing
// script: only a thin white edge beside each face is near-white, too little to be
// a hand. The hand-colour bootstrap finds the cream faces beside those edges and
// the cards are read in its regions; an engine whose bootstrap no longer looks
// (its initial observations spent on an empty table) never finds the hand.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "feed_engine.h"
#include "support/synthetic_frame.h"
#include "table_frames.h"

namespace {

using nlohmann::json;
using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

constexpr Rgb kPurpleFelt{90, 40, 110};
constexpr Rgb kCream{235, 225, 200};

json handGame() {
  json game = feed_engine::classicGame();
  game["game"]["playerCount"] = 3;
  game["areas"] = {{"areas", {{"dealerHand", {{"x", 0.05}, {"y", 0.68}, {"width", 0.90}, {"height", 0.32}}}}}};
  return game;
}

SyntheticFrame emptyTable() { return SyntheticFrame(960, 540, kPurpleFelt); }

// Four red aces from x whose faces are cream but for the right 12 pixels of each card.
SyntheticFrame creamHand(int x = 300) {
  SyntheticFrame frame = emptyTable();
  table_frames::drawCards(frame, x, 395, 4);
  for (int card = 0; card < 4; ++card) {
    frame.recolour(
        x + 100 * card, 395, 80, 126, [](Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }, kCream);
  }
  return frame;
}

TEST(HandColorEndToEnd, TheBootstrapFindsTheHandTheBuiltInRulesMiss) {
  feed_engine::Engine engine(handGame());
  const json result = engine.feed(creamHand());
  EXPECT_EQ(result["recognized"].size(), 4u);
  // Every region of the frame is one of the bootstrap's: the built-in rules saw nothing.
  ASSERT_FALSE(result["preprocess"]["regions"].empty());
  for (const json& region : result["preprocess"]["regions"]) {
    EXPECT_TRUE(region["id"].get<std::string>().starts_with("hand-color-")) << region;
    EXPECT_EQ(region["source"], "hand_active_region_1fps");
    EXPECT_EQ(region["areaType"], "dealer_hand");
  }
}

TEST(HandColorEndToEnd, WithoutTheBootstrapSeeingTheHandItIsNeverFound) {
  feed_engine::Engine engine(handGame());
  for (int i = 0; i < 4; ++i) engine.feed(emptyTable());  // the initial observations find nothing
  for (int i = 0; i < 8; ++i) {
    const json later = engine.feed(creamHand());
    EXPECT_TRUE(later["recognized"].empty()) << i;
    EXPECT_TRUE(later["preprocess"]["regions"].empty()) << i;
  }
}

}  // namespace
