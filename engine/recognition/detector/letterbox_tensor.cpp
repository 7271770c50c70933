#include "recognition/detector/letterbox_tensor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace tallyrig::detector {
namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr int64_t kValuesWorthAThread = 256 * 1024;

// Index of the frame pixel that tensor position `tensorPos` samples along one axis.
int32_t sourceIndex(int32_t tensorPos, int32_t pad, float inverseScale, int32_t sourceSize) {
  const long nearest = std::lround(inverseScale * static_cast<float>(tensorPos - pad));
  return static_cast<int32_t>(std::clamp<long>(nearest, 0, sourceSize - 1));
}

// Writes tensor rows [firstRow, endRow): border rows and spans 0, the letterboxed area its pixels.
void writeRows(const FrameInput& frame, const Letterbox& letterbox, int32_t tensorWidth, int32_t tensorHeight,
               const std::vector<int32_t>& columnOffsets, int32_t firstRow, int32_t endRow, float* tensor) {
  const size_t width = static_cast<size_t>(tensorWidth);
  const size_t plane = width * static_cast<size_t>(tensorHeight);
  float* red = tensor;
  float* green = tensor + plane;
  float* blue = tensor + 2 * plane;
  const auto zeroSpan = [&](size_t from, size_t to) {
    for (float* channel : {red, green, blue}) std::fill(channel + from, channel + to, 0.0f);
  };
  const float inverseScale = letterbox.scale == 0.0f ? 0.0f : 1.0f / letterbox.scale;
  const int32_t left = std::max(letterbox.padLeft, 0);
  const int32_t right = std::min(letterbox.padLeft + letterbox.scaledWidth, tensorWidth);
  const int32_t top = std::max(letterbox.padTop, 0);
  const int32_t bottom = std::min(letterbox.padTop + letterbox.scaledHeight, tensorHeight);
  for (int32_t ty = firstRow; ty < endRow; ++ty) {
    const size_t rowStart = static_cast<size_t>(ty) * width;
    if (ty < top || ty >= bottom || left >= right) {
      zeroSpan(rowStart, rowStart + width);
      continue;
    }
    const int32_t sy = sourceIndex(ty, letterbox.padTop, inverseScale, frame.height);
    const uint8_t* sourceRow = frame.pixels + static_cast<ptrdiff_t>(sy) * frame.rowStride;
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

}  // namespace

void writeLetterboxedTensor(const FrameInput& frame, const Letterbox& letterbox, int32_t tensorWidth,
                            int32_t tensorHeight, float* tensor, int32_t threads) {
  const float inverseScale = letterbox.scale == 0.0f ? 0.0f : 1.0f / letterbox.scale;
  const int32_t left = std::max(letterbox.padLeft, 0);
  const int32_t right = std::min(letterbox.padLeft + letterbox.scaledWidth, tensorWidth);
  std::vector<int32_t> columnOffsets(static_cast<size_t>(std::max(right - left, 0)));
  for (int32_t tx = left; tx < right; ++tx) {
    columnOffsets[static_cast<size_t>(tx - left)] = 4 * sourceIndex(tx, letterbox.padLeft, inverseScale, frame.width);
  }
  // The full-frame input is ten megabytes of floats: worth a few threads; a small one is not.
  const int64_t values = static_cast<int64_t>(tensorWidth) * tensorHeight;
  const int32_t parts = values >= kValuesWorthAThread ? std::clamp<int32_t>(threads, 1, tensorHeight) : 1;
  std::vector<std::thread> helpers;
  int32_t firstRow = 0;
  for (int32_t part = 1; part < parts; ++part) {
    const int32_t endRow = static_cast<int32_t>(static_cast<int64_t>(tensorHeight) * part / parts);
    try {
      helpers.emplace_back(writeRows, std::cref(frame), std::cref(letterbox), tensorWidth, tensorHeight,
                           std::cref(columnOffsets), firstRow, endRow, tensor);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread writes the rest
    }
    firstRow = endRow;
  }
  writeRows(frame, letterbox, tensorWidth, tensorHeight, columnOffsets, firstRow, tensorHeight, tensor);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tallyrig::detector
