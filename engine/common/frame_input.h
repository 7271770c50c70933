// One frame as recognition, region analysis, the text reader and the
// card-tracking host see it: 4 bytes per pixel, bytes 0..2 are R, G, B.
// Inside a frame's processing it is the pipeline's copy of the fed frame with the
// block areas blacked out; the pointer stays valid while the frame is processed.
#pragma once

#include <cstdint>

namespace tallyrig {

struct FrameInput {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowStride = 0;  // bytes from one row to the next
  int64_t timestampMs = 0;
};

}  // namespace tallyrig
