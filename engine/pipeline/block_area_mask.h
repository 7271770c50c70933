// The working frame: a copy of the fed frame with every configured block area
// painted opaque black, so no later stage sees what the user chose to hide.
#pragma once

#include <cstdint>
#include <vector>

#include "common/frame_input.h"
#include "config/norm_rect.h"

namespace tallyrig::pipeline {

// The caller's frame unchanged (same pixel pointer) when there are no block areas
// or the frame is unusable; otherwise a frame over buffer, which keeps its capacity
// from frame to frame. Reads only the bytes the frame owns:
// (height - 1) x rowStride + 4 x width, never the padding after the last row.
FrameInput copyFrameMaskingBlockAreas(std::vector<uint8_t>& buffer,
                                                  const FrameInput& in,
                                                  const std::vector<config::NormRect>& blockAreas);

}  // namespace tallyrig::pipeline
