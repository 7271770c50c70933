// The frame flow of the game logic around the rules: the hand window, the blocked
// screen, the black-screen request and the show cards outside the show modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tracking_scenario_text.h"
#include "support/tracking_script_harness.h"

namespace tallyrig::tracking {
namespace {

using testing::TrackingScriptHarness;

// A failed check is reported with the frame's text and the outcome still comes back, so the caller
// goes on checking. ASSERT would not compile here, since it needs a void function.
testing::ScriptFrameOutcome runText(TrackingScriptHarness& harness, const std::string& text) {
  auto outcome = harness.runFrame(testing::frameFromText(testing::defaultTableAreas(), text));
  EXPECT_TRUE(outcome.call.ok) << text << ": " << outcome.call.error;
  EXPECT_EQ(outcome.failureStage(), std::nullopt) << text;
  return outcome;
}

bool blackScreenCheckAsked(const testing::ScriptFrameOutcome& outcome) { return outcome.output.needsBlackScreenCheck; }

// Takes a copy of the checkpoint, or an empty object when there is none yet, changes one field and
// hands the whole back, so the script's other state survives into the next frame.
void setCheckpointField(TrackingScriptHarness& harness, const std::string& key, lua::LuaValue value) {
  lua::LuaValue checkpoint = harness.checkpoint().value_or(lua::LuaValue::fromEntries({}));
  checkpoint.setField(key, std::move(value));
  harness.setCheckpoint(std::move(checkpoint));
}

TEST(FrameOrder, BlackScreenCheckIsAskedForOnlyWhenAStartedGameShowsNoHand) {
  TrackingScriptHarness harness;
  // One harness runs all the rows, so each answer depends on the rows before it: the same empty
  // frame gives false in the first row and true in the fourth, after a game has started.
  const std::vector<std::pair<std::string, bool>> frames = {
      {"", false},                            // no game yet
      {"previous=R5", false},                 // still none
      {"dealer_hand=3,4,5", false},           // the game starts with the hand in view
      {"", true},                             // hand out of view
      {"previous=R5", true},                  // plays do not count as the hand
      {"dealer_hand=3,4,5 previous=R5", false},
  };
  for (const auto& [text, asked] : frames) {
    EXPECT_EQ(blackScreenCheckAsked(runText(harness, text)), asked) << text;
  }
}

TEST(FrameOrder, ARecognisedCardAnywhereClearsTheBlockedScreen) {
  TrackingScriptHarness harness;
  // Without a started game the last check would fail, since no request is made before one.
  runText(harness, "dealer_hand=3,4,5");
  setCheckpointField(harness, "screen_blocked", lua::LuaValue::fromBool(true));

  auto blocked = runText(harness, "");
  EXPECT_EQ(blocked.output.display.screen_blocked, true);
  EXPECT_FALSE(blackScreenCheckAsked(blocked));  // already blocked: nothing to ask

  // The hand is still out of view, so clearing the flag brings the request back in the same frame.
  auto seen = runText(harness, "previous=R5");
  EXPECT_EQ(seen.output.display.screen_blocked, false);
  EXPECT_TRUE(blackScreenCheckAsked(seen));
}

TEST(FrameOrder, HandWindowKeepsWhetherTheHandWasSeenInTheLastSixFrames) {
  TrackingScriptHarness harness;
  // Eight frames overfill the window: seen as 1,0,0,1,0,0,0,1, they lose the two oldest entries
  // and leave 0,1,0,0,0,1, oldest first.
  for (const char* text : {"dealer_hand=3,4,5", "", "", "dealer_hand=3,4,5", "", "", "", "dealer_hand=3,4,5"}) {
    runText(harness, text);
  }
  std::vector<bool> window;
  for (const lua::LuaValue& seen : harness.checkpoint()->find("recent_dealer_hand_window")->arrayValue) {
    window.push_back(seen.boolValue);
  }
  EXPECT_EQ(window, (std::vector<bool>{false, true, false, false, false, true}));
}

TEST(FrameOrder, ShowCardsRecordedOutsideAShowModeAreDropped) {
  TrackingScriptHarness harness;
  runText(harness, "dealer_hand=3,4,5");
  // Both lists are planted after the game has started; one empty frame must then clear the
  // displayed list and the kept one.
  setCheckpointField(harness, "opposite_init_show_cards", lua::LuaValue::fromArray({lua::LuaValue::fromString("K")}));
  setCheckpointField(harness, "last_opposite_show_cards", lua::LuaValue::fromArray({lua::LuaValue::fromString("K")}));
  auto outcome = runText(harness, "");
  EXPECT_EQ(outcome.output.display.opposite_init_show_cards, std::vector<std::string>{});
  EXPECT_TRUE(harness.checkpoint()->find("last_opposite_show_cards")->objectValue.empty());
}

}  // namespace
}  // namespace tallyrig::tracking
