// The Da Da A rules frame by frame: a bomb of fours eating a danzi, the play-ignore
// window while the eaten cards fly, the cards restored to the count or expected in the
// user's hand, the bomb animation guard and the opening-ace filter.
#include <gtest/gtest.h>

#include <algorithm>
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

// Frames 100 ms apart from 1000 ms on, so that the 1000 ms window spans ten frames.
std::vector<std::string> timed(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    out.push_back(frames[i] + " t=" + std::to_string(1000 + 100 * i));
  }
  return out;
}

struct Scenario {
  std::string name;
  std::vector<std::string> frames;  // given 100 ms apart
  std::vector<std::string> summaries;
  std::string history;  // after the last frame
  std::string gameName = "打大A";
};

TrackingScriptHarness harnessFor(const Scenario& scenario) {
  TrackingScriptHarness::Options options;
  options.setup.game_name = scenario.gameName;
  options.setup.player_count = 4;
  return TrackingScriptHarness(std::move(options));
}

std::vector<Scenario> scenarios() {
  const std::string danzi = "previous=R7,B7,R7";
  const std::string bomb = "next=R4,B4";
  const std::vector<std::string> eatAndWait = joined({repeated(4, danzi), {""}, repeated(4, bomb)});
  return {
      {"a bomb of two fours eats the three sevens of another seat",
       joined({eatAndWait, {"", "opposite=R9", "opposite=R9", "opposite=R9", "opposite=R9", "", "", "", "", ""}, {""}}),
       joined({{"", "previous=7,7,7", "previous=7,7,7", "previous=7,7,7", "previous=7,7,7",
                "previous=7,7,7", "next=4,4 previous=7,7,7", "next=4,4 previous=7,7,7"},
               // pending from the ninth frame: every seat is skipped for 1000 ms
               repeated(10, "next=4,4 previous=7,7,7"),
               // the window has closed: the empty frame finalises the bomb
               repeated(2, "next=4,4 previous=7,7,7 restore=7,7,7")}),
       "next=4,4 previous=7,7,7"},
      {"four sevens are no danzi of a two-four bomb",
       joined({repeated(4, "previous=R7,B7,R7,B7"), {""}, repeated(4, bomb), {"", "opposite=R9", "opposite=R9"}}),
       {},
       "next=4,4 previous=7,7,7,7"},
      {"a seat leading the trick cannot eat",
       joined({repeated(4, danzi), {""}, repeated(4, "next=R9"), {""}, repeated(4, bomb), {""}}),
       {},
       "next=9|4,4 previous=7,7,7"},
      {"larger readings over a guarded bomb are dropped and never replace it",
       joined({repeated(4, bomb), repeated(4, "next=R4,B4,R9,B9,R9"), {""}}),
       {},
       "next=4,4"},
      {"the first two opening aces of different seats are discarded",
       joined({repeated(4, "previous=RA"), {""}, repeated(4, "next=BA"), {""}, repeated(4, "next=R5"), {""}}),
       {},
       "next=5"},
      {"the same opening ace seen again is discarded, another ace of that seat is recorded",
       joined({repeated(4, "previous=RA:♥"), {""}, repeated(4, "previous=RA:♥"), {""}, repeated(4, "previous=BA:♠"),
               {""}}),
       {},
       "previous=A"},
      {"outside Da Da A the bomb eats nothing and aces are plays",
       joined({repeated(4, "previous=RA"), {""}, repeated(4, danzi), {""}, repeated(4, bomb), {"", "opposite=R9",
               "opposite=R9", "opposite=R9", "opposite=R9", ""}}),
       {},
       "next=4,4 opposite=9 previous=A|7,7,7",
       "standard"},
  };
}

TEST(DaDaA, Scenarios) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    auto harness = harnessFor(scenario);
    const auto summaries = runSummaries(harness, timed(scenario.frames));
    if (!scenario.summaries.empty()) {
      EXPECT_EQ(summaries, scenario.summaries);
    }
    EXPECT_EQ(testing::historyText(harness.checkpoint()), scenario.history);
  }
}

TEST(DaDaA, ABombGuardNotRenewedFor30FramesExpires) {
  auto harness = harnessFor({});
  auto guarded = [&harness] {
    const lua::LuaValue* guards = harness.checkpoint()->find("da_da_a_danzi_animation_guard");
    return guards != nullptr && guards->find("next") != nullptr;
  };
  runSummaries(harness, repeated(2, "next=R4,B4"));  // the bomb's root opens the guard at frame 2
  ASSERT_TRUE(guarded());
  runSummaries(harness, repeated(30, "unobserved"));
  EXPECT_TRUE(guarded()) << "frame 32 is still inside";
  runSummaries(harness, {"unobserved"});
  EXPECT_FALSE(guarded());
}

// Rules that read the clock skip their timed step without one.
constexpr const char* kNoClock = "native.now_ms = nil\nos.clock = nil";

TEST(DaDaA, WithoutAClockNoPlayIsIgnoredAndAWarningSaysWhy) {
  TrackingScriptHarness::Options options;
  options.setup.game_name = "打大A";
  options.extraSource = kNoClock;
  TrackingScriptHarness harness(std::move(options));
  std::vector<testing::ScriptFrameOutcome> outcomes;
  const auto summaries = runSummaries(
      harness, joined({repeated(4, "previous=R7,B7,R7"), {""}, repeated(4, "next=R4,B4"), {""}}), &outcomes);
  const auto lines = testing::scriptLogLines(outcomes[8]);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "warning: 【打大A吃蛋保护】单调时钟不可用，无法开启全局出牌忽略"), lines.end());
  // The empty frame right after the bomb finalises it at once.
  EXPECT_EQ(summaries.back(), "next=4,4 previous=7,7,7 restore=7,7,7");
}

// The user eats: the hand grows by the eaten cards while the bomb still waits to be
// finalised (the play-ignore window holds every seat), which is no new deal.
TEST(DaDaA, CardsEatenByTheUserReachTheHandBeforeTheBombIsFinalised) {
  Scenario scenario{.name = "user eats"};
  auto harness = harnessFor(scenario);
  const std::string before = "3,4,4,5,6";
  const std::string after = "3,5,6,9,9,9";
  const auto summaries = runSummaries(
      harness, timed(joined({{"dealer_hand=" + before}, repeated(4, "previous=R9,B9,R9"), {""},
                             repeated(4, "dealer=R4,B4"), {"dealer_hand=" + after}, repeated(10, ""), {""}})));
  const std::string init = "init=3,4,4,5,6";
  EXPECT_EQ(summaries.front(), init + " event:Game_NewGame_Detected log:new_session");
  EXPECT_EQ(summaries[9], "dealer=4,4 previous=9,9,9 " + init);
  // Expected from the pending match on, so the three nines update the hand.
  EXPECT_EQ(summaries[10], "dealer=4,4 previous=9,9,9 init=3,5,6,9,9,9 eaten=9,9,9 log:hand_reset/update_init");
  EXPECT_EQ(summaries.back(), "dealer=4,4 previous=9,9,9 init=3,5,6,9,9,9 eaten=9,9,9");
  EXPECT_EQ(testing::historyText(harness.checkpoint()), "dealer=4,4 previous=9,9,9");
  // Finalising the bomb expects nothing a second time.
  EXPECT_TRUE(harness.checkpoint()->find("pending_danzi")->objectValue.empty());
}

}  // namespace
}  // namespace tallyrig::tracking
