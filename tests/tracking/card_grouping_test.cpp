// Card grouping and seat assignment in the real bundle: the area results that the area
// processor hands the game logic, read back through a probe appended to the bundle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using testing::card;
using testing::ScriptFrame;
using testing::TrackingScriptHarness;

// Records every frame's area results as {area = {cards, status, reason, observed,
// empty_ok}} and offers grouping and observation probes.
constexpr const char* kAreaProbe = R"lua(
local original_process = area_processor.process
function area_processor.process(input, state)
  local results, pixel_areas = original_process(input, state)
  last_area_results = {}
  for name, result in pairs(results) do
    last_area_results[name] = {
      cards = table.concat(utils.extract_base_cards(result.pts), ","),
      status = result.assignment_status,
      reason = result.assignment_reason or "",
      observed = result.observed,
      empty_ok = result.empty_confirmation_allowed,
    }
  end
  return results, pixel_areas
end

function probe_areas()
  return last_area_results
end

-- Two cards of 16 x 16 pixels on a 256 x 256 image, the second at (dx, dy) pixels from
-- the first (more cards with args.extra); answers the number of groups.
function probe_groups(args)
  local function pt(x, y)
    return { base_card = "5", bounds = { x = x / 256, y = y / 256, w = 16 / 256, h = 16 / 256 } }
  end
  local pts = { pt(100, 100), pt(100 + args.dx, 100 + args.dy) }
  if args.extra_dx then
    pts[#pts + 1] = pt(100 + args.extra_dx, 100 + args.extra_dy)
  end
  local input = { game_name = args.name or "", game_mode = args.mode or "", player_count = args.players or 4 }
  local groups = area_processor.group_cards_by_distance(pts, { width = 256, height = 256 }, input)
  return { groups = #groups }
end

function probe_observed(input)
  return { dealer = area_processor.is_area_observed(input, "dealer"),
           next = area_processor.is_area_observed(input, "next") }
end
)lua";

struct AreaView {
  std::string cards;
  std::string status;
  std::string reason;
  bool emptyOk = true;
};

class CardGrouping : public ::testing::Test {
 protected:
  TrackingScriptHarness makeHarness(std::string mode = "standard", int32_t players = 4,
                                    std::map<std::string, config::NormRect> areas = testing::defaultTableAreas()) {
    TrackingScriptHarness::Options options;
    options.setup.game_mode = std::move(mode);
    options.setup.player_count = players;
    options.areas = std::move(areas);
    options.extraSource = kAreaProbe;
    return TrackingScriptHarness(std::move(options));
  }

  static AreaView area(TrackingScriptHarness& harness, const char* name) {
    lua::LuaCallResult call = harness.vm().call("probe_areas", LuaValue::fromEntries({}));
    EXPECT_TRUE(call.ok) << call.error;
    const LuaValue* result = call.value.find(name);
    if (result == nullptr) return {"<absent>", "", "", false};
    return {result->find("cards")->stringValue, result->find("status")->stringValue,
            result->find("reason")->stringValue, result->find("empty_ok")->boolValue};
  }

  static void runFrame(TrackingScriptHarness& harness, std::vector<postprocess::CardDetection> cards) {
    auto outcome = harness.runFrame(ScriptFrame::withCards(std::move(cards)));
    ASSERT_TRUE(outcome.call.ok) << outcome.call.error;
    ASSERT_EQ(outcome.failureStage(), std::nullopt);
  }
};

// A row of cards starting at x, stepped by `step`.
std::vector<postprocess::CardDetection> row(std::vector<std::string> labels, float x, float y, float step) {
  std::vector<postprocess::CardDetection> cards;
  for (size_t i = 0; i < labels.size(); ++i) cards.push_back(card(labels[i], x + i * step, y));
  return cards;
}

TEST_F(CardGrouping, OneGroupPerAreaIsAssignedAndTwoGroupsMakeTheAreaAmbiguous) {
  auto harness = makeHarness();
  auto cards = row({"R5", "B6", "R7"}, 0.45f, 0.55f, 0.02f);
  cards.push_back(card("BQ", 0.80f, 0.35f));
  runFrame(harness, cards);
  EXPECT_EQ(area(harness, "dealer").cards, "5,6,7");
  EXPECT_EQ(area(harness, "next").cards, "Q");
  EXPECT_EQ(area(harness, "previous").status, "ok");

  runFrame(harness, {card("R5", 0.32f, 0.55f), card("R9", 0.65f, 0.55f)});
  const AreaView dealer = area(harness, "dealer");
  EXPECT_EQ(dealer.cards, "");
  EXPECT_EQ(dealer.status, "ambiguous");
  EXPECT_EQ(dealer.reason, "multiple_groups_assigned_to_area");
  EXPECT_FALSE(dealer.emptyOk);
}

TEST_F(CardGrouping, SlantedPlayIsOneGroupInADeterministicOrder) {
  // Neighbours on the slant share a row, cards three apart do not: the row rule is not
  // transitive. Given scrambled, the play still comes out left to right.
  auto harness = makeHarness();
  const std::vector<int> scrambled = {2, 0, 4, 1, 3};
  std::vector<postprocess::CardDetection> cards;
  for (int i : scrambled) cards.push_back(card("R" + std::to_string(3 + i), 0.42f + 0.02f * i, 0.51f + 0.012f * i));
  runFrame(harness, cards);
  EXPECT_EQ(area(harness, "dealer").cards, "3,4,5,6,7");
  EXPECT_EQ(area(harness, "dealer").status, "ok");
}

// Joker figures are columns of letters, about 0.18 as wide as high (11 x 61 pixels here):
// two of them 30 pixels apart are one play whether or not a wider card lies elsewhere,
// and a joker still does not reach a card in another seat's area.
TEST_F(CardGrouping, ARocketIsOneGroupWithOrWithoutWiderCardsOnTheTable) {
  constexpr float kJokerW = 11.0f / 1920, kJokerH = 61.0f / 1080, kPitch = 30.0f / 1920;
  const auto rocket = [&] {
    return std::vector<postprocess::CardDetection>{card("D", 0.45f, 0.52f, kJokerW, kJokerH),
                                                   card("X", 0.45f + kPitch, 0.52f, kJokerW, kJokerH)};
  };
  struct Case {
    const char* what;
    std::vector<postprocess::CardDetection> others;
    const char* next;
  };
  const std::vector<Case> cases = {
      {"rocket alone", {}, ""},
      {"rocket and a ten elsewhere", {card("B10", 0.80f, 0.35f, 40.0f / 1920, 0.03f)}, "10"},
      {"rocket and a pair elsewhere", {card("R3", 0.80f, 0.35f), card("B3", 0.82f, 0.35f)}, "3,3"},
  };
  for (const Case& c : cases) {
    auto harness = makeHarness();
    std::vector<postprocess::CardDetection> cards = rocket();
    cards.insert(cards.end(), c.others.begin(), c.others.end());
    runFrame(harness, cards);
    const AreaView dealer = area(harness, "dealer");
    EXPECT_EQ(dealer.cards, "D,X") << c.what;
    EXPECT_EQ(dealer.status, "ok") << c.what;
    EXPECT_EQ(area(harness, "next").cards, c.next) << c.what;
  }
}

TEST_F(CardGrouping, GroupCentreGoesToTheNearestContainingArea) {
  auto harness =
      makeHarness("standard", 4, {{"previous", {0.20, 0.20, 0.40, 0.40}}, {"next", {0.30, 0.30, 0.40, 0.40}}});
  // Centre (0.455, 0.46): inside both, nearer to the centre of "next" (0.5, 0.5).
  runFrame(harness, {card("R5", 0.44f, 0.43f)});
  EXPECT_EQ(area(harness, "next").cards, "5");
  EXPECT_EQ(area(harness, "previous").cards, "");
  // Centre (0.415, 0.42): nearer to the centre of "previous" (0.4, 0.4).
  runFrame(harness, {card("R5", 0.40f, 0.39f)});
  EXPECT_EQ(area(harness, "previous").cards, "5");
  // Outside every area: dropped.
  runFrame(harness, {card("R5", 0.90f, 0.90f)});
  EXPECT_EQ(area(harness, "previous").cards, "");
  EXPECT_EQ(area(harness, "next").cards, "");
  EXPECT_EQ(area(harness, "unknown").cards, "");
}

TEST_F(CardGrouping, HandCardsSpreadWiderThanAPlayFormOneHandGroup) {
  auto harness = makeHarness();
  // 0.08 apart is beyond a play's reach (2.5 card widths) but within the hand's (3.5).
  runFrame(harness, row({"R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "RJ"}, 0.15f, 0.82f, 0.08f));
  EXPECT_EQ(area(harness, "dealer_hand").cards, "3,4,5,6,7,8,9,10,J");
  EXPECT_EQ(area(harness, "dealer").cards, "");
}

TEST_F(CardGrouping, BottomCardsAreShownOnlyWithTheirCountForTheGame) {
  const std::map<std::string, config::NormRect> areas = {{"bottomCard", {0.0, 0.0, 1.0, 0.08}},
                                                         {"dealer", {0.30, 0.50, 0.40, 0.15}},
                                                         {"dealerHand", {0.10, 0.75, 0.80, 0.20}}};
  struct Case {
    const char* mode;
    int32_t players;
    int cards;
    bool shown;
  };
  for (const Case& c : {Case{"斗地主", 3, 3, true}, Case{"斗地主", 4, 8, true}, Case{"斗地主", 5, 3, true},
                        Case{"斗地主", 4, 3, false}, Case{"斗地主", 2, 3, false}, Case{"挖坑", 4, 4, true},
                        Case{"挖坑", 3, 3, false}, Case{"standard", 3, 3, false}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.players) + " " + std::to_string(c.cards));
    auto harness = makeHarness(c.mode, c.players, areas);
    std::vector<std::string> labels;
    std::string expected;
    for (int i = 0; i < c.cards; ++i) {
      labels.push_back("R" + std::to_string(3 + i));
      expected += (i ? "," : "") + std::to_string(3 + i);
    }
    // 0.11 of the width apart: beyond the reach of a play even with two players.
    auto cards = row(labels, 0.02f, 0.01f, 0.11f);
    auto hand = row({"BK", "BA"}, 0.40f, 0.82f, 0.02f);
    auto play = row({"B9"}, 0.45f, 0.55f, 0.02f);
    cards.insert(cards.end(), hand.begin(), hand.end());
    cards.insert(cards.end(), play.begin(), play.end());
    runFrame(harness, cards);
    EXPECT_EQ(area(harness, "bottom_card").cards, c.shown ? expected : "");
    // A frame that shows the bottom cards assigns nothing else.
    EXPECT_EQ(area(harness, "dealer_hand").cards, c.shown ? "" : "K,A");
    EXPECT_EQ(area(harness, "dealer").cards, c.shown ? "" : "9");
  }
}

TEST_F(CardGrouping, TouchingBottomCardsAreNoBottomDisplay) {
  auto harness = makeHarness("斗地主", 3);
  // Two of the three cards touch: two groups, not three single cards.
  runFrame(harness,
           {card("R3", 0.41f, 0.01f), card("R4", 0.43f, 0.01f), card("R5", 0.55f, 0.01f), card("BK", 0.45f, 0.55f)});
  EXPECT_EQ(area(harness, "bottom_card").cards, "");
  EXPECT_EQ(area(harness, "dealer").cards, "K");
}

TEST_F(CardGrouping, ShowCardsKeepTheirBaselineAndLargeCardsArePlays) {
  auto areas = testing::defaultTableAreas();
  areas["oppositeShowCard"] = {0.35, 0.12, 0.30, 0.10};
  auto harness = makeHarness("明牌双明", 4, areas);
  // Two candidates set no baseline; against this frame's smallest card the large one
  // (3.3 times its area) is a play lying over the show area: it goes to the opposite seat.
  runFrame(harness, {card("R5", 0.40f, 0.14f), card("BK", 0.55f, 0.12f, 0.06f, 0.10f)});
  EXPECT_EQ(area(harness, "opposite_show_card").cards, "5");
  EXPECT_EQ(area(harness, "opposite").cards, "K");
  EXPECT_EQ(harness.checkpoint()->find("show_card")->toJson(), R"({"min_area_locked":false})");

  // Three show cards lock the baseline at the smallest ordinary card.
  runFrame(harness, {card("R5", 0.40f, 0.14f), card("R6", 0.42f, 0.14f), card("R7", 0.44f, 0.14f, 0.02f, 0.05f)});
  const LuaValue* baseline = harness.checkpoint()->find("show_card");
  EXPECT_TRUE(baseline->find("min_area_locked")->boolValue);
  EXPECT_NEAR(baseline->find("min_area")->numberValue, 0.02 * 0.05, 1e-9);

  // Against that baseline: a joker up to 4.2 times its area is a show card, an
  // ordinary card of 3 times is a play.
  runFrame(harness, {card("D", 0.40f, 0.13f, 0.04f, 0.10f), card("R8", 0.50f, 0.13f, 0.03f, 0.10f)});
  EXPECT_EQ(area(harness, "opposite_show_card").cards, "D");
  EXPECT_EQ(area(harness, "opposite").cards, "8");
}

TEST_F(CardGrouping, GuandanHandTakesTheColumnsRisingAboveTheHandArea) {
  auto harness = makeHarness("经典掼蛋");
  // Base cards touch the hand area (top 0.75). Above R5 rises a column with gaps of
  // 0.05 of the height (less than 1.5 card heights): R6, then R7, which lies in the
  // dealer's play area and still belongs to the hand. R8 is offset by 0.02 of the
  // width (more than half a card width); RJ's gap is 0.10 (1.67 card heights).
  runFrame(harness,
           {card("R5", 0.40f, 0.76f), card("R6", 0.40f, 0.65f), card("R7", 0.405f, 0.54f), card("R8", 0.42f, 0.65f),
            card("R9", 0.54f, 0.76f), card("R10", 0.62f, 0.76f), card("RJ", 0.62f, 0.60f)});
  EXPECT_EQ(area(harness, "dealer_hand").cards, "7,6,5,9,10");
  EXPECT_EQ(area(harness, "dealer").cards, "J");
}

TEST_F(CardGrouping, ReachOfAPlay) {
  auto harness = makeHarness();
  struct Case {
    const char* name;
    const char* mode;
    int64_t players;
    int64_t dx;
    int64_t dy;
    int64_t groups;
  };
  // Cards are 16 pixels: the reach is 2.5 widths (40 pixels) unless a rule widens it;
  // every limit is strict.
  const std::vector<Case> cases = {
      {"", "", 4, 39, 0, 1},           {"", "", 4, 40, 0, 2},           {"", "", 2, 55, 0, 1},
      {"", "", 2, 56, 0, 2},           {"天天爱掼蛋", "", 2, 71, 0, 1}, {"天天爱掼蛋", "", 4, 72, 0, 2},
      {"", "哈狗", 4, 71, 0, 1},       {"熊猫麻将", "", 4, 47, 0, 1},   {"熊猫麻将", "", 4, 48, 0, 2},
      {"风云", "", 4, 63, 0, 1},       {"来几局", "掼蛋", 4, 55, 0, 1}, {"来几局", "", 4, 55, 0, 2},
      {"", "", 4, 20, 7, 1},           {"", "", 4, 20, 8, 2},           {"", "", 4, 7, 39, 1},
      {"", "", 4, 8, 30, 2},           {"", "", 4, 0, 40, 2},           {"欢乐斗地主", "", 3, 0, 23, 1},
      {"欢乐斗地主", "", 3, 0, 24, 2}, {"欢乐斗地主", "", 4, 0, 39, 1}, {"天天斗地主", "", 4, 0, 24, 2},
      {"天天斗地主", "", 3, 0, 39, 1}, {"", "", 4, 0, -20, 1},
  };
  for (const Case& c : cases) {
    const LuaValue result = [&] {
      lua::LuaCallResult call =
          harness.vm().call("probe_groups", LuaValue::fromEntriesCopy({{"name", LuaValue::fromString(c.name)},
                                                                       {"mode", LuaValue::fromString(c.mode)},
                                                                       {"players", LuaValue::fromInteger(c.players)},
                                                                       {"dx", LuaValue::fromInteger(c.dx)},
                                                                       {"dy", LuaValue::fromInteger(c.dy)}}));
      EXPECT_TRUE(call.ok) << call.error;
      return call.value;
    }();
    EXPECT_EQ(result.find("groups")->toInteger(), c.groups)
        << c.name << "|" << c.mode << " players=" << c.players << " dx=" << c.dx << " dy=" << c.dy;
  }
}

TEST_F(CardGrouping, LeftLinksOnlyInTheirGameClient) {
  auto harness = makeHarness();
  // b is in a's row to its right; c is in b's row (not a's) to b's left: only a left
  // link from b reaches it.
  for (const auto& [name, groups] : std::vector<std::pair<const char*, int64_t>>{{"", 2}, {"浙江游戏大厅", 1}}) {
    lua::LuaCallResult call =
        harness.vm().call("probe_groups", LuaValue::fromEntriesCopy({{"name", LuaValue::fromString(name)},
                                                                     {"dx", LuaValue::fromInteger(30)},
                                                                     {"dy", LuaValue::fromInteger(7)},
                                                                     {"extra_dx", LuaValue::fromInteger(15)},
                                                                     {"extra_dy", LuaValue::fromInteger(14)}}));
    ASSERT_TRUE(call.ok) << call.error;
    EXPECT_EQ(call.value.find("groups")->toInteger(), groups) << name;
  }
}

TEST_F(CardGrouping, AreaIsObservedUnlessTheHostSaysOtherwise) {
  auto harness = makeHarness();
  const LuaValue types = LuaValue::fromArray({LuaValue::fromString("dealer")});
  const LuaValue map = LuaValue::fromEntriesCopy({{"dealer", LuaValue::fromBool(true)}});
  struct Case {
    const char* what;
    LuaValue input;
    bool dealer;
    bool next;
  };
  const std::vector<Case> cases = {
      {"no observation keys", LuaValue::fromEntries({}), true, true},
      {"all observed",
       LuaValue::fromEntriesCopy(
           {{"observed_areas_all", LuaValue::fromBool(true)}, {"observed_areas", map}, {"observed_area_types", types}}),
       true, true},
      {"only the listed areas",
       LuaValue::fromEntriesCopy({{"observed_areas_all", LuaValue::fromBool(false)},
                                  {"observed_areas", map},
                                  {"observed_area_types", types}}),
       true, false},
      {"types without a map", LuaValue::fromEntriesCopy({{"observed_area_types", types}}), false, false},
  };
  for (const Case& c : cases) {
    lua::LuaCallResult call = harness.vm().call("probe_observed", c.input);
    ASSERT_TRUE(call.ok) << call.error;
    EXPECT_EQ(call.value.find("dealer")->boolValue, c.dealer) << c.what;
    EXPECT_EQ(call.value.find("next")->boolValue, c.next) << c.what;
  }
}

TEST_F(CardGrouping, UnobservedAreasCannotConfirmAnEmptyFrame) {
  auto harness = makeHarness();
  ScriptFrame frame;
  frame.observedAreaTypes = {"dealer"};
  frame.observationSource = "sampled";
  ASSERT_TRUE(harness.runFrame(frame).call.ok);
  EXPECT_TRUE(area(harness, "dealer").emptyOk);
  EXPECT_FALSE(area(harness, "next").emptyOk);
}

}  // namespace
}  // namespace tallyrig::tracking
