#include "pipeline/black_screen_rule.h"

#include "pipeline/black_frame.h"

namespace tallyrig::pipeline {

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
