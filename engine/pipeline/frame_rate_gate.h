// The frame-rate gate: frames are accepted on a grid of 1000 / fps milliseconds
// anchored at the gate's starting value, so a host that feeds faster than the rate
// gets the extra frames answered as skipped; a clock that goes back starts a new grid.
#pragma once

#include <cstdint>

namespace tallyrig::pipeline {

constexpr int32_t kPipelineFrameRate = 15;

// True when the frame at nowMs is due; then nextDueMs moves to the first grid point
// after nowMs. A frame more than one interval before nextDueMs (its clock went back)
// restarts the grid at its own time and is due. A rate of 0 or less, or above 1000,
// lets every frame through and leaves nextDueMs alone.
bool isCadenceDue(int64_t& nextDueMs, int32_t fps, int64_t nowMs);

}  // namespace tallyrig::pipeline
