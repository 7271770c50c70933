// The game window's Doudizhu hand fed straight through the C-style interface, with the
// game configuration the working page builds from the local service's layout: each
// play is read for its seat. The whole-program run (whole_program.mjs) relies on it.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "../pipeline/feed_engine.h"
#include "doudizhu_table.h"

namespace {

using nlohmann::json;

// What the working page sends for the three-seat Doudizhu at 1280 x 720 (ratio 1.78).
json serviceGameConfig() {
  std::ifstream file(std::string(TALLYRIG_SOURCE_DIR) + "/tools/local-service/fixtures/game-configs/1.json");
  const json cfg = json::parse(file);
  const json layouts = json::parse(cfg["allTemplateCfg"]["ddz3"]["layoutConfig"].is_string()
                                       ? cfg["allTemplateCfg"]["ddz3"]["layoutConfig"].get<std::string>()
                                       : cfg["allTemplateCfg"]["ddz3"]["layoutConfig"].dump());
  const json& layout = layouts.at("1.7_1.8");
  return {{"schemaVersion", 1},
          {"capturedSize", {{"width", doudizhu_table::kWidth}, {"height", doudizhu_table::kHeight}}},
          {"game", {{"name", "斗地主"}, {"mode", "经典玩法"}, {"playerCount", 3}, {"deckCount", 1}}},
          {"areas", layout.at("areas")},
          {"runtimeConfig", layout.at("runtimeConfig")}};
}

TEST(DoudizhuTable, EachSeatsPlayIsReadForItsSeat) {
  feed_engine::Engine engine(serviceGameConfig());
  json played;
  json hand;
  std::vector<std::string> order;
  for (int index = 0; index < doudizhu_table::kHandFrames + 5; ++index) {
    const json result = engine.feed(doudizhu_table::frameAt(index));
    if (index == doudizhu_table::kDealFrames - 1) hand = result["display"]["player_init_hands"];
    played = result["display"].value("played_cards", json::object());
    for (const auto& [seat, plays] : played.items()) {
      if (std::find(order.begin(), order.end(), seat) == order.end() && !plays.empty()) order.push_back(seat);
    }
  }
  EXPECT_EQ(hand.size(), doudizhu_table::kHandSize) << hand.dump();
  EXPECT_EQ(order, (std::vector<std::string>{"dealer", "next", "previous"})) << played.dump();
  for (const doudizhu_table::Play& play : doudizhu_table::kPlays) {
    EXPECT_EQ(played[play.seat], json::parse(R"([["A"]])")) << play.seat << " " << played.dump();
  }
}

}  // namespace
