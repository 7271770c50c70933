// Play confirmation as the real bundle runs it, frame by frame: the cards seen in each
// seat's play area become confirmed plays in the seat's played history, and steady
// candidates are shown as provisional plays. Frames are written as texts
// (support/tracking_scenario_text.h).
#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

#include "support/tracking_scenario_text.h"
#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {

using lua::LuaValue;

namespace {

using testing::ScriptFrame;
using testing::TrackingScriptHarness;

using testing::displayText;
using testing::historyText;
using testing::joined;
using testing::repeated;

ScriptFrame frameFrom(const std::map<std::string, config::NormRect>& areas, const std::string& text) {
  return testing::frameFromText(areas, text);
}

// One row of the scenario table. The rows fill it by position, so the order of the fields matters,
// and the last three have defaults so that a row may end after its history.
struct Scenario {
  std::string name;
  std::vector<std::string> frames;
  std::vector<std::string> displays;  // after each frame; not checked when empty
  std::string history;                // after the last frame
  int32_t playerCount = 4;
  std::string gameMode = "standard";
  int32_t minConfirmVotes = 0;  // 0: not configured
};

// displays and outcomes have one entry for each frame and share their index, which starts at 0.
// The history is a single text taken after the last frame.
struct ScenarioRun {
  std::vector<std::string> displays;
  std::string history;
  std::vector<testing::ScriptFrameOutcome> outcomes;
};

// The settings are fixed when the harness is built, so they hold for all frames of a scenario. A
// vote count of 0 is handed on as it is and leaves the script to use its own number.
TrackingScriptHarness harnessFor(const Scenario& scenario) {
  TrackingScriptHarness::Options options;
  options.setup.player_count = scenario.playerCount;
  options.setup.game_mode = scenario.gameMode;
  options.confirmation.minConfirmVotes = scenario.minConfirmVotes;
  return TrackingScriptHarness(std::move(options));
}

// Feeds the frames to the harness one after another. The harness keeps the script's state between
// them, so a second call with the same harness goes on where the first stopped. The checks are
// EXPECTs, so a failing frame is reported with its text and the later ones still run.
ScenarioRun run(TrackingScriptHarness& harness, const std::vector<std::string>& frames) {
  ScenarioRun result;
  const auto areas = testing::defaultTableAreas();
  for (const std::string& text : frames) {
    auto outcome = harness.runFrame(frameFrom(areas, text));
    EXPECT_TRUE(outcome.call.ok) << text << ": " << outcome.call.error;
    EXPECT_EQ(outcome.failureStage(), std::nullopt) << text;
    // The display text has to be taken here, because the next line moves the outcome away.
    result.displays.push_back(displayText(outcome.output.display));
    result.outcomes.push_back(std::move(outcome));
  }
  // Taken from the checkpoint and not from the last display, since a display may also hold
  // provisional plays that are not part of the history.
  result.history = historyText(harness.checkpoint());
  return result;
}

// In a frame text a comma joins the cards of one play, a space separates seats, @ shifts a card
// and a colon adds its suit. An empty text is a frame that was looked at and found empty, which
// lets a play be finalised, while "unobserved" must neither add a vote nor finish a play. The
// results drop the colour letter and put | between plays.
std::vector<Scenario> scenarios() {
  // Without other settings a play needs four supporting frames, and a smaller reading supports the
  // larger play it grows into: one R5 and three R5,B5 make 1 + 3 = 4, so 5,5 is confirmed and no 5
  // is left beside it. A provisional play is shown once the same reading has come twice, hence the
  // empty first display in the rows. A play equal to the one before it is not added again, except
  // a single whose known suit differs.
  return {
      {"single card seen four times then an empty frame is one play",
       joined({repeated(4, "dealer=R5"), {""}}),
       {"", "dealer=5", "dealer=5", "dealer=5", "dealer=5"},
       "dealer=5"},
      {"card seen twice then gone is nothing and its provisional display disappears",
       {"dealer=R7", "dealer=R7", ""},
       {"", "dealer=7", ""},
       ""},
      {"pair first seen as one card is confirmed on its fourth supporting frame",
       {"dealer=R5", "dealer=R5,B5", "dealer=R5,B5", "dealer=R5,B5", ""},
       {"", "", "dealer=5,5", "dealer=5,5", "dealer=5,5"},
       "dealer=5,5"},
      {"growing play Q, QQ, QQQ is one play",
       {"dealer=RQ", "dealer=RQ", "dealer=RQ,BQ", "dealer=RQ,BQ", "dealer=RQ,BQ,RQ", "dealer=RQ,BQ,RQ", ""},
       {"", "dealer=Q", "dealer=Q", "dealer=Q,Q", "dealer=Q,Q", "dealer=Q,Q,Q", "dealer=Q,Q,Q"},
       "dealer=Q,Q,Q"},
      {"two plays without an empty frame between them are added in order",
       joined({repeated(4, "dealer=R3"), repeated(4, "dealer=R4"), {""}}),
       {"", "dealer=3", "dealer=3", "dealer=3", "dealer=3", "dealer=3|4", "dealer=3|4", "dealer=3|4", "dealer=3|4"},
       "dealer=3|4"},
      {"alternating readings never become stable",
       {"dealer=R8", "dealer=R9", "dealer=R8", "dealer=R9", "dealer=R8", "dealer=R9", ""},
       {"", "", "", "", "", "", ""},
       ""},
      {"equal multi-card plays in a row are added once",
       joined({repeated(4, "dealer=R6,B6"), {""}, repeated(4, "dealer=R6,B6"), {""}}),
       {},
       "dealer=6,6"},
      {"same single with different known suits is two plays",
       joined({repeated(4, "dealer=R6:♥"), {""}, repeated(4, "dealer=B6:♠"), {""}}),
       {},
       "dealer=6|6"},
      {"same single with the same suit is one play",
       joined({repeated(4, "dealer=R6:♥"), {""}, repeated(4, "dealer=R6:♥"), {""}}),
       {},
       "dealer=6"},
      {"same single with unknown suits is one play",
       joined({repeated(4, "dealer=R6"), {""}, repeated(4, "dealer=R6"), {""}}),
       {},
       "dealer=6"},
      {"unobserved empty frame holds the sequence",
       {"dealer=R5", "dealer=R5", "dealer=R5", "unobserved", "dealer=R5", ""},
       {"", "dealer=5", "dealer=5", "dealer=5", "dealer=5", "dealer=5"},
       "dealer=5"},
      {"ambiguous area holds: it neither observes nor finalises",
       joined({repeated(3, "dealer=R5"), {"dealer=R9@-0.15 dealer=RJ@0.15", "dealer=R5", ""}}),
       {"", "dealer=5", "dealer=5", "dealer=5", "dealer=5", "dealer=5"},
       "dealer=5"},
      {"early jump of a confirmed single keeps the confirmed play",
       joined({repeated(4, "dealer=R5"), repeated(2, "dealer=R5@0.12"), {""}}),
       {"", "dealer=5", "dealer=5", "dealer=5", "dealer=5", "dealer=5", "dealer=5"},
       "dealer=5"},
      {"early jump of an unconfirmed single is ignored until the next empty frame",
       joined({repeated(2, "dealer=R5"), repeated(4, "dealer=R5@0.12"), {""}, repeated(4, "dealer=R5@0.12"), {""}}),
       {"", "dealer=5", "", "", "", "", "", "", "dealer=5", "dealer=5", "dealer=5", "dealer=5"},
       "dealer=5"},
      {"a play shown in between keeps a single and the later pair apart",
       joined({repeated(4, "dealer=R5"), repeated(2, "dealer=R7"), repeated(4, "dealer=R5,B5"), {""}}),
       {},
       "dealer=5|5,5"},
      {"without a play shown in between the pair replaces the single",
       joined({repeated(4, "dealer=R5"), repeated(4, "dealer=R5,B5"), {""}}),
       {},
       "dealer=5,5"},
      {"confirmed play survives the window sliding past it",
       joined({repeated(4, "dealer=R5"), repeated(32, "dealer=R7,B7"), {""}}),
       {},
       "dealer=5|7,7"},
      {"seats are confirmed independently",
       joined({repeated(4, "dealer=R5 next=RQ,BQ"), {"next=RQ,BQ", ""}}),
       {"", "dealer=5 next=Q,Q", "dealer=5 next=Q,Q", "dealer=5 next=Q,Q", "dealer=5 next=Q,Q", "dealer=5 next=Q,Q"},
       "dealer=5 next=Q,Q"},
      {"two-player 跑得快 confirms on two votes",
       {"dealer=R7", "dealer=R7", ""},
       {"", "dealer=7", "dealer=7"},
       "dealer=7",
       2,
       "跑得快",
       4},
      {"configured three votes confirm on the third",
       {"dealer=R7", "dealer=R7", "dealer=R7", ""},
       {},
       "dealer=7",
       4,
       "standard",
       3},
      {"seats outside the player count are not tracked",
       joined({repeated(4, "dealer=R5 opposite=RK"), {""}}),
       {},
       "dealer=5",
       3},
  };
}

TEST(PlayConfirmation, Scenarios) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    // Every scenario gets its own harness, as history or votes left from the row before would
    // change the result.
    auto harness = harnessFor(scenario);
    const ScenarioRun result = run(harness, scenario.frames);
    // An empty list switches the check off. A row that expects nothing to be shown therefore lists
    // one empty text for each frame, as the alternating readings do.
    if (!scenario.displays.empty()) {
      EXPECT_EQ(result.displays, scenario.displays);
    }
    EXPECT_EQ(result.history, scenario.history);
  }
}

