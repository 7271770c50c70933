// The mostly-black test behind the screen-blocked state: a frame whose sampled
// pixels are more than 85 % dark counts as a blocked or blanked screen.
#pragma once

#include "common/frame_input.h"

namespace tallyrig::pipeline {

// 64 x 64 sample grid; a sample is dark when 0.2126 R + 0.7152 G + 0.0722 B < 15.
// True with at least 3,482 of the 4,096 samples dark. An empty frame is not black.
bool isMostlyBlackFrame(const FrameInput& frame);

}  // namespace tallyrig::pipeline
