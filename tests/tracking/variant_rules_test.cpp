// The variant rules frame by frame, each with a scenario where it must not fire: the
// six-deck Gouji opening guard, the 团团转 and 亮牌 suppressions, the 双明 show cards,
// the Gan Deng Yan draw and stable hand, and the 双扣 first-card row test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tracking_scenario_text.h"
#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {
namespace {

using testing::joined;
using testing::repeated;
using testing::runSummaries;
using testing::TrackingScriptHarness;

// The defaults describe a plain four-player, one-deck table. Scenarios that pass {} rely on them
// as the setup in which no variant rule applies, so changing a default changes those control cases
// too.
struct Variant {
  std::string gameName = "windows";
  std::string gameMode = "standard";
  int32_t playerCount = 4;
  int32_t deckCount = 1;
};

// All scenarios share the same areas, including the extra seats and the region for the 亮牌 prompt.
// Differences between scenarios therefore come only from the variant and the frames.
TrackingScriptHarness::Options optionsFor(const Variant& variant) {
  TrackingScriptHarness::Options options;
  options.setup.game_name = variant.gameName;
  options.setup.game_mode = variant.gameMode;
  options.setup.player_count = variant.playerCount;
  options.setup.deck_count = variant.deckCount;
  options.areas["oppositeShowCard"] = {0.31, 0.27, 0.38, 0.12};
  options.areas["left1"] = {0.02, 0.40, 0.22, 0.20};
  options.areas["left2"] = {0.02, 0.10, 0.22, 0.20};
  options.areas["right1"] = {0.76, 0.40, 0.22, 0.20};
  options.areas["right2"] = {0.76, 0.10, 0.22, 0.20};
  options.ocrAreasLiangPai = {{0.30, 0.30, 0.40, 0.10}};
  return options;
}

// Scenarios are written as positional aggregates, so the order of these fields must match every
// initialiser below.
struct Scenario {
  std::string name;
  Variant variant;
  std::vector<std::string> frames;
  std::vector<std::string> summaries;  // after each frame; not checked when empty
  std::string history;                 // after the last frame
};

// Each scenario gets a harness of its own, so no hand, play or suppression carries over to the
// next one.
void runScenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TrackingScriptHarness harness(optionsFor(scenario.variant));
    const auto summaries = runSummaries(harness, scenario.frames);
    if (!scenario.summaries.empty()) {
      EXPECT_EQ(summaries, scenario.summaries);
    }
    // Unlike the summaries, the history is compared even when it is empty: an empty string asserts
    // that no play was recorded.
    EXPECT_EQ(testing::historyText(harness.checkpoint()), scenario.history);
  }
}

// Adds the frame's clock reading as one more space-separated token, so an empty frame can carry a
// time too.
std::string withTime(const std::string& frame, int ms) { return frame + " t=" + std::to_string(ms); }

// --- Six-deck Gouji -----------------------------------------------------------------------------

// 52 cards, tightly spaced so that they fit the hand area.
std::string gouJiHand() {
  std::string cards;
  for (const char* rank : {"3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2"}) {
    // The comma is left out only while the string is still empty, which gives 3,3,3,3,4 and so on
    // without a leading separator.
    for (int i = 0; i < 4; ++i) cards += std::string(cards.empty() ? "" : ",") + rank;
  }
  return "dealer_hand=" + cards + "~0.015";
}

// Fifteen frames 100 ms apart: a single three, a single four and a pair of threes, each seen four
// times and then closed by an empty frame. Started at 1100, the last frame falls at 2500, well
// inside the four seconds that follow a full hand at 1000.
std::vector<std::string> singleThreeAndFourFrames(int startMs) {
  std::vector<std::string> frames;
  int ms = startMs;
  for (const std::string& play : {"left1=R3", "left1=R3", "left1=R3", "left1=R3", "", "left1=R4", "left1=R4",
                                  "left1=R4", "left1=R4", "", "left1=R3,B3", "left1=R3,B3", "left1=R3,B3",
                                  "left1=R3,B3", ""}) {
    frames.push_back(withTime(play, ms));
    ms += 100;
  }
  return frames;
}