TEST(PlayConfirmation, CheckpointCarriesHistoryTimestampsBoundsAndSingleLineFlags) {
  TrackingScriptHarness harness;
  // Counted from one, the 5 is last seen in frame 4 and the 8,8,9 in frame 9, with an empty frame
  // after each. These are the two numbers expected as timestamps below.
  run(harness, joined({repeated(4, "dealer=R5"),
                       {"", "dealer=R8,B8,R9", "dealer=R8,B8,R9", "dealer=R8,B8,R9", "dealer=R8,B8,R9", ""}}));
  const LuaValue& dealer = *harness.checkpoint()->find("players")->find("dealer");
  EXPECT_EQ(dealer.find("played_history")->toJson(), R"([["5"],["8","8","9"]])");
  // Each play's frame number is the frame of its root observation.
  EXPECT_EQ(dealer.find("played_history_timestamps")->toJson(), "[4,9]");
  EXPECT_EQ(dealer.find("played_history_is_single_line")->toJson(), "[true,true]");
  // The history lists run in parallel, so index 1 holds the bounds of the second play, 8,8,9.
  const lua::LuaValue& bounds = dealer.find("played_history_bounds")->arrayValue.at(1);
  // x and y are the left and top edge, so half a card is taken off the centre at 0.5 and 0.575.
  // The expected size is that of one card although the play has three.
  EXPECT_NEAR(bounds.find("x")->numberValue, 0.5 - testing::kScenarioCardW / 2, 1e-6);
  EXPECT_NEAR(bounds.find("w")->numberValue, testing::kScenarioCardW, 1e-6);
  EXPECT_NEAR(bounds.find("y")->numberValue, 0.575 - testing::kScenarioCardH / 2, 1e-6);
  EXPECT_NEAR(bounds.find("h")->numberValue, testing::kScenarioCardH, 1e-6);
  EXPECT_EQ(dealer.find("last_finalized_play")->toJson(), R"(["8","8","9"])");
  // The last play has three cards, so the field for a single must be absent and not keep the 5 of
  // the play before.
  EXPECT_EQ(dealer.find("last_finalized_single_base_card"), nullptr);

  auto single = TrackingScriptHarness();
  // A known suit is needed here, because the suit field checked below is filled from it.
  run(single, joined({repeated(4, "dealer=R5:♦"), {""}}));
  const LuaValue& seat = *single.checkpoint()->find("players")->find("dealer");
  // The coloured label stays whole as R5, while the base card and the suit are stored apart from
  // it. Two singles of the same rank can so be told apart by suit.
  EXPECT_EQ(seat.find("last_finalized_play_with_color")->toJson(), R"(["R5"])");
  EXPECT_EQ(seat.find("last_finalized_single_base_card")->stringValue, "5");
  EXPECT_EQ(seat.find("last_finalized_single_suit")->stringValue, "♦");
  // The runtime half stays inside the script.
  EXPECT_EQ(seat.find("current_seq"), nullptr);
  EXPECT_EQ(seat.find("pending_confirmed_roots"), nullptr);
}

