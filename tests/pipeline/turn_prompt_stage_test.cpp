// The frame pipeline's side of the turn prompt: which cards count as lying in the
// dealer area, which rectangle the text check reads, and a rejected emission.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/turn_prompt_stage.h"

namespace {

using tallyrig::PixelRect;
using tallyrig::pipeline::cardsInArea;
using tallyrig::pipeline::markTextMismatch;
using tallyrig::pipeline::textCheckRect;
using tallyrig::pipeline::TurnPromptResult;
using tallyrig::postprocess::CardDetection;

// Calls the stage's helper functions directly on hand-built values, without a pipeline, a frame or
// a text reader. Cards carry fractions of the frame size, while the areas are in pixels, so the
// overlap cases turn on how a card's edge is rounded. The other two tests fill a TurnPromptResult
// and check which rectangle is chosen and which fields a rejection clears.
CardDetection cardAt(float x, float y, float w, float h) {
  CardDetection card;
  card.label = "RA";
  card.x = x;
  card.y = y;
  card.w = w;
  card.h = h;
  return card;
}

// Dealer area 100 .. 150 x 100 .. 150 of a 1000 x 1000 frame; card edges round half up.
TEST(TurnPromptStage, CardsCountInTheDealerAreaOnlyWithAPositiveOverlap) {
  const PixelRect dealer{100, 100, 50, 50};
  struct Case {
    const char* name;
    CardDetection card;
    bool inside;
  };
  // In the three edge cases the card's right edge decides: 0.05 + 0.05 gives pixel 100, which only
  // touches the area, 0.05 + 0.0505 gives 100.5, rounded to 101 and one pixel inside, and 0.05 +
  // 0.0504 gives 100.4, rounded back to 100.
  for (const Case& c : {Case{"inside", cardAt(0.11F, 0.11F, 0.02F, 0.02F), true},
                        Case{"right edge meets the area", cardAt(0.05F, 0.11F, 0.05F, 0.02F), false},
                        Case{"right edge rounds into the area", cardAt(0.05F, 0.11F, 0.0505F, 0.02F), true},
                        Case{"right edge rounds down onto the edge", cardAt(0.05F, 0.11F, 0.0504F, 0.02F), false},
                        Case{"below the area", cardAt(0.11F, 0.15F, 0.02F, 0.02F), false}}) {
    EXPECT_EQ(cardsInArea({c.card}, dealer, 1000, 1000), c.inside) << c.name;
  }
  EXPECT_FALSE(cardsInArea({}, dealer, 1000, 1000));
}

TEST(TurnPromptStage, TheTextCheckReadsTheCapsuleOnlyWhenAskedAndNotEmpty) {
  TurnPromptResult result;
  result.roi = {10, 20, 300, 100};
  result.hitBox = {50, 40, 120, 50};
  EXPECT_EQ(textCheckRect(result, true).x, 50);
  EXPECT_EQ(textCheckRect(result, false).x, 10);
  // A zero width marks the capsule as empty, so the search rectangle is read even though the
  // capsule was asked for.
  result.hitBox.width = 0;
  EXPECT_EQ(textCheckRect(result, true).x, 10);
}

TEST(TurnPromptStage, ARejectedEmissionReadsAsArmedWithoutHits) {
  TurnPromptResult result;
  result.emitted = true;
  result.event = "Game_MyTurn_Detected";
  result.state = 4;
  result.hitCount = 3;
  result.hitBox = {50, 40, 120, 50};
  result.roi = {10, 20, 300, 100};
  markTextMismatch(result);
  EXPECT_FALSE(result.emitted);
  EXPECT_TRUE(result.event.empty());
  EXPECT_EQ(result.state, 1);
  EXPECT_EQ(result.hitCount, 0);
  EXPECT_EQ(result.reason, "ocr_mismatch");
  EXPECT_EQ(result.hitBox.width, 0);
  // The search rectangle outlives the rejection; only the capsule found in it is dropped.
  EXPECT_EQ(result.roi.width, 300);
}

}  // namespace