TEST(VariantRules, SixDeckGoujiOpeningGuard) {
  const Variant gouji{"多乐够级", "够级", 6, 6};
  // These threes start 4100 ms after the first full hand. The second scenario shows the same hand
  // again at 5000, so a guard that restarted there would swallow them and the final 3 would be
  // missing from the history.
  const std::vector<std::string> late = {withTime("left1=R3", 5100), withTime("left1=R3", 5200),
                                         withTime("left1=R3", 5300), withTime("left1=R3", 5400),
                                         withTime("", 5500)};
  runScenarios({
      {"single threes are ignored for four seconds after the full hand, fours and pairs are not",
       gouji,
       joined({{withTime(gouJiHand(), 1000)}, singleThreeAndFourFrames(1100)}),
       {},
       "left1=4|3,3"},
      {"after four seconds single threes are plays again and the guard does not restart",
       gouji,
       joined({{withTime(gouJiHand(), 1000)}, singleThreeAndFourFrames(1100), {withTime(gouJiHand(), 5000)}, late}),
       {},
       "left1=4|3,3|3"},
      {"four decks of Gouji have no opening guard",
       {"多乐够级", "够级", 6, 4},
       joined({{withTime(gouJiHand(), 1000)}, singleThreeAndFourFrames(1100)}),
       {},
       "left1=3|4|3,3"},
  });
}

// --- 团团转 --------------------------------------------------------------------------------------

const std::string kHand27 = "dealer_hand=3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,J,J,Q,Q,K,K,A,A,2,2,3";

// Repeats the 27-card hand in the frame, and adds the separating space only when something follows
// it.
std::string withHand(const std::string& frame) { return kHand27 + (frame.empty() ? "" : " " + frame); }

TEST(VariantRules, SameSingleAtTheOpeningOfTuanTuanZhuan) {
  const Variant tuan{"windows", "掼蛋团团转", 4, 2};
  // The first scenario shows the seven twice. While both seats show it nothing is recorded; after
  // the empty frame, previous shows it alone and it counts once. The other three each take away
  // one condition, namely the second seat, the mode or the fourth player, and expect the sevens to
  // be recorded.
  runScenarios({
      {"two seats showing the same single seven are suppressed while they show it",
       tuan,
       joined({{withHand("")}, repeated(4, withHand("previous=R7 opposite=B7")), {withHand("")},
               repeated(4, withHand("previous=R7")), {withHand("")}}),
       {},
       "previous=7"},
      {"one seat alone showing a single starts nothing",
       tuan,
       joined({{withHand("")}, repeated(4, withHand("next=R7")), {withHand("")}}),
       {},
       "next=7"},
      {"plain Guandan tracks both sevens",
       {"windows", "掼蛋", 4, 2},
       joined({{withHand("")}, repeated(4, withHand("previous=R7 opposite=B7")), {withHand("")}}),
       {},
       "opposite=7 previous=7"},
      {"three players have no same-single suppression",
       {"windows", "掼蛋团团转", 3, 2},
       joined({{withHand("")}, repeated(4, withHand("previous=R7 next=B7")), {withHand("")}}),
       {},
       "next=7 previous=7"},
  });
}

// --- 亮牌 ----------------------------------------------------------------------------------------