TEST(PlayConfirmation, HistoryOutlivesAReloadOfTheScriptStateButThePendingPlayDoesNot) {
  TrackingScriptHarness first;
  // The four K frames give enough votes, but no empty frame follows them, so the K is still
  // pending when the checkpoint is taken.
  run(first, joined({repeated(4, "dealer=R5"), {""}, repeated(4, "dealer=RK")}));
  // A new VM with the same checkpoint: the confirmed play is kept, the pending K lived
  // only in the old script state.
  TrackingScriptHarness second;
  second.setCheckpoint(first.checkpoint());
  // One empty frame is enough to finalise a play that has its votes. Had the pending K come along
  // with the checkpoint, the result would be 5|K here.
  const ScenarioRun result = run(second, {""});
  EXPECT_EQ(result.displays, std::vector<std::string>{"dealer=5"});
  EXPECT_EQ(result.history, "dealer=5");
}

TEST(PlayConfirmation, FailedAnalysisDropsOnlyThatObservationOfThatSeat) {
  TrackingScriptHarness::Options options;
  // The appended Lua replaces the analysis function in its table with a wrapper that raises one
  // error and otherwise calls the original. It fires only for a window of three observations that
  // starts with a 5, which is the dealer's third frame and never the Q of the next seat. The flag
  // is cleared before the error, so the fourth frame is analysed again.
  options.extraSource = R"lua(
local original = game_logic.build_tree_analysis
function game_logic.build_tree_analysis(window, cache)
  if rawget(_G, "fail_analysis_on_length") == #window and window[1][1] == "5" then
    fail_analysis_on_length = nil
    error("broken window")
  end
  return original(window, cache)
end
fail_analysis_on_length = 3
)lua";
  TrackingScriptHarness harness(std::move(options));
  // The dealer's third observation fails and is dropped, so its [5] has three votes and
  // is rejected; the next seat is not affected.
  const ScenarioRun result = run(harness, joined({repeated(4, "dealer=R5 next=RQ"), {""}}));
  EXPECT_EQ(result.history, "next=Q");
  // Index 2 is the frame with the failure. The dealer's 5 is still shown from its first two
  // observations, so a failed analysis must not blank the seat.
  EXPECT_EQ(result.displays.at(2), "dealer=5 next=Q");
  const LuaValue* logs = result.outcomes.at(2).raw("logs");
  ASSERT_NE(logs, nullptr);
  bool logged = false;
  // The frame may log other lines as well, so the whole list is searched for one match.
  for (const LuaValue& line : logs->arrayValue) {
    // Comparing with 0 demands the text at the very start of the message. The tag there names the
    // seat, so an error of another seat would not count.
    logged = logged || (line.find("level")->stringValue == "error" &&
                        line.find("msg")->stringValue.find("[出牌][dealer] 候选树分析失败") == 0);
  }
  EXPECT_TRUE(logged);
}

