#include "recognition/planning/region_packing_canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/bilinear_sample.h"
#include "common/log.h"

namespace tallyrig::planning {
namespace {

constexpr const char* kFunction = "tallyrig::planning::composePackedCanvas";

bool frameIsReadable(const FrameInput& frame) {
  return frame.pixels != nullptr && frame.width > 0 && frame.height > 0 &&
         int64_t{frame.rowStride} >= 4 * int64_t{frame.width};
}

// The planner never makes a tile that leaves the frame or the canvas; a layout from
// anywhere else is checked rather than trusted.
bool tileFits(const PlanTile& tile, const FrameInput& frame, int32_t side) {
  return tile.srcX1 >= 0 && tile.srcY1 >= 0 && tile.srcX2 <= frame.width &&
         tile.srcY2 <= frame.height && tile.packedX1 >= 0 && tile.packedY1 >= 0 &&
         tile.packedX2 <= side && tile.packedY2 <= side;
}

// The source pixels each packed position reads along one axis of a tile: bilinear where the
// tile is shrunk on that axis, else the nearest pixel (a tile at scale 1 is an exact copy).
std::vector<AxisSample> tileAxis(int32_t sourceStart, int32_t sourceEnd, int32_t packedLength) {
  const int32_t sourceLength = sourceEnd - sourceStart;
  const bool shrinking = packedLength < sourceLength;
  const float inverseScale = static_cast<float>(sourceLength) / static_cast<float>(packedLength);
  std::vector<AxisSample> samples(static_cast<size_t>(packedLength));
  for (int32_t i = 0; i < packedLength; ++i) {
    AxisSample& sample = samples[static_cast<size_t>(i)];
    if (shrinking) {
      sample = bilinearAxisSample(i, inverseScale, sourceLength);
      sample.first += sourceStart;
      sample.second += sourceStart;
    } else {
      const auto nearest = static_cast<int64_t>(sourceStart + static_cast<double>(sourceLength) * i / packedLength);
      sample.first = sample.second = static_cast<int32_t>(std::clamp<int64_t>(nearest, sourceStart, sourceEnd - 1));
    }
  }
  return samples;
}

// One source row blended across the tile's columns, four channels a packed pixel; a source row
// serves the packed rows above and below it, so the last one is kept.
class BlendedRow {
 public:
  explicit BlendedRow(size_t width) : values_(4 * width) {}

  const float* of(const FrameInput& frame, const std::vector<AxisSample>& columns, int32_t y) {
    if (y != row_) fill(frame.pixels + int64_t{y} * frame.rowStride, columns, y);
    return values_.data();
  }

 private:
  void fill(const uint8_t* source, const std::vector<AxisSample>& columns, int32_t y) {
    float* out = values_.data();
    for (const AxisSample& column : columns) {
      const uint8_t* a = source + 4 * column.first;
      const uint8_t* b = source + 4 * column.second;
      for (int c = 0; c < 4; ++c) *out++ = a[c] + (static_cast<float>(b[c]) - a[c]) * column.weight;
    }
    row_ = y;
  }

  std::vector<float> values_;
  int32_t row_ = -1;
};

// A value in 0 .. 255 rounded to the nearest byte, ties to even (as nearbyint in the default
// rounding mode): adding and taking away 1.5 x 2^23 leaves no fraction bits. nearbyint itself
// is a library call on the baseline x86-64 target and took most of a shrunk tile's time.
uint8_t roundedByte(float value) {
  constexpr float kNoFractionBits = 12582912.0f;
  const float limited = std::clamp(value, 0.0f, 255.0f);
  return static_cast<uint8_t>((limited + kNoFractionBits) - kNoFractionBits);
}

// Columns first, then rows, in single precision, rounded half to even, as the generator that
// trains the models draws it.
void drawShrunkTile(const FrameInput& frame, const std::vector<AxisSample>& columns,
                    const std::vector<AxisSample>& rows, uint8_t* firstOut, int64_t outStride) {
  BlendedRow upper(columns.size()), lower(columns.size());
  const size_t values = 4 * columns.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const AxisSample& row = rows[i];
    // The row below is often the next packed row's row above: swap rather than blend it twice.
    if (row.first != row.second) std::swap(upper, lower);
    const float* top = upper.of(frame, columns, row.first);
    const float* bottom = lower.of(frame, columns, row.second);
    uint8_t* out = firstOut + static_cast<int64_t>(i) * outStride;
    for (size_t k = 0; k < values; ++k) {
      out[k] = roundedByte(top[k] + (bottom[k] - top[k]) * row.weight);
    }
  }
}

void drawTile(const FrameInput& frame, const PlanTile& tile, int32_t side, uint8_t* canvas) {
  const auto columns = tileAxis(tile.srcX1, tile.srcX2, tile.packedX2 - tile.packedX1);
  const auto rows = tileAxis(tile.srcY1, tile.srcY2, tile.packedY2 - tile.packedY1);
  uint8_t* firstOut = canvas + (int64_t{tile.packedY1} * side + tile.packedX1) * 4;
  const int64_t outStride = int64_t{side} * 4;
  if (tile.packedX2 - tile.packedX1 < tile.srcX2 - tile.srcX1 ||
      tile.packedY2 - tile.packedY1 < tile.srcY2 - tile.srcY1) {
    drawShrunkTile(frame, columns, rows, firstOut, outStride);
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint8_t* sourceRow = frame.pixels + int64_t{rows[i].first} * frame.rowStride;
    uint8_t* out = firstOut + static_cast<int64_t>(i) * outStride;
    for (size_t j = 0; j < columns.size(); ++j) std::memcpy(out + 4 * j, sourceRow + 4 * columns[j].first, 4);
  }
}

}  // namespace

PackedCanvas composePackedCanvas(const FrameInput& frame, const PackedLayout& layout) {
  PackedCanvas canvas;
  const int32_t side = std::max(0, layout.canvasSize);
  canvas.buffer.assign(static_cast<size_t>(int64_t{side} * side * 4), 0);
  canvas.view.pixels = canvas.buffer.empty() ? nullptr : canvas.buffer.data();
  canvas.view.width = side;
  canvas.view.height = side;
  canvas.view.rowStride = 4 * side;
  canvas.view.timestampMs = frame.timestampMs;

  const bool readable = frameIsReadable(frame);
  for (size_t index = 0; index < layout.tiles.size(); ++index) {
    const PlanTile& tile = layout.tiles[index];
    if (tile.srcX2 <= tile.srcX1 || tile.srcY2 <= tile.srcY1 || tile.packedX2 <= tile.packedX1 ||
        tile.packedY2 <= tile.packedY1) {
      continue;
    }
    if (!readable || !tileFits(tile, frame, side)) {
      TR_LOG_WARNING(kFunction, "tile {} skipped: outside the frame or the canvas", index);
      continue;
    }
    drawTile(frame, tile, side, canvas.buffer.data());
  }
  return canvas;
}

}  // namespace tallyrig::planning