TEST(VariantRules, RevealedCardsAfterTheShowHandPromptAreNoPlays) {
  const std::string otherHand = "dealer_hand=J,J,J,J,Q,Q,Q,Q,K,K,K,K";  // would be a new game
  // In the first scenario the prompt frame shows two kings at next. They stay suppressed while
  // seen, even when a five joins them, and a lone king ends the suppression and is then tracked as
  // a play. The prompt is honoured although that frame shows only twelve cards, so the recorded
  // 27-card hand is what counts there.
  runScenarios({
      {"a hit with cards on the table ends the frame and suppresses what it saw",
       {},
       {kHand27, otherHand + " next=RK,BK ocr=亮牌", "next=RK,BK", "next=RK,BK,R5", "next=RK", "next=RK", "next=RK",
        "next=RK", ""},
       {"init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q event:Game_NewGame_Detected log:new_session",
        // the other hand in the hit frame is not looked at
        "init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        // a single king is no longer the revealed pair: the area is released
        "init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "next=K init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "next=K init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "next=K init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q",
        "next=K init=10,10,2,2,3,3,3,4,4,5,5,6,6,7,7,8,8,9,9,A,A,J,J,K,K,Q,Q"},
       "next=K"},
      {"a play confirmed before the prompt is kept and added at its next empty frame",
       {},
       joined({{kHand27}, repeated(4, "previous=R5"), {"next=RK,BK ocr=亮牌", "next=RK,BK"}}),
       {},
       "previous=5"},
      {"a hit over an empty table suppresses nothing",
       {},
       joined({{kHand27, kHand27 + " ocr=亮牌"}, repeated(4, "next=RK,BK"), {""}}),
       {},
       "next=K,K"},
  });
}

// Each hand is shown in two frames. With 27 cards the prompt is looked for in both, hence two
// reads; with 26 it is never looked for.
TEST(VariantRules, ShowHandTextIsReadOnlyAtExactly27Cards) {
  for (const auto& [hand, reads] : std::vector<std::pair<std::string, size_t>>{
           {kHand27, 2}, {"dealer_hand=3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,J,J,Q,Q,K,K,A,A,2,2", 0}}) {
    TrackingScriptHarness harness(optionsFor({}));
    runSummaries(harness, {hand, hand});
    size_t liangPai = 0;
    // Counts only calls whose keyword list is exactly this one word, so text reads made for other
    // purposes do not disturb the total.
    for (const auto& call : harness.ocrCalls()) liangPai += call.keywords == std::vector<std::string>{"亮牌"};
    EXPECT_EQ(liangPai, reads) << hand;
  }
}

// --- 双明 ----------------------------------------------------------------------------------------

TEST(VariantRules, OppositeShowCardsInShowModes) {
  const std::string init = "init=J,K,Q";
  // Three show cards seen before any hand are ignored. After the hand appears, five are stored, a
  // later view of three changes nothing, and six replace the five. The second scenario runs in the
  // default mode, where even five cards leave no trace.
  runScenarios({
      {"show cards count once the game has begun and are replaced only by more cards",
       {"windows", "双明", 4, 1},
       {"opposite_show_card=3,4,5", "dealer_hand=J,Q,K", "opposite_show_card=3,4,5,6,7", "opposite_show_card=3,4,5",
        "opposite_show_card=3,4,5,6,7,8", "dealer_hand=J,Q,K,A,A,A"},
       {"log:opposite_show_cards/忽略（手牌生命周期未建立）", init + " event:Game_NewGame_Detected log:new_session",
        init + " show=3,4,5,6,7 log:opposite_show_cards/首次设置",
        init + " show=3,4,5,6,7 log:opposite_show_cards/忽略（非增长观察）",
        init + " show=3,4,5,6,7,8 log:opposite_show_cards/数量增长升级",
        // a new game empties them
        "init=A,A,A,J,K,Q event:Game_NewGame_Detected log:new_session"},
       ""},
      {"outside show modes nothing is recorded",
       {},
       {"dealer_hand=J,Q,K", "opposite_show_card=3,4,5,6,7"},
       {"init=J,K,Q event:Game_NewGame_Detected log:new_session", "init=J,K,Q"},
       ""},
  });
}

// --- 干瞪眼 --------------------------------------------------------------------------------------