// Frame output of a probe appended to the bundle.
LuaValue callProbe(TrackingScriptHarness& harness, const char* function, LuaValue argument) {
  // Calls a global Lua function in the harness's VM directly, without running a frame, so a probe
  // sees only the argument it is given.
  lua::LuaCallResult call = harness.vm().call(function, argument);
  EXPECT_TRUE(call.ok) << call.error;
  return call.value;
}

TEST(PlayConfirmation, VoteCount) {
  TrackingScriptHarness::Options options;
  // The probe builds by hand the few state fields that the vote rule needs, so the rule can be
  // tested without playing frames.
  options.extraSource = R"lua(
function probe_votes(args)
  local state = { _player_count = args.players, _game_mode = args.mode,
                  _runtime_config = { confirmation = { min_confirm_votes = args.votes } } }
  return { votes = game_logic.effective_min_confirm_votes(state) }
end
)lua";
  TrackingScriptHarness harness(std::move(options));
  struct Case {
    int64_t players;
    const char* mode;
    // Empty means that the key is left out of the argument, which is a different case from a value
    // that cannot be used.
    std::optional<LuaValue> votes;
    int64_t expected;
  };
  // Whole values from 2 to 4 are taken and fractions are cut, so 2.9 gives 2 and 4.99 gives 4. A 1
  // gives 4 and not 2: what lies below the range is replaced by the default, not raised to the
  // nearest limit. Text that reads as a number counts, while other text and infinity give 4. Two
  // players in a mode whose name contains 跑得快 get 2 even when 4 is configured, but three players
  // there keep their configured 3.
  const std::vector<Case> cases = {
      {4, "standard", std::nullopt, 4},
      {4, "standard", LuaValue::fromInteger(1), 4},
      {4, "standard", LuaValue::fromInteger(5), 4},
      {4, "standard", LuaValue::fromNumber(2.9), 2},
      {4, "standard", LuaValue::fromNumber(4.99), 4},
      {4, "standard", LuaValue::fromInteger(3), 3},
      {4, "standard", LuaValue::fromString("3"), 3},
      {4, "standard", LuaValue::fromString("three"), 4},
      {4, "standard", LuaValue::fromNumber(1.0 / 0.0), 4},
      {2, "经典跑得快", LuaValue::fromInteger(4), 2},
      {3, "跑得快", LuaValue::fromInteger(3), 3},
      {2, "standard", LuaValue::fromInteger(3), 3},
  };
  for (const Case& c : cases) {
    std::vector<LuaValue::Entry> entries;
    entries.emplace_back("players", LuaValue::fromInteger(c.players));
    entries.emplace_back("mode", LuaValue::fromString(c.mode));
    // The key is added only when there is a value, so that Lua reads nil for the absent case.
    if (c.votes) entries.emplace_back("votes", *c.votes);
    const LuaValue result = callProbe(harness, "probe_votes", LuaValue::fromEntries(std::move(entries)));
    EXPECT_EQ(result.find("votes")->toInteger(), c.expected)
        << c.players << " " << c.mode << " " << (c.votes ? c.votes->toJson() : "absent");
  }
}

