#include "recognition/planning/region_packing_canvas.h"

#include <algorithm>
#include <cstring>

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

void drawTile(const FrameInput& frame, const PlanTile& tile, int32_t side, uint8_t* canvas) {
  const int64_t srcW = int64_t{tile.srcX2} - tile.srcX1;
  const int64_t srcH = int64_t{tile.srcY2} - tile.srcY1;
  const int64_t pw = int64_t{tile.packedX2} - tile.packedX1;
  const int64_t ph = int64_t{tile.packedY2} - tile.packedY1;
  for (int64_t i = 0; i < ph; ++i) {
    int64_t sy = static_cast<int64_t>(tile.srcY1 + static_cast<double>(srcH) * i / ph);
    sy = std::clamp<int64_t>(sy, tile.srcY1, tile.srcY2 - 1);
    const uint8_t* srcRow = frame.pixels + sy * frame.rowStride;
    uint8_t* dstRow = canvas + ((tile.packedY1 + i) * side + tile.packedX1) * 4;
    for (int64_t j = 0; j < pw; ++j) {
      int64_t sx = static_cast<int64_t>(tile.srcX1 + static_cast<double>(srcW) * j / pw);
      sx = std::clamp<int64_t>(sx, tile.srcX1, tile.srcX2 - 1);
      std::memcpy(dstRow + 4 * j, srcRow + 4 * sx, 4);
    }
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