TEST(VariantRules, GanDengYanDrawAndStableHand) {
  // The new hand first appears at 2000. At 2300 only 300 ms have passed and the old hand stays; at
  // 2800 it is 800 ms, above the 700 needed. The wait runs from the first sighting, since 2300 to
  // 2800 alone would be too short.
  const std::vector<std::string> frames = {
      withTime("dealer_hand=3,5,7,9", 1000),     withTime("dealer_hand=3,5,7,9,J", 1100),
      withTime("dealer_hand=2,4,6,8,10", 2000),  withTime("dealer_hand=2,4,6,8,10", 2300),
      withTime("dealer_hand=2,4,6,8,10", 2800),
  };
  runScenarios({
      {"one card more is a draw; a new hand counts once seen again 700 ms later",
       {"windows", "干瞪眼", 4, 1},
       frames,
       {"init=3,5,7,9 event:Game_NewGame_Detected log:new_session", "init=3,5,7,9,J log:gan_deng_yan_bu_pai",
        "init=3,5,7,9,J", "init=3,5,7,9,J", "init=10,2,4,6,8 event:Game_NewGame_Detected log:new_session"},
       ""},
      {"in other modes the same hands update and restart at once",
       {},
       frames,
       {"init=3,5,7,9 event:Game_NewGame_Detected log:new_session", "init=3,5,7,9,J log:hand_reset/update_init",
        "init=10,2,4,6,8 event:Game_NewGame_Detected log:new_session", "init=10,2,4,6,8", "init=10,2,4,6,8"},
       ""},
  });
}

// With no time to measure, a changed hand is held back at its first sighting and accepted at the
// second equal one, so the tracker cannot get stuck on the old hand.
TEST(VariantRules, GanDengYanWithoutAClockTakesEverySecondEqualSightingAsStable) {
  TrackingScriptHarness::Options options = optionsFor({"windows", "干瞪眼", 4, 1});
  // Removes both time sources inside the script. This has to be set before the options are moved
  // into the harness.
  options.extraSource = "native.now_ms = nil\nos.clock = nil";
  TrackingScriptHarness harness(std::move(options));
  const auto summaries =
      runSummaries(harness, {"dealer_hand=3,5,7,9", "dealer_hand=2,4,6,8,10", "dealer_hand=2,4,6,8,10"});
  EXPECT_EQ(summaries, (std::vector<std::string>{"init=3,5,7,9 event:Game_NewGame_Detected log:new_session",
                                                 "init=3,5,7,9",
                                                 "init=10,2,4,6,8 event:Game_NewGame_Detected log:new_session"}));
}

// --- 双扣 first-card row test ------------------------------------------------------------------------

std::vector<std::string> shuangKouFrames() {
  // The first five is drawn 0.06 off the usual row; the pair of eights and the second five sit on
  // it. The later plays are what the first one is measured against, so they have to follow it.
  return joined({{"dealer_hand=3,4,5,6,7", "dealer_hand=3,4,5"}, repeated(4, "previous=R5^-0.06"), {""},
                 repeated(4, "previous=R8,B8"), {""}, repeated(4, "previous=B5"), {""}});
}

TEST(VariantRules, ShuangKouFirstCardOffTheRowIsNoPlay) {
  // Both scenarios use the same frames, and only the client name differs. Both fives have the same
  // rank, so the result also shows that position decides which one goes.
  runScenarios({
      {"the first single above the row of the later plays is removed",
       {"浙江游戏大厅", "双扣", 4, 2},
       shuangKouFrames(),
       {},
       "previous=8,8|5"},
      {"other clients keep it",
       {"windows", "双扣", 4, 2},
       shuangKouFrames(),
       {},
       "previous=5|8,8|5"},
  });
}

// Taking out the oldest play must not disturb what is stored about the newest. The plays 5, 8,8
// and 5 shrink to the last two, and the last finalized play remains the second five.
TEST(VariantRules, ShuangKouRowTestLeavesTheNewestPlayAsTheLastPlay) {
  TrackingScriptHarness harness(optionsFor({"浙江游戏大厅", "双扣", 4, 2}));
  runSummaries(harness, shuangKouFrames());
  const lua::LuaValue* previous = harness.checkpoint()->find("players")->find("previous");
  EXPECT_EQ(testing::stringsOf(previous->find("last_finalized_play")), std::vector<std::string>{"5"});
  EXPECT_EQ(previous->find("last_finalized_single_base_card"), nullptr);
  // Timestamps run parallel to the plays, so removing one play must remove its time as well: three
  // plays less one leaves two.
  EXPECT_EQ(previous->find("played_history_timestamps")->arrayValue.size(), 2u);
}

}  // namespace
}  // namespace tallyrig::tracking