TEST(SeatLayouts, SeatsAreProcessedInTheirOrderForThePlayerCount) {
  TrackingScriptHarness::Options options;
  // The probe swaps the function that handles a seat for one that only notes the seat's name, then
  // puts the original back so that the next case starts from the same script. Empty tables will do
  // for points and state, as no seat is really processed.
  options.extraSource = R"lua(
function probe_layout(args)
  local order = {}
  local original = game_logic.process_player_cards
  game_logic.process_player_cards = function(points, state, seat) order[#order + 1] = seat end
  strategy_standard.process({}, {}, args.players)
  game_logic.process_player_cards = original
  return { order = table.concat(order, ",") }
end
)lua";
  TrackingScriptHarness harness(std::move(options));
  // Five and six players use left and right seats, going up the left side and back down the right.
  // The counts 1 and 7 have no layout of their own and get the order of four players.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {2, "dealer,opposite"},
      {3, "dealer,previous,next"},
      {4, "dealer,previous,next,opposite"},
      {5, "dealer,left1,left2,right2,right1"},
      {6, "dealer,left1,left2,opposite,right2,right1"},
      {7, "dealer,previous,next,opposite"},
      {1, "dealer,previous,next,opposite"},
  };
  for (const auto& [players, order] : cases) {
    const LuaValue result =
        callProbe(harness, "probe_layout", LuaValue::fromEntriesCopy({{"players", LuaValue::fromInteger(players)}}));
    EXPECT_EQ(result.find("order")->stringValue, order) << players;
  }
}

