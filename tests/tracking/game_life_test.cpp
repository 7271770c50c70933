// Game life in the card-tracking bundle, frame by frame: new games and hand resets read
// from the user's hand, the teammate-hand waiting phase, the bottom-card guard and the
// Guandan tribute phase, with the display, events and session logs of every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tracking_scenario_text.h"
#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {
namespace {

using nlohmann::json;
using testing::cardsText;
using testing::joined;
using testing::repeated;
using testing::TrackingScriptHarness;

// The hand sizes matter as much as the cards: the bottom-card guard acts on 17 cards and not on
// 16, so kHand16 is this hand without its Q.
const std::string kHand17 = "3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,J,Q";
const std::string kHand16 = "3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,J";
const std::string kOtherHand17 = "K,K,K,K,A,A,A,A,2,2,2,2,J,J,J,Q,Q";
const std::string kOtherHand27 = "J,J,J,J,Q,Q,Q,Q,K,K,K,K,A,A,A,A,2,2,2,2,10,10,10,10,9,9,9";
// The last card must stay a single character, because the text check test cuts two characters off
// the end to get a hand of 26.
const std::string kGuandanHand27 = "3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,J,J,Q,Q,K,K,A,A,2,2,3";

std::string hand(const std::string& cards) { return "dealer_hand=" + cards; }

// A hand as the script keeps it: in byte order.
std::string sorted(const std::string& cards) {
  auto list = testing::splitText(cards, ',');
  // Strings compare byte by byte, so 10 comes before 3 and A before J: "3,10,K,A" becomes
  // "10,3,A,K". Expected texts built from an unsorted hand would not match.
  std::sort(list.begin(), list.end());
  return cardsText(list);
}

// The whole summary of a frame that starts a game. It has no seat's plays and no "last=" part, so
// a comparison with it also proves that old plays are gone and that the accepted hand equals the
// initial one.
std::string newGame(const std::string& cards) {
  return "init=" + sorted(cards) + " event:Game_NewGame_Detected log:new_session";
}

using testing::frameSummary;

struct Scenario {
  std::string name;
  std::vector<std::string> frames;
  // Compared as a whole list, so there must be exactly one entry for each frame, with an empty
  // string for a frame that shows nothing.
  std::vector<std::string> summaries;  // after each frame
  int32_t playerCount = 4;
  std::string gameMode = "standard";
  int32_t deckCount = 1;
};

TrackingScriptHarness::Options optionsFor(const Scenario& scenario) {
  TrackingScriptHarness::Options options;
  options.setup.player_count = scenario.playerCount;
  options.setup.game_mode = scenario.gameMode;
  options.setup.deck_count = scenario.deckCount;
  // The two regions differ only in y, 0.30 against 0.40, which is how the text check test tells
  // which of them was read.
  options.ocrAreasGong = {{0.30, 0.30, 0.40, 0.10}, {0.30, 0.40, 0.40, 0.10}};
  return options;
}

using testing::runSummaries;

std::vector<Scenario> handScenarios() {
  // Each of these hands holds all of kHand17 and adds 2, 3, 4 or 5 cards, so the number of added
  // cards alone decides the result. With one deck 2 still update and 3 start a new game; with two
  // decks 4 still update and 5 start one.
  const std::string hand19 = kHand17 + ",K,A";
  const std::string hand20 = kHand17 + ",K,K,A";
  const std::string hand21 = kHand17 + ",K,K,A,2";
  const std::string hand22 = kHand17 + ",K,K,A,2,2";
  const std::string shrunk = "3,3,4,4,5,5,6,6,7,7,8,8,9,9,10";
  // Has 18 cards against 17 and two new ones, which would be enough for an update, but the missing
  // Q means that the old hand is no longer wholly inside it.
  const std::string regrouped = "3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,J,K,A";  // Q gone, K and A new
  // In the rows with plays, the first reading of R5 shows nothing and the second shows
  // "previous=5". A new hand right after the fourth reading drops that play for good: the empty
  // frame that follows does not bring it back.
  return {
      {"a first hand of two cards starts nothing, one of three starts a game",
       {hand("5,6"), hand("5,6,7")},
       {"", newGame("5,6,7")}},
      {"one deck: three more cards around the whole hand start a new game",
       {hand(kHand17), hand(hand20)},
       {newGame(kHand17), newGame(hand20)}},
      {"one deck: two more cards around the whole hand update it",
       {hand(kHand17), hand(hand19)},
       {newGame(kHand17), "init=" + sorted(hand19) + " log:hand_reset/update_init"}},
      {"two decks: four more cards around the whole hand update it",
       {hand(kHand17), hand(hand21)},
       {newGame(kHand17), "init=" + sorted(hand21) + " log:hand_reset/update_init"},
       4,
       "standard",
       2},
      {"two decks: five more cards start a new game",
       {hand(kHand17), hand(hand22)},
       {newGame(kHand17), newGame(hand22)},
       4,
       "standard",
       2},
      {"a shrinking hand changes only the accepted hand",
       {hand(kHand17), hand(shrunk), hand(shrunk)},
       {newGame(kHand17), "init=" + sorted(kHand17) + " last=" + sorted(shrunk),
        "init=" + sorted(kHand17) + " last=" + sorted(shrunk)}},
      {"two new cards without the whole old hand change only the accepted hand",
       {hand(kHand17), hand(regrouped)},
       {newGame(kHand17), "init=" + sorted(kHand17) + " last=" + sorted(regrouped)}},
      {"a new game clears every seat's plays, a hand update keeps them",
       joined({{hand(kHand17)}, repeated(4, "previous=R5"), {"", hand(hand19), hand(kOtherHand17)}}),
       {newGame(kHand17), "init=" + sorted(kHand17), "previous=5 init=" + sorted(kHand17),
        "previous=5 init=" + sorted(kHand17), "previous=5 init=" + sorted(kHand17),
        "previous=5 init=" + sorted(kHand17), "previous=5 init=" + sorted(hand19) + " log:hand_reset/update_init",
        newGame(kOtherHand17)}},
      {"a confirmed play not yet added is dropped by a new game",
       joined({{hand(kHand17)}, repeated(4, "previous=R5"), {hand(kOtherHand17), ""}}),
       {newGame(kHand17), "init=" + sorted(kHand17), "previous=5 init=" + sorted(kHand17),
        "previous=5 init=" + sorted(kHand17), "previous=5 init=" + sorted(kHand17), newGame(kOtherHand17),
        "init=" + sorted(kOtherHand17)}},
  };
}

TEST(GameLife, HandScenarios) {
  for (const Scenario& scenario : handScenarios()) {
    SCOPED_TRACE(scenario.name);
    // A fresh harness for each scenario, because the checkpoint carries the hand and the plays
    // from frame to frame and would leak into the next scenario.
    TrackingScriptHarness harness(optionsFor(scenario));
    EXPECT_EQ(runSummaries(harness, scenario.frames), scenario.summaries);
  }
}

TEST(GameLife, TeammateHandHoldsOffNewGamesUntilANewDeal) {
  // The later frames are chosen against this hand: "K,A,2" is part of it and "3,4,5" is not, yet
  // neither starts a new game during the waiting phase. The full hand of 17 at the end does.
  const std::string mate = "K,K,A,A,2";
  // Both parts stay fixed through the phase: the teammate's cards go to "mate=" and touch neither
  // the initial hand nor the accepted hand, which keeps the two cards seen before the phase began.
  const std::string init = "init=" + sorted(kHand17) + " last=3,4";
  const std::string wait = " log:dealer_finished_waiting_game_end/";
  TrackingScriptHarness harness(optionsFor({}));
  const auto summaries = runSummaries(harness, {
                                                   hand(kHand17),
                                                   hand("3,4"),
                                                   hand(mate) + " ocr=队友",
                                                   hand(mate),
                                                   hand("K,A,2"),
                                                   hand("3,4,5"),
                                                   hand(mate + ",2") + " ocr=对家",
                                                   hand(kOtherHand17),
                                               });
  const std::vector<std::string> expected = {
      newGame(kHand17),
      init,
      init + " mate=" + sorted(mate) + wait + "enter",
      init + " mate=" + sorted(mate) + wait + "suppress_reset",
      init + " mate=" + sorted(mate) + wait + "suppress_reset",
      init + " mate=" + sorted(mate) + wait + "suppress_reset",
      init + " mate=" + sorted(mate + ",2") + wait + "update_teammate_hand",
      newGame(kOtherHand17) + wait + "exit_by_new_game",
  };
  EXPECT_EQ(summaries, expected);
}

// The data of the waiting phase's session logs, frame by frame.
TEST(GameLife, WaitingPhaseLogsSayWhyNoNewGameStarted) {
  TrackingScriptHarness harness(optionsFor({}));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  runSummaries(harness, {hand(kHand17), hand("K,A") + " ocr=友方", hand("K,A"), hand("3,4,5")}, &outcomes);
  // Gives null unless the frame wrote exactly one log, so a missing or an extra log fails the
  // comparison instead of passing unnoticed. Frames count from 0 here: data(1) is the frame that
  // enters the phase.
  auto data = [&](size_t frame) {
    const auto& logs = outcomes[frame].output.sessionLogs;
    return logs.size() == 1 ? json::parse(logs[0].find("data")->toJson()) : json();
  };
  EXPECT_EQ(data(1), json::parse(R"({"action":"enter","reason":"normal","teammate_hand":["A","K"]})"));
  // Cards that all belong to the teammate's hand are held off without a text read, hence
  // ocr_checked is false.
  EXPECT_EQ(data(2), json::parse(R"({"action":"suppress_reset","ocr_checked":false,"reset_ready":false,
                                     "is_teammate_subset":true,"current_hand":["A","K"],
                                     "teammate_hand":["A","K"]})"));
  // None of 3, 4 and 5 is in the teammate's hand, so the text is read first. It names no teammate
  // this time, but the reset is still not ready and no game starts.
  EXPECT_EQ(data(3), json::parse(R"({"action":"suppress_reset","ocr_checked":true,"reset_ready":false,
                                     "is_teammate_subset":false,"current_hand":["3","4","5"],
                                     "teammate_hand":["A","K"]})"));
}

TEST(GameLife, TeammateCheckReadsTheMiddleHalfOfTheHandAreaWhenTheHandGainsACard) {
  TrackingScriptHarness harness(optionsFor({}));
  // Frame 1 gains cards from nothing, frame 2 repeats the hand, frame 3 only loses cards and frame
  // 4 gains the K, so reads are expected in frames 1 and 4. The frame numbers of the calls count
  // from 1.
  runSummaries(harness, {hand(kHand17), hand(kHand17), hand("3,4"), hand("3,4,K")});
  std::vector<int64_t> frames;
  for (const auto& call : harness.ocrCalls()) {
    ASSERT_EQ(call.keywords, (std::vector<std::string>{"队友", "对家", "友方"}));
    // The region is made of floating-point numbers, so it is compared with a small tolerance and
    // not for equality.
    EXPECT_NEAR(call.region.find("x")->numberValue, 0.30, 1e-9);
    EXPECT_NEAR(call.region.find("y")->numberValue, 0.75, 1e-9);
    EXPECT_NEAR(call.region.find("w")->numberValue, 0.40, 1e-9);
    EXPECT_NEAR(call.region.find("h")->numberValue, 0.20, 1e-9);
    frames.push_back(call.frame);
  }
  EXPECT_EQ(frames, (std::vector<int64_t>{1, 4}));
}

TEST(GameLife, NewGameEventAndSessionLogCarryTheGameSetup) {
  TrackingScriptHarness::Options options;
  // Each text is different, so that a value landing under the wrong key shows up.
  options.setup.game_name = "测试大厅";
  options.setup.game_mode = "经典";
  options.setup.play_mode = "快速";
  options.setup.sub_mode = "子";
  options.setup.custom_mode_name = "自定";
  options.setup.player_count = 3;
  options.setup.deck_count = 1;
  options.setup.show_played_card_record = true;
  options.setup.quick_black_screen_bypass = false;
  options.setup.card_config = "cfg";
  TrackingScriptHarness harness(std::move(options));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  // The cards come unsorted on purpose: the session log must list them as 3, 4, 5.
  runSummaries(harness, {hand("5,3,4")}, &outcomes);
  ASSERT_EQ(outcomes[0].output.events.size(), 1u);
  // Parsed before comparing, so the order of the keys does not matter. "mode" here is the play
  // mode 快速, while the session log below puts the game mode 经典 under the same key.
  EXPECT_EQ(json::parse(outcomes[0].output.events[0].toJson()), json::parse(R"({
    "name": "Game_NewGame_Detected",
    "properties": {"game": "测试大厅", "mode": "快速", "subMode": "子", "playerCount": 3, "deckCount": 1,
                   "customModeName": "自定", "showPlayedCardRecord": true, "quickBlackScreenBypass": false,
                   "hand_count": 3, "cardConfig": "cfg", "source": "dealer_hand_area"}})"));
  ASSERT_EQ(outcomes[0].output.sessionLogs.size(), 1u);
  // The show cards are an empty Lua table, which does not tell a list from a map; it is written as
  // {} and not as [].
  EXPECT_EQ(json::parse(outcomes[0].output.sessionLogs[0].toJson()), json::parse(R"({
    "type": "new_session",
    "data": {"game": "测试大厅", "mode": "经典", "play_mode": "快速", "sub_mode": "子", "players": 3, "decks": 1,
             "initial_hand": ["3", "4", "5"], "opposite_show_cards": {}, "source": "dealer_hand_area"}})"));
}

TEST(GameLife, HandUpdateLogCountsTheNewCards) {
  TrackingScriptHarness harness(optionsFor({}));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  // Five cards against three make extra_cards_count 2, above the logged threshold of 1 and below
  // the three extra cards that start a new game with one deck.
  runSummaries(harness, {hand("3,4,5"), hand("3,4,5,6,7")}, &outcomes);
  ASSERT_EQ(outcomes[1].output.sessionLogs.size(), 1u);
  EXPECT_EQ(json::parse(outcomes[1].output.sessionLogs[0].toJson()), json::parse(R"({
    "type": "hand_reset",
    "data": {"trigger": "dealer_hand_area_one_shot", "old_hand": ["3", "4", "5"],
             "new_hand": ["3", "4", "5", "6", "7"], "extra_cards_count": 2, "threshold": 1,
             "action": "update_init"}})"));
}

std::vector<Scenario> bottomCardScenarios() {
  const std::string bottom = "bottom_card=3,4,5~0.08";
  const std::string init17 = "init=" + sorted(kHand17);
  const std::string init16 = "init=" + sorted(kHand16);
  // The frames with bottom cards show no hand, so the guard must go by the hand accepted earlier.
  // In the last row they come right after the fourth reading of R5: the play outlives the first
  // such frame and is cleared by the second, whereas in the first row an empty frame comes between
  // and one is enough.
  return {
      {"bottom cards with a complete hand of 17 clear every seat's plays",
       joined({{hand(kHand17)}, repeated(4, "previous=R5"), {"", bottom, "previous=R6"}}),
       {newGame(kHand17), init17, "previous=5 " + init17, "previous=5 " + init17, "previous=5 " + init17,
        "previous=5 " + init17, init17, init17},
       3,
       "斗地主"},
      {"bottom cards with a hand of 16 clear nothing",
       joined({{hand(kHand16)}, repeated(4, "previous=R5"), {"", bottom}}),
       {newGame(kHand16), init16, "previous=5 " + init16, "previous=5 " + init16, "previous=5 " + init16,
        "previous=5 " + init16, "previous=5 " + init16},
       3,
       "斗地主"},
      {"a play confirmed but not yet added survives the bottom cards once",
       joined({{hand(kHand17)}, repeated(4, "previous=R5"), {bottom, bottom}}),
       {newGame(kHand17), init17, "previous=5 " + init17, "previous=5 " + init17, "previous=5 " + init17,
        "previous=5 " + init17, init17},
       3,
       "斗地主"},
  };
}

TEST(GameLife, BottomCardGuard) {
  for (const Scenario& scenario : bottomCardScenarios()) {
    SCOPED_TRACE(scenario.name);
    TrackingScriptHarness harness(optionsFor(scenario));
    EXPECT_EQ(runSummaries(harness, scenario.frames), scenario.summaries);
  }
}

TEST(GameLife, BottomCardGuardWritesItsReason) {
  // Relies on the first row being the one that clears the plays; another row put before it would
  // change what is tested here.
  Scenario scenario = bottomCardScenarios()[0];
  TrackingScriptHarness harness(optionsFor(scenario));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  runSummaries(harness, scenario.frames, &outcomes);
  // Index 6 is the frame with the bottom cards: the hand is 0, the four readings are 1 to 4 and
  // the empty frame is 5.
  EXPECT_EQ(testing::scriptLogLines(outcomes[6]).back(),
            "notice: [底牌保护] 清空历史出牌记录: reason=complete_hand_bottom_card_display");
}

std::vector<Scenario> tributeScenarios() {
  // The hand stays in view throughout. Repeating it changes nothing while it is the known hand,
  // but once the phase has ended and cleared it, the same cards start a new game in the next
  // frame.
  const std::string h27 = hand(kGuandanHand27);
  const std::string init = "init=" + sorted(kGuandanHand27);
  // The number after "active:" counts frames in a row without cards on the table. In the first row
  // it goes 1, back to 0 when R9 shows again, then 1, and the second empty frame in a row ends the
  // phase: the summary is empty, as even the hand is cleared. A phase that is still "waiting" does
  // not count empty frames; the first card on the table makes it active at 0. R9 never becomes a
  // play during the phase, however often it is read.
  return {
      {"a tribute round stops play tracking and ends in a new game",
       joined({{h27}, repeated(4, h27 + " previous=R5"), {h27, h27 + " next=R9 ocr=进贡"}, repeated(3, h27 + " next=R9"),
               {h27, h27 + " next=R9", h27, h27, h27}}),
       joined({{newGame(kGuandanHand27), init},
               repeated(3, "previous=5 " + init),
               {"previous=5 " + init, init + " gong=active:0"},
               repeated(3, init + " gong=active:0"),
               {init + " gong=active:1", init + " gong=active:0", init + " gong=active:1", "",
                newGame(kGuandanHand27)}}),
       4,
       "掼蛋",
       2},
      {"a tribute prompt over an empty table waits for the tribute cards",
       {h27, h27 + " ocr=还贡", h27, h27, h27 + " next=R9", h27, h27},
       {newGame(kGuandanHand27), init + " gong=waiting", init + " gong=waiting", init + " gong=waiting",
        init + " gong=active:0", init + " gong=active:1", ""},
       4,
       "掼蛋",
       2},
      {"a second prompt changes nothing and a new game from the hand keeps the phase going",
       {h27, h27 + " next=R9 ocr=进贡", h27 + " next=R9 ocr=进贡", hand(kOtherHand27) + " next=R9", hand(kOtherHand27),
        hand(kOtherHand27), hand(kOtherHand27)},
       {newGame(kGuandanHand27), init + " gong=active:0", init + " gong=active:0",
        "init=" + sorted(kOtherHand27) + " gong=active:0 event:Game_NewGame_Detected log:new_session",
        "init=" + sorted(kOtherHand27) + " gong=active:1", "", newGame(kOtherHand27)},
       4,
       "掼蛋",
       2},
      {"three players in a Guandan mode have no tribute phase",
       joined({{h27 + " ocr=进贡"}, repeated(4, h27 + " next=R9"), {h27}}),
       {newGame(kGuandanHand27), init, "next=9 " + init, "next=9 " + init, "next=9 " + init, "next=9 " + init},
       3,
       "掼蛋",
       2},
  };
}

TEST(GuandanTribute, Scenarios) {
  for (const Scenario& scenario : tributeScenarios()) {
    SCOPED_TRACE(scenario.name);
    TrackingScriptHarness harness(optionsFor(scenario));
    EXPECT_EQ(runSummaries(harness, scenario.frames), scenario.summaries);
  }
}

TEST(GuandanTribute, TextCheckReadsOneRegionPerFrameInTurnWhileTheHandHas26Or27Cards) {
  // The player count stays at its default of 4, which the test needs: with three players there is
  // no tribute phase.
  Scenario scenario{.gameMode = "掼蛋", .deckCount = 2};
  TrackingScriptHarness harness(optionsFor(scenario));
  const std::string h26 = hand(kGuandanHand27.substr(0, kGuandanHand27.size() - 2));  // one card fewer
  // The turn passes from frame to frame, also when the hand changes: 0.3, 0.4, 0.3, 0.4. Frame 5
  // reads nothing, because the hand accepted before it has three cards.
  runSummaries(harness, {hand(kGuandanHand27), h26, h26, hand("3,4,5"), hand("3,4")});
  std::vector<std::string> reads;
  for (const auto& call : harness.ocrCalls()) {
    // The teammate check reads text too, with other keywords, and its calls have to be left out.
    if (call.keywords != std::vector<std::string>{"进贡", "还贡"}) continue;
    reads.push_back(std::to_string(call.frame) + "@" + std::to_string(call.region.find("y")->numberValue).substr(0, 3));
  }
  // The count is the accepted hand before the frame: frame 4 still counts 26 cards.
  EXPECT_EQ(reads, (std::vector<std::string>{"1@0.3", "2@0.4", "3@0.3", "4@0.4"}));
}

TEST(GuandanTribute, NoRegionsReadNothingAndSayItOncePer30Frames) {
  Scenario scenario{.gameMode = "掼蛋", .deckCount = 2};
  auto options = optionsFor(scenario);
  options.ocrAreasGong.clear();
  TrackingScriptHarness harness(std::move(options));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  // The message of frame 1 is due again 30 frames later, so 31 frames are the fewest that show
  // both the silence and the repeat.
  runSummaries(harness, repeated(31, hand(kGuandanHand27)), &outcomes);
  std::vector<int> frames;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    for (const auto& line : testing::scriptLogLines(outcomes[i])) {
      // The whole line is compared, so the mode, the player count and the 27 recognised cards are
      // checked along with the message.
      if (line == "debug: [OCR诊断][gong] skip_empty_ocr_areas: game=windows, mode=掼蛋, player_count=4, recognized=27") {
        frames.push_back(static_cast<int>(i) + 1);
      }
    }
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 31}));
  // 进贡 is the first keyword of the tribute check, so looking at the front is enough to recognise
  // one. Other text reads are still allowed.
  for (const auto& call : harness.ocrCalls()) EXPECT_NE(call.keywords.front(), "进贡");
}

}  // namespace
}  // namespace tallyrig::tracking
