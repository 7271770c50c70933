// A Doudizhu hand on a 1280 x 720 table, frame by frame at 15 per second, in the layout
// the local service gives its three-seat Doudizhu for the ratio 1.7 to 1.8: the user
// is dealt a hand of 17, then the user, the next seat and the previous seat each play one.
// The card picture is the red ace the embedded detector reads as "A"
// (tests/pipeline/table_frames.h).
#pragma once

#include <array>
#include <string>

#include "../pipeline/table_frames.h"
#include "support/synthetic_frame.h"

namespace doudizhu_table {

inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;

struct Play {
  const char* seat;  // the seat as the card-tracking display names it
  int x;             // where its card lies on the table
  int y;
};

// In turn: the user (the dealer area, in front of the hand), the next seat (top right)
// and the previous seat (top left).
inline constexpr std::array<Play, 3> kPlays{{{"dealer", 590, 362}, {"next", 840, 190}, {"previous", 330, 190}}};

// Every turn: the card lies for kShownFrames frames and is then taken away for
// kClearFrames frames; the hand is dealt for kDealFrames frames before the first turn.
inline constexpr int kDealFrames = 10;
inline constexpr int kShownFrames = 12;
inline constexpr int kClearFrames = 8;
inline constexpr int kTurnFrames = kShownFrames + kClearFrames;
inline constexpr int kHandFrames = kDealFrames + kTurnFrames * static_cast<int>(kPlays.size());

// The frame index of the hand at which a play first shows.
inline constexpr int playStart(int play) { return kDealFrames + play * kTurnFrames; }

inline constexpr int kHandSize = 17;

inline void drawHand(tallyrig::testing::SyntheticFrame& frame, int cards) {
  table_frames::drawCards(frame, 170, 535, cards, 48, 64, 56);
}

// The table at frame `index` of the hand; past its end the table stays as the last
// frame left it.
inline tallyrig::testing::SyntheticFrame frameAt(int index) {
  tallyrig::testing::SyntheticFrame frame(kWidth, kHeight, tallyrig::testing::kTableGreen);
  const bool userPlayed = index >= playStart(0);
  drawHand(frame, userPlayed ? kHandSize - 1 : kHandSize);
  for (int play = 0; play < static_cast<int>(kPlays.size()); ++play) {
    const int shown = index - playStart(play);
    if (shown >= 0 && shown < kShownFrames) table_frames::drawCards(frame, kPlays[play].x, kPlays[play].y, 1);
  }
  return frame;
}

}  // namespace doudizhu_table