TEST(PlayConfirmation, ProvisionalPlaysFollowTheConfirmedOnesInFrameOrder) {
  // History [3]; pending [5] of frame 6 and realtime [6] of frame 8 are shown after it;
  // a realtime candidate of score 1 is not.
  TrackingScriptHarness harness;
  const ScenarioRun result =
      run(harness,
          joined({repeated(4, "dealer=R3"), {""}, repeated(4, "dealer=R5"), repeated(2, "dealer=R6"), {"dealer=R9"}}));
  // 4 + 1 + 4 + 2 frames have passed at index 10, so this is the second R6, the first frame in
  // which the 6 is steady enough to be shown.
  EXPECT_EQ(result.displays.at(10), "dealer=3|5|6");
  // The single R9 is too little to be shown, and it must not push out the 6 before it.
  EXPECT_EQ(result.displays.at(11), "dealer=3|5|6");
  // No empty frame comes after the 5, so neither it nor the 6 has reached the checkpoint.
  EXPECT_EQ(result.history, "dealer=3");
}

TEST(PlayConfirmation, PendingPlayEqualToTheLastConfirmedIsShownOnce) {
  TrackingScriptHarness harness;
  // The second 8,8 has its four votes but no empty frame after it, so it is pending beside an
  // equal confirmed play. Showing both would give 8,8|8,8, which the history would then never
  // contain.
  const ScenarioRun result = run(harness, joined({repeated(4, "dealer=R8,B8"), {""}, repeated(4, "dealer=R8,B8")}));
  EXPECT_EQ(result.displays.back(), "dealer=8,8");
}

TEST(PlayConfirmation, ReturnsAFullDisplayEveryFrame) {
  TrackingScriptHarness harness;
  // One sighting is not enough for a provisional play, so the display has no plays, and its other
  // parts must come out as empty lists and false.
  const ScenarioRun result = run(harness, {"dealer=R5"});
  const DisplayModel& display = result.outcomes.at(0).output.display;
  EXPECT_EQ(display.player_init_hands, std::vector<std::string>{});
  EXPECT_EQ(display.opposite_init_show_cards, std::vector<std::string>{});
  EXPECT_EQ(display.teammate_hand_cards, std::vector<std::string>{});
  EXPECT_EQ(display.screen_blocked, false);
  EXPECT_TRUE(display.played_cards.empty());
  // No game has started, so no black-screen check is asked for.
  EXPECT_FALSE(result.outcomes.at(0).output.needsBlackScreenCheck);
}

// A checkpoint in which every seat of a four-player table already has `plays` confirmed
// plays of two cards.
LuaValue checkpointWithHistories(int plays) {
  // The four lists of a seat belong together by index, so each pass of the inner loop adds one
  // entry to all of them and their lengths stay equal.
  std::vector<LuaValue::Entry> players;
  for (const char* seat : {"dealer", "previous", "next", "opposite"}) {
    std::vector<LuaValue> history, timestamps, bounds, singleLine;
    for (int i = 0; i < plays; ++i) {
      history.push_back(LuaValue::fromArray({LuaValue::fromString("9"), LuaValue::fromString("9")}));
      timestamps.push_back(LuaValue::fromInteger(i + 1));
      bounds.push_back(LuaValue::fromEntriesCopy({{"x", LuaValue::fromNumber(0.4)},
                                                  {"y", LuaValue::fromNumber(0.5)},
                                                  {"w", LuaValue::fromNumber(0.05)},
                                                  {"h", LuaValue::fromNumber(0.06)}}));
      singleLine.push_back(LuaValue::fromBool(true));
    }
    std::vector<LuaValue::Entry> player;
    player.emplace_back("played_history", LuaValue::fromArray(std::move(history)));
    player.emplace_back("played_history_timestamps", LuaValue::fromArray(std::move(timestamps)));
    player.emplace_back("played_history_bounds", LuaValue::fromArray(std::move(bounds)));
    player.emplace_back("played_history_is_single_line", LuaValue::fromArray(std::move(singleLine)));
    players.emplace_back(seat, LuaValue::fromEntries(std::move(player)));
  }
  std::vector<LuaValue::Entry> checkpoint;
  checkpoint.emplace_back("players", LuaValue::fromEntries(std::move(players)));
  return LuaValue::fromEntries(std::move(checkpoint));
}

// The thirteen ranks, built once and returned by reference. Callers take the index modulo the
// size, so counting past the 2 starts again at the 3.
const std::vector<std::string>& busyTableRanks() {
  static const std::vector<std::string> ranks = {"3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2"};
  return ranks;
}

