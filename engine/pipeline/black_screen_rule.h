// The sticky screen-blocked state: a mostly black frame without recognised cards
// blocks the screen until a frame with cards says otherwise. A frame whose sampled
// pixels are more than 85 % dark counts as a blocked or blanked screen.
#pragma once

#include "common/frame_input.h"
#include "tracking/display_model.h"

namespace tallyrig::pipeline {

// 64 x 64 sample grid; a sample is dark when 0.2126 R + 0.7152 G + 0.0722 B < 15.
// True with at least 3,482 of the 4,096 samples dark. An empty frame is not black.
bool isMostlyBlackFrame(const FrameInput& frame);

// Updates screenBlocked from the frame's cards, the display and, for a frame without
// cards whose step asked for it (or while blocked), the black test of callerFrame;
// a blocked screen is then marked on the display.
void applyBlackScreenRule(bool hasRecognisedCards, bool stepAsksBlackCheck,
                          const FrameInput& callerFrame, tracking::DisplayModel& display,
                          bool& screenBlocked);

}  // namespace tallyrig::pipeline
