// Drawn turn-prompt button rows fed through the C-style interface with the embedded
// models: the event comes once per turn, not while latched, again after the played
// history grows, and not at all when the text reader finds none of the keywords.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/synthetic_text.h"
#include "tallyrig.h"

namespace {

// Insertion-ordered, so that the order of the event's properties can be checked.
using json = nlohmann::ordered_json;
using namespace tallyrig::testing;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFirstPlayFrame = 9;  // the step of this frame records the first play

// A card-tracking stand-in that counts its frames in its state and records one play
// from frame kFirstPlayFrame on.
const std::string kCountingScript = R"(
function main(input)
  local frames = ((input.state or {}).frames or 0) + 1
  local plays = {}
  if frames > )" + std::to_string(kFirstPlayFrame) + R"( then plays[1] = {"A"} end
  return {display = {played_cards = {next = plays}}, state = {frames = frames}}
end
)";

json promptGame(const json& textCheck = json::object()) {
  json game = {{"game", {{"name", "斗地主"}, {"mode", "经典"}}},
               {"turnPrompt", {{"roi", {{"x", 0.2}, {"y", 0.5}, {"w", 0.6}, {"h", 0.2}}}}},
               {"lua", {{"business", kCountingScript}}}};
  if (!textCheck.empty()) game["turnPrompt"]["ocr"] = textCheck;
  return game;
}

SyntheticFrame buttonRow(const std::vector<Button>& buttons) {
  SyntheticFrame frame(kWidth, kHeight, kBackdropDark);
  const int width = 115;
  const int count = static_cast<int>(buttons.size());
  const int rowWidth = count * width + (count - 1) * 26;
  drawButtonRow(frame, kWidth / 2 - rowWidth / 2, 420, width, 54, 26, buttons);
  return frame;
}

const std::vector<Button> kTurnButtons{{"不出", kButtonGrey}, {"提示", kButtonBlue}, {"出牌", kButtonOrange}};
const std::vector<Button> kDialogButtons{{"确定", kButtonOrange}, {"取消", kButtonGrey}};

struct Engine {
  explicit Engine(const json& game) {
    EXPECT_EQ(tallyrig_init(handle.get(), "{}"), 0);
    EXPECT_EQ(tallyrig_set_game(handle.get(), game.dump().c_str()), 0) << tallyrig_last_error(handle.get());
  }

  json feed(const SyntheticFrame& frame) {
    const tallyrig_frame view{frame.pixels(), frame.width(), frame.height(), frame.stride(), timestampMs};
    timestampMs += 67;
    std::unique_ptr<char, decltype(&tallyrig_free_string)> text(tallyrig_feed(handle.get(), &view),
                                                                &tallyrig_free_string);
    EXPECT_NE(text, nullptr);
    return text ? json::parse(text.get()) : json();
  }

  // The frame indexes whose result carries the turn event, over `frames` frames.
  std::vector<int> turnEventFrames(const SyntheticFrame& frame, int frames, json* lastEvent = nullptr) {
    std::vector<int> found;
    for (int index = 0; index < frames; ++index) {
      const json result = feed(frame);
      for (const json& event : result.value("events", json::array())) {
        if (event.value("name", "") != "Game_MyTurn_Detected") continue;
        found.push_back(index);
        if (lastEvent != nullptr) *lastEvent = event;
      }
    }
    return found;
  }

  std::unique_ptr<tallyrig_handle, decltype(&tallyrig_destroy)> handle{tallyrig_create(), &tallyrig_destroy};
  int64_t timestampMs = 1000;
};

// Frame 2 confirms the prompt (three frames); the play recorded at frame 9 re-arms
// the detector at frame 10, which confirms again at once but waits out the 22-frame
// cooldown: the second event comes at frame 24, and none after it.
TEST(TurnPromptEndToEnd, TheEventComesOncePerTurnAndAgainAfterAPlay) {
  Engine engine(promptGame());
  const SyntheticFrame frame = buttonRow(kTurnButtons);
  json event;
  EXPECT_EQ(engine.turnEventFrames(frame, 34, &event), (std::vector<int>{2, 24}));

  const json& properties = event["properties"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : properties.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"roi_source", "x", "y", "width", "height"}));
  EXPECT_EQ(properties["roi_source"], "roi");
  EXPECT_GE(properties["width"].get<int>(), 110);
  EXPECT_GE(properties["height"].get<int>(), 50);
}

TEST(TurnPromptEndToEnd, ButtonsWithoutAKeywordRaiseNoEvent) {
  Engine engine(promptGame());
  EXPECT_TRUE(engine.turnEventFrames(buttonRow(kDialogButtons), 8).empty());
}

// The same buttons with the text check switched off: the capsules alone confirm.
TEST(TurnPromptEndToEnd, WithoutTheTextCheckAnyCapsuleRowRaisesTheEvent) {
  Engine engine(promptGame({{"enabled", false}}));
  EXPECT_EQ(engine.turnEventFrames(buttonRow(kDialogButtons), 5), (std::vector<int>{2}));
}

// The text check reads only the followed capsule, the largest: a row whose largest
// button carries a keyword raises the event, one whose largest says "不出" does not,
// although the row around it holds the keywords.
TEST(TurnPromptEndToEnd, TheCapsuleRegionReadsTheLargestButtonOnly) {
  struct Case {
    const char* largest;
    std::vector<int> events;
  };
  for (const Case& c : {Case{"出牌", {2}}, Case{"不出", {}}}) {
    SyntheticFrame frame(kWidth, kHeight, kBackdropDark);
    int x = 430;
    for (const Button& button : kTurnButtons) {
      const bool large = button.label == c.largest;
      drawButtonRow(frame, x, large ? 418 : 420, large ? 130 : 115, large ? 58 : 54, 0, {button});
      x += (large ? 130 : 115) + 26;
    }
    Engine engine(promptGame({{"region", "capsule"}}));
    EXPECT_EQ(engine.turnEventFrames(frame, 5), c.events) << c.largest;
  }
}

}  // namespace
