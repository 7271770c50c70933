/*
 * Checks a fed frame's pointers, sides and stride in a fixed order, so later checks can rely on
 * earlier ones, and answers with a string literal that needs no release.
 */
#include "api/frame_validation.h"

namespace tallyrig::api {

const char* invalidFrameReason(const EngineFrame* frame) {
  constexpr int32_t kMaxSide = 65536;
  constexpr int32_t kMaxRowStride = 1048576;
  if (frame == nullptr) return "frame_null";
  if (frame->pixels == nullptr) return "pixels_null";
  if (frame->width <= 0) return "width_nonpositive";
  if (frame->height <= 0) return "height_nonpositive";
  if (frame->width > kMaxSide || frame->height > kMaxSide) return "frame_too_large";
  if (frame->rowStride > kMaxRowStride) return "rowStride_too_large";
  // With width at most 65536 here, 4 * width is at most 262144 and cannot overflow; a negative
  // stride fails here too.
  if (frame->rowStride < 4 * frame->width) return "rowStride_too_small";
  return nullptr;
}

}  // namespace tallyrig::api
