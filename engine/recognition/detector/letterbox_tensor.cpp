#include "recognition/detector/letterbox_tensor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tallyrig::detector {
namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;

// Index of the frame pixel that tensor position `tensorPos` samples along one axis.
int32_t sourceIndex(int32_t tensorPos, int32_t pad, float inverseScale, int32_t sourceSize) {
  const long nearest = std::lround(inverseScale * static_cast<float>(tensorPos - pad));
  return static_cast<int32_t>(std::clamp<long>(nearest, 0, sourceSize - 1));
}

}  // namespace

void writeLetterboxedTensor(const FrameInput& frame, const Letterbox& letterbox,
                            int32_t tensorWidth, int32_t tensorHeight, float* tensor) {
  const size_t plane = static_cast<size_t>(tensorWidth) * static_cast<size_t>(tensorHeight);
  float* red = tensor;
  float* green = tensor + plane;
  float* blue = tensor + 2 * plane;

  const float inverseScale = letterbox.scale == 0.0f ? 0.0f : 1.0f / letterbox.scale;
  const int32_t left = std::max(letterbox.padLeft, 0);
  const int32_t right = std::min(letterbox.padLeft + letterbox.scaledWidth, tensorWidth);
  const int32_t top = std::max(letterbox.padTop, 0);
  const int32_t bottom = std::min(letterbox.padTop + letterbox.scaledHeight, tensorHeight);
  if (left >= right || top >= bottom) {
    std::fill(tensor, tensor + 3 * plane, 0.0f);
    return;
  }

  std::vector<int32_t> columnOffsets(static_cast<size_t>(right - left));
  for (int32_t tx = left; tx < right; ++tx) {
    columnOffsets[static_cast<size_t>(tx - left)] =
        4 * sourceIndex(tx, letterbox.padLeft, inverseScale, frame.width);
  }
  // Every tensor value is written once: border spans get 0, the letterboxed area its pixel.
  const auto zeroSpan = [&](size_t from, size_t to) {
    for (float* channel : {red, green, blue}) std::fill(channel + from, channel + to, 0.0f);
  };
  const size_t width = static_cast<size_t>(tensorWidth);
  zeroSpan(0, static_cast<size_t>(top) * width);
  zeroSpan(static_cast<size_t>(bottom) * width, plane);
  for (int32_t ty = top; ty < bottom; ++ty) {
    const int32_t sy = sourceIndex(ty, letterbox.padTop, inverseScale, frame.height);
    const uint8_t* sourceRow = frame.pixels + static_cast<ptrdiff_t>(sy) * frame.rowStride;
    const size_t rowStart = static_cast<size_t>(ty) * width;
    zeroSpan(rowStart, rowStart + static_cast<size_t>(left));
    zeroSpan(rowStart + static_cast<size_t>(right), rowStart + width);
    for (int32_t tx = left; tx < right; ++tx) {
      const uint8_t* pixel = sourceRow + columnOffsets[static_cast<size_t>(tx - left)];
      const size_t at = rowStart + static_cast<size_t>(tx);
      red[at] = static_cast<float>(pixel[0]) * kByteToUnit;
      green[at] = static_cast<float>(pixel[1]) * kByteToUnit;
      blue[at] = static_cast<float>(pixel[2]) * kByteToUnit;
    }
  }
}

}  // namespace tallyrig::detector
