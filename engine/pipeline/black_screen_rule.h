// The sticky screen-blocked state: a mostly black frame without recognised cards
// blocks the screen until a frame with cards says otherwise.
#pragma once

#include "common/frame_input.h"
#include "tracking/display_model.h"

namespace tallyrig::pipeline {

// Updates screenBlocked from the frame's cards, the display and, for a frame without
// cards whose step asked for it (or while blocked), the black test of callerFrame;
// a blocked screen is then marked on the display.
void applyBlackScreenRule(bool hasRecognisedCards, bool stepAsksBlackCheck,
                          const FrameInput& callerFrame, tracking::DisplayModel& display,
                          bool& screenBlocked);

}  // namespace tallyrig::pipeline
