// The user's own hand and an open hand of another seat, on a table where nothing is
// played: the special-area scans find them on their cadence, and their cards reach
// the card-tracking script's input marked with their areas.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/synthetic_frame.h"
#include "table_frames.h"
#include "tallyrig.h"

namespace {

using nlohmann::json;
using tallyrig::testing::kTableGreen;
using tallyrig::testing::SyntheticFrame;

constexpr int kWidth = 960;
constexpr int kHeight = 540;

// Reports, per frame, how many of the input's cards came from each area and which
// areas the frame observed.
constexpr const char* kAreaCountingScript = R"(
function main(input)
  local counts = {}
  for _, card in ipairs(input.recognized_pts or {}) do
    local area = card.source_area_type or "none"
    counts[area] = (counts[area] or 0) + 1
  end
  return {display = {played_cards = {}},
          events = {{name = "cards_by_area", properties = counts},
                    {name = "observed", properties = {types = table.concat(input.observed_area_types or {}, ",")}}}}
end
)";

json showCardGame() {
  return {{"game", {{"name", "斗地主"}, {"mode", "双明"}, {"playerCount", 3}}},
          {"areas",
           {{"areas",
             {{"dealer_hand", {{"x", 0.05}, {"y", 0.70}, {"width", 0.90}, {"height", 0.30}}},
              {"opposite_show_card", {{"x", 0.25}, {"y", 0.0}, {"width", 0.50}, {"height", 0.30}}}}}}},
          {"lua", {{"business", kAreaCountingScript}}}};
}

struct Engine {
  Engine() {
    EXPECT_EQ(tallyrig_init(handle.get(), "{}"), 0);
    EXPECT_EQ(tallyrig_set_game(handle.get(), showCardGame().dump().c_str()), 0) << tallyrig_last_error(handle.get());
  }
  json feed(const SyntheticFrame& frame) {
    const tallyrig_frame view{frame.pixels(), frame.width(), frame.height(), frame.stride(), timestampMs};
    timestampMs += 67;
    std::unique_ptr<char, decltype(&tallyrig_free_string)> text(tallyrig_feed(handle.get(), &view),
                                                                &tallyrig_free_string);
    EXPECT_NE(text, nullptr);
    return text ? json::parse(text.get()) : json();
  }
  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle{tallyrig_create(), &tallyrig_destroy};
  int64_t timestampMs = 1000;
};

int cardsFrom(const json& result, const char* area) {
  for (const json& event : result["events"]) {
    if (event["name"] == "cards_by_area") return event["properties"].value(area, 0);
  }
  return -1;
}

std::string observedTypes(const json& result) {
  for (const json& event : result["events"]) {
    if (event["name"] == "observed") return event["properties"].value("types", "");
  }
  return "";
}

TEST(SpecialAreasEndToEnd, AHandAndAShowCardRowReachTheScriptWithoutAnyPlay) {
  Engine engine;
  SyntheticFrame frame(kWidth, kHeight, kTableGreen);
  table_frames::drawCards(frame, 60, 400, 8);  // the user's hand
  table_frames::drawCards(frame, 300, 20, 3);  // the opposite seat's open hand

  int handFrames = 0;
  int showFrames = 0;
  int firstHandFrame = -1;
  int firstShowFrame = -1;
  for (int index = 0; index < 15; ++index) {  // one second of frames
    const json result = engine.feed(frame);
    const int hand = cardsFrom(result, "dealer_hand");
    const int show = cardsFrom(result, "opposite_show_card");
    if (hand > 0) {
      ++handFrames;
      if (firstHandFrame < 0) firstHandFrame = index;
      EXPECT_EQ(hand, 8) << result["recognized"].dump();
    }
    if (show > 0) {
      ++showFrames;
      if (firstShowFrame < 0) firstShowFrame = index;
      EXPECT_EQ(show, 3) << result["recognized"].dump();
      EXPECT_EQ(observedTypes(result), "dealer_hand,opposite_show_card");
    }
  }
  EXPECT_EQ(firstHandFrame, 0);
  EXPECT_EQ(firstShowFrame, 0);
  // Both scans reached a successful step, so neither is repeated within the second.
  EXPECT_EQ(handFrames, 1);
  EXPECT_EQ(showFrames, 1);

  // A second later both are scanned again. The hand has a baseline now and has not
  // grown, so its scan is no full scan and its cards wait for the five-second probe.
  const json again = engine.feed(frame);
  EXPECT_EQ(cardsFrom(again, "opposite_show_card"), 3) << again["recognized"].dump();
  EXPECT_EQ(cardsFrom(again, "dealer_hand"), 0);
}

}  // namespace
