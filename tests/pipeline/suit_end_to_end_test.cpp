// Suits through the whole engine: drawn cards of every suit fed through tallyrig_feed
// come back with their suit, in a play row and in an overlapping hand row, and cards
// whose marks are covered come back with no suit rather than a wrong one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <nlohmann/json.hpp>

#include "suit_cards.h"
#include "tallyrig.h"

namespace {

using nlohmann::json;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::SuitMark;
using tallyrig::testing::SyntheticFrame;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

json classicGame() { return {{"game", {{"name", "斗地主"}, {"mode", "经典"}}}}; }

struct Engine {
  explicit Engine(const json& game = classicGame()) {
    EXPECT_EQ(tallyrig_init(handle.get(), "{}"), 0);
    EXPECT_EQ(tallyrig_set_game(handle.get(), game.dump().c_str()), 0) << tallyrig_last_error(handle.get());
  }

  // The last of a few frames of the same picture: regions need their frames to settle.
  json settle(const SyntheticFrame& frame, int frames = 5) {
    json result;
    for (int index = 0; index < frames; ++index) {
      const tallyrig_frame view{frame.pixels(), frame.width(), frame.height(), frame.stride(), timestampMs};
      timestampMs += 67;
      std::unique_ptr<char, decltype(&tallyrig_free_string)> text(tallyrig_feed(handle.get(), &view),
                                                                  &tallyrig_free_string);
      EXPECT_NE(text, nullptr);
      result = text ? json::parse(text.get()) : json();
    }
    return result;
  }

  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle{tallyrig_create(), &tallyrig_destroy};
  int64_t timestampMs = 1000;
};

const std::vector<std::pair<SuitMark, std::string>> kSuits{
    {SuitMark::Heart, "♥"}, {SuitMark::Diamond, "♦"}, {SuitMark::Spade, "♠"}, {SuitMark::Club, "♣"}};

// Draws the four suits left to right from x, `step` apart; answers each card's left edge
// with its suit.
std::map<int, std::string> drawSuitRow(SyntheticFrame& frame, int x, int y, int step) {
  std::map<int, std::string> drawn;
  for (size_t i = 0; i < kSuits.size(); ++i) {
    const int left = x + static_cast<int>(i) * step;
    table_frames::pasteCard(frame, table_frames::suitCard(kSuits[i].first), left, y);
    drawn[left] = kSuits[i].second;
  }
  return drawn;
}

// The suit drawn on the card whose corner lies nearest the recognised glyph.
std::string drawnSuitAt(const std::map<int, std::string>& drawn, const json& card) {
  const double glyphX = card["bounds"]["x"].get<double>() * kWidth;
  std::string suit;
  double best = 1e9;
  for (const auto& [left, s] : drawn) {
    if (glyphX >= left - 4 && glyphX - left < best) best = glyphX - left, suit = s;
  }
  return suit;
}

void expectEverySuitBack(const json& result, const std::map<int, std::string>& drawn) {
  ASSERT_EQ(result["recognized"].size(), drawn.size()) << result["recognized"].dump();
  for (const json& card : result["recognized"]) {
    const std::string colour = card["original_label"].get<std::string>().substr(0, 1);
    const std::string expected = drawnSuitAt(drawn, card);
    EXPECT_EQ(card.value("suit", ""), expected) << card.dump();
    EXPECT_EQ(colour, expected == "♥" || expected == "♦" ? "R" : "B") << card.dump();
    EXPECT_FALSE(card["wild_joker"].get<bool>());
  }
}

TEST(SuitEndToEnd, EveryCardOfAPlayRowComesBackWithItsSuit) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  const auto drawn = drawSuitRow(frame, 280, 200, 100);
  expectEverySuitBack(engine.settle(frame), drawn);
}

TEST(SuitEndToEnd, EveryCardOfAnOverlappingHandRowComesBackWithItsSuit) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  // Each card covers the one before it but for the strip with its corner.
  const auto drawn = drawSuitRow(frame, 330, 380, 36);
  expectEverySuitBack(engine.settle(frame), drawn);
}

TEST(SuitEndToEnd, CardsWhoseMarksAreCoveredKeepNoSuit) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  // A column stacked downwards: each card hides the mark under the glyph of the card
  // above it, leaving only the glyph in view.
  std::vector<int> tops;
  for (size_t i = 0; i < kSuits.size(); ++i) {
    const int top = 120 + static_cast<int>(i) * 30;
    table_frames::pasteCard(frame, table_frames::suitCard(kSuits[i].first), 420, top);
    tops.push_back(top);
  }
  const json result = engine.settle(frame);
  ASSERT_FALSE(result["recognized"].empty()) << result.dump();
  int covered = 0;
  for (const json& card : result["recognized"]) {
    const double glyphY = card["bounds"]["y"].get<double>() * kHeight;
    if (glyphY > tops.back()) continue;  // the last card's mark is in view
    ++covered;
    EXPECT_FALSE(card.contains("suit")) << card.dump();
  }
  EXPECT_GE(covered, 2) << result["recognized"].dump();
}

TEST(SuitEndToEnd, TheWildJokerEmblemMarksACardOnlyInAWildJokerGame) {
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  table_frames::pasteCard(frame, table_frames::suitCard(SuitMark::WildEmblem), 380, 200);
  table_frames::pasteCard(frame, table_frames::suitCard(SuitMark::Heart), 480, 200);
  for (const bool wildGame : {true, false}) {
    Engine engine(wildGame ? json{{"game", {{"name", "微乐斗地主"}, {"mode", "510k"}}}} : classicGame());
    const json result = engine.settle(frame);
    ASSERT_EQ(result["recognized"].size(), 2u) << result["recognized"].dump();
    for (const json& card : result["recognized"]) {
      const bool emblemCard = card["bounds"]["x"].get<double>() * kWidth < 470;
      EXPECT_EQ(card["wild_joker"].get<bool>(), wildGame && emblemCard) << wildGame << card.dump();
      if (!emblemCard) EXPECT_EQ(card.value("suit", ""), "♥") << card.dump();
      if (emblemCard) EXPECT_FALSE(card.contains("suit")) << card.dump();
    }
  }
}

}  // namespace
