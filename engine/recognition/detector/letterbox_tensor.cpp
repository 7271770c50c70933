#include "recognition/detector/letterbox_tensor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "common/bilinear_sample.h"

namespace tallyrig::detector {
namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr int64_t kValuesWorthAThread = 256 * 1024;

// Index of the frame pixel that tensor position `tensorPos` samples along one axis.
int32_t nearestIndex(int32_t tensorPos, int32_t pad, float inverseScale, int32_t sourceSize) {
  const long nearest = std::lround(inverseScale * static_cast<float>(tensorPos - pad));
  return static_cast<int32_t>(std::clamp<long>(nearest, 0, sourceSize - 1));
}

// The samples of tensor positions [from, to) along one axis.
std::vector<AxisSample> axisSamples(int32_t from, int32_t to, int32_t pad, float inverseScale, int32_t sourceSize,
                                    bool shrinking) {
  std::vector<AxisSample> samples(static_cast<size_t>(std::max(to - from, 0)));
  for (int32_t pos = from; pos < to; ++pos) {
    AxisSample& sample = samples[static_cast<size_t>(pos - from)];
    if (shrinking) {
      sample = bilinearAxisSample(pos - pad, inverseScale, sourceSize);
    } else {
      sample.first = sample.second = nearestIndex(pos, pad, inverseScale, sourceSize);
    }
  }
  return samples;
}

// The frame is placed by nearest sampling when it is kept or enlarged, and by bilinear
// sampling when it is shrunk: nearest sampling there drops whole rows and columns, and with
// them the one-pixel strokes that tell a small 8 from a 9 or a 6.
struct Sampling {
  int32_t left = 0, right = 0, top = 0, bottom = 0;  // the letterboxed area, cut to the tensor
  bool shrinking = false;
  std::vector<AxisSample> columns;  // from `left`
  std::vector<AxisSample> rows;     // from `top`
};

Sampling samplingOf(const FrameInput& frame, const Letterbox& letterbox, int32_t tensorWidth, int32_t tensorHeight) {
  Sampling sampling;
  const float inverseScale = letterbox.scale == 0.0f ? 0.0f : 1.0f / letterbox.scale;
  sampling.shrinking = letterbox.scale > 0.0f && letterbox.scale < 1.0f;
  sampling.left = std::max(letterbox.padLeft, 0);
  sampling.right = std::min(letterbox.padLeft + letterbox.scaledWidth, tensorWidth);
  sampling.top = std::max(letterbox.padTop, 0);
  sampling.bottom = std::min(letterbox.padTop + letterbox.scaledHeight, tensorHeight);
  sampling.columns = axisSamples(sampling.left, sampling.right, letterbox.padLeft, inverseScale, frame.width,
                                 sampling.shrinking);
  sampling.rows = axisSamples(sampling.top, sampling.bottom, letterbox.padTop, inverseScale, frame.height,
                              sampling.shrinking);
  return sampling;
}

struct Planes {
  float* red;
  float* green;
  float* blue;
};

void writeNearestSpan(const FrameInput& frame, const Sampling& sampling, const AxisSample& row, Planes out) {
  const uint8_t* sourceRow = frame.pixels + static_cast<ptrdiff_t>(row.first) * frame.rowStride;
  for (int32_t tx = sampling.left; tx < sampling.right; ++tx) {
    const uint8_t* pixel = sourceRow + 4 * sampling.columns[static_cast<size_t>(tx - sampling.left)].first;
    out.red[tx] = static_cast<float>(pixel[0]) * kByteToUnit;
    out.green[tx] = static_cast<float>(pixel[1]) * kByteToUnit;
    out.blue[tx] = static_cast<float>(pixel[2]) * kByteToUnit;
  }
}

// One frame row blended across columns, as the three channels of the letterboxed span; a
// row serves the tensor rows above and below it, so the last one is kept.
class BlendedRow {
 public:
  explicit BlendedRow(size_t width) : values_(3 * width) {}

  // The blended row for frame row `y`, computed unless it is the one already held.
  const float* of(const FrameInput& frame, const Sampling& sampling, int32_t y) {
    if (y != row_) fill(frame, sampling, y);
    return values_.data();
  }

