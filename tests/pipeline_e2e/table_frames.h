// Card tables drawn for the end-to-end runs: white cards on green felt, each card
// carrying a large red face that the embedded fixture detector reads as "RA".
#pragma once

#include "support/synthetic_frame.h"

namespace pipeline_e2e {

inline constexpr tallyrig::testing::Rgb kFaceRed{230, 20, 20};

// Cards side by side from (x, y); the red face fills most of each card.
inline void drawCards(tallyrig::testing::SyntheticFrame& frame, int x, int y, int count, int cardW = 90,
                      int cardH = 124, int step = 100) {
  for (int i = 0; i < count; ++i) {
    frame.fillRect(x + i * step, y, cardW, cardH, tallyrig::testing::kCardWhite);
    frame.fillRect(x + i * step + 12, y + 16, cardW - 24, cardH - 32, kFaceRed);
  }
}

}  // namespace pipeline_e2e
