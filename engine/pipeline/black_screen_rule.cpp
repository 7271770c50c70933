#include "pipeline/black_screen_rule.h"

#include "pipeline/black_frame.h"

namespace tallyrig::engine {

void applyBlackScreenRule(bool hasRecognisedCards, bool stepAsksBlackCheck,
                          const preprocess::FrameInput& callerFrame, business::DisplayModel& display,
                          bool& screenBlocked) {
  if (hasRecognisedCards) {
    screenBlocked = display.screen_blocked.value_or(false);
  } else if ((stepAsksBlackCheck || screenBlocked) && isMostlyBlackFrame(callerFrame)) {
    screenBlocked = true;
  }
  if (screenBlocked) display.screen_blocked = true;
}

}  // namespace tallyrig::engine
