/*
 * Decides whether the screen counts as blocked, with screenBlocked as the state the caller carries
 * from call to call. Recognised cards let the display's own flag decide; without them the pixel
 * test can set the state but not clear it.
 */
#include "pipeline/black_screen_rule.h"

#include <cstdint>

namespace tallyrig::pipeline {

bool isMostlyBlackFrame(const FrameInput& frame) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.rowStride <= 0) return false;
  constexpr int64_t kGrid = 64;
  // 85 % of 4,096 samples is 3,481.6, so the 3,482nd dark sample decides; it is caught before the
  // increment, with 3,481 already counted.
  constexpr int kDarkSamplesBeforeDecision = 3481;
  int darkSamples = 0;
  for (int64_t j = 0; j < kGrid; ++j) {
    const uint8_t* row = frame.pixels + (j * frame.height / kGrid) * frame.rowStride;
    for (int64_t i = 0; i < kGrid; ++i) {
      const uint8_t* pixel = row + (i * frame.width / kGrid) * 4;
      const double luminance = 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2];
      if (luminance >= 15.0) continue;
      // Stop at the decisive dark sample.
      if (darkSamples >= kDarkSamplesBeforeDecision) return true;
      ++darkSamples;
    }
  }
  return false;
}

void applyBlackScreenRule(bool hasRecognisedCards, bool stepAsksBlackCheck,
                          const FrameInput& callerFrame, tracking::DisplayModel& display,
                          bool& screenBlocked) {
  if (hasRecognisedCards) {
    screenBlocked = display.screen_blocked.value_or(false);
  } else if ((stepAsksBlackCheck || screenBlocked) && isMostlyBlackFrame(callerFrame)) {
    screenBlocked = true;
  }
  if (screenBlocked) display.screen_blocked = true;
}

}  // namespace tallyrig::pipeline