 private:
  void fill(const FrameInput& frame, const Sampling& sampling, int32_t y) {
    const size_t width = sampling.columns.size();
    const uint8_t* source = frame.pixels + static_cast<ptrdiff_t>(y) * frame.rowStride;
    float* red = values_.data();
    float* green = red + width;
    float* blue = green + width;
    for (size_t i = 0; i < width; ++i) {
      const AxisSample& column = sampling.columns[i];
      const uint8_t* a = source + 4 * column.first;
      const uint8_t* b = source + 4 * column.second;
      const float w = column.weight;
      red[i] = a[0] + (static_cast<float>(b[0]) - a[0]) * w;
      green[i] = a[1] + (static_cast<float>(b[1]) - a[1]) * w;
      blue[i] = a[2] + (static_cast<float>(b[2]) - a[2]) * w;
    }
    row_ = y;
  }

  std::vector<float> values_;
  int32_t row_ = -1;
};

struct BlendedRows {
  BlendedRow upper, lower;
};

void writeBilinearSpan(const FrameInput& frame, const Sampling& sampling, const AxisSample& row, BlendedRows& rows,
                       Planes out) {
  // The row below is often the next tensor row's row above: swap rather than blend it twice.
  if (row.first != row.second) std::swap(rows.upper, rows.lower);
  const float* top = rows.upper.of(frame, sampling, row.first);
  const float* bottom = rows.lower.of(frame, sampling, row.second);
  const size_t width = sampling.columns.size();
  const float w = row.weight;
  float* channels[3] = {out.red + sampling.left, out.green + sampling.left, out.blue + sampling.left};
  for (size_t c = 0; c < 3; ++c) {
    const float* t = top + c * width;
    const float* b = bottom + c * width;
    float* o = channels[c];
    for (size_t i = 0; i < width; ++i) o[i] = (t[i] + (b[i] - t[i]) * w) * kByteToUnit;
  }
}

// Writes tensor rows [firstRow, endRow): border rows and spans 0, the letterboxed area its pixels.
void writeRows(const FrameInput& frame, const Sampling& sampling, int32_t tensorWidth, int32_t tensorHeight,
               int32_t firstRow, int32_t endRow, float* tensor) {
  const size_t width = static_cast<size_t>(tensorWidth);
  const size_t plane = width * static_cast<size_t>(tensorHeight);
  BlendedRows blended{BlendedRow(sampling.shrinking ? sampling.columns.size() : 0),
                      BlendedRow(sampling.shrinking ? sampling.columns.size() : 0)};
  for (int32_t ty = firstRow; ty < endRow; ++ty) {
    const size_t rowStart = static_cast<size_t>(ty) * width;
    const Planes out{tensor + rowStart, tensor + plane + rowStart, tensor + 2 * plane + rowStart};
    const auto zeroSpan = [&](size_t from, size_t to) {
      for (float* channel : {out.red, out.green, out.blue}) std::fill(channel + from, channel + to, 0.0f);
    };
    if (ty < sampling.top || ty >= sampling.bottom || sampling.left >= sampling.right) {
      zeroSpan(0, width);
      continue;
    }
    zeroSpan(0, static_cast<size_t>(sampling.left));
    zeroSpan(static_cast<size_t>(sampling.right), width);
    const AxisSample& row = sampling.rows[static_cast<size_t>(ty - sampling.top)];
    if (sampling.shrinking) {
      writeBilinearSpan(frame, sampling, row, blended, out);
    } else {
      writeNearestSpan(frame, sampling, row, out);
    }
  }
}

}  // namespace

void writeLetterboxedTensor(const FrameInput& frame, const Letterbox& letterbox, int32_t tensorWidth,
                            int32_t tensorHeight, float* tensor, int32_t threads) {
  const Sampling sampling = samplingOf(frame, letterbox, tensorWidth, tensorHeight);
  // The full-frame input is ten megabytes of floats: worth a few threads; a small one is not.
  const int64_t values = static_cast<int64_t>(tensorWidth) * tensorHeight;
  const int32_t parts = values >= kValuesWorthAThread ? std::clamp<int32_t>(threads, 1, tensorHeight) : 1;
  std::vector<std::thread> helpers;
  int32_t firstRow = 0;
  for (int32_t part = 1; part < parts; ++part) {
    const int32_t endRow = static_cast<int32_t>(static_cast<int64_t>(tensorHeight) * part / parts);
    try {
      helpers.emplace_back(writeRows, std::cref(frame), std::cref(sampling), tensorWidth, tensorHeight, firstRow,
                           endRow, tensor);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread writes the rest
    }
    firstRow = endRow;
  }
  writeRows(frame, sampling, tensorWidth, tensorHeight, firstRow, tensorHeight, tensor);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tallyrig::detector