// The 27 cards of the busy table's hand, in hand order.
lua::LuaValue busyTableHand() {
  std::vector<std::string> cards;
  // 27 is 2 * 13 + 1, so every rank comes twice and the 3 a third time. The hand in the frame
  // texts is built by the same rule and must stay the same set of cards.
  for (int i = 0; i < 27; ++i) cards.push_back(busyTableRanks()[i % busyTableRanks().size()]);
  // This is plain text order, not card order: 10 comes first, then 2 to 9, then A, J, K, Q.
  std::sort(cards.begin(), cards.end());
  std::vector<lua::LuaValue> values;
  for (const std::string& card : cards) values.push_back(lua::LuaValue::fromString(card));
  return lua::LuaValue::fromArray(std::move(values));
}

// Frame text in which every seat shows a ten-card play (the play changes every
// `repeat` frames) and the hand area holds 27 cards.
std::vector<std::string> busyTableFrames(int frames, int repeat) {
  const std::vector<std::string>& ranks = busyTableRanks();
  std::string hand = "dealer_hand=";
  // Only the cards after the first get a comma, so the list does not start with an empty card.
  for (int i = 0; i < 27; ++i) hand += (i ? ",B" : "B") + ranks[i % ranks.size()];
  std::vector<std::string> texts;
  for (int f = 0; f < frames; ++f) {
    std::string text = hand;
    int seatIndex = 0;
    for (const char* seat : {"dealer", "previous", "next", "opposite"}) {
      text += std::string(" ") + seat + "=";
      // Integer division keeps a play for `repeat` frames: with 2, frames 0 and 1 give 0, frames 2
      // and 3 give 1. Each seat starts one rank after the seat before, so no two seats show the
      // same play.
      const int play = f / repeat + seatIndex++;
      // Ten ranks in a row that wrap at the end. Play 5, for example, runs from 8 to 2 and goes on
      // with 3 and 4.
      for (int i = 0; i < 10; ++i) text += (i ? ",R" : "R") + ranks[(play + i) % ranks.size()];
    }
    texts.push_back(text);
  }
  return texts;
}

// The heaviest frames a game allows: a full hand, four seats with full windows of
// ten-card plays and long histories, all inside the host's instruction budget.
TEST(PlayConfirmation, HeaviestFramesStayInsideTheInstructionBudget) {
  // With two frames a play changes before it has four votes, so candidates pile up unconfirmed.
  // With four frames each play can just reach them. The two put different loads on the analysis.
  for (int repeat : {2, 4}) {
    SCOPED_TRACE("play changes every " + std::to_string(repeat) + " frames");
    TrackingScriptHarness::Options options;
    // Set to the VM's own default, so that the test measures against that budget whatever the
    // harness uses otherwise. The check in run that every call succeeded is what enforces it.
    options.instructionLimit = lua::LuaVm::kDefaultInstructionLimit;
    TrackingScriptHarness harness(std::move(options));
    // The hand is this game's own, so the histories stay: no new game wipes them.
    lua::LuaValue checkpoint = checkpointWithHistories(150);
    checkpoint.setField("player_init_hands", busyTableHand());
    checkpoint.setField("last_dealer_hand", busyTableHand());
    harness.setCheckpoint(std::move(checkpoint));
    // 34 frames make 17 plays for each seat when they change every two frames, and eight full
    // plays and half of a ninth when they change every four.
    const ScenarioRun result = run(harness, busyTableFrames(34, repeat));
    // With 150 plays already in each history the full text would be unwieldy, so it is enough that
    // the first and the last seat are present.
    const std::string& last = result.displays.back();
    EXPECT_NE(last.find("dealer="), std::string::npos);
    EXPECT_NE(last.find("opposite="), std::string::npos);
    const LuaValue* hand = harness.checkpoint()->find("recent_dealer_hand_window");
    // The list has six entries after 34 frames, so it does not grow with the game, and the hand
    // was seen for each of them.
    EXPECT_EQ(hand->toJson(), "[true,true,true,true,true,true]");
    for (const auto& outcome : result.outcomes) EXPECT_TRUE(outcome.output.events.empty());
  }
}

}  // namespace
}  // namespace tallyrig::tracking
