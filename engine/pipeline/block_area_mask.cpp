#include "pipeline/block_area_mask.h"

#include <cstring>

#include "config/norm_rect.h"

namespace tallyrig::pipeline {
namespace {

bool isMaskable(const FrameInput& in) {
  return in.pixels != nullptr && in.width > 0 && in.height > 0 && in.rowStride <= 1048576 &&
         in.height <= 65536 && in.width <= 65536 && 4 * static_cast<int64_t>(in.width) <= in.rowStride;
}

void paintBlack(uint8_t* pixels, int32_t rowStride, const PixelRect& r) {
  static constexpr uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
  for (int64_t row = r.y; row < static_cast<int64_t>(r.y) + r.height; ++row) {
    uint8_t* pixel = pixels + row * rowStride + static_cast<int64_t>(r.x) * 4;
    for (int32_t column = 0; column < r.width; ++column, pixel += 4) std::memcpy(pixel, kOpaqueBlack, 4);
  }
}

}  // namespace

FrameInput copyFrameMaskingBlockAreas(std::vector<uint8_t>& buffer,
                                                  const FrameInput& in,
                                                  const std::vector<config::NormRect>& blockAreas) {
  FrameInput out = in;
  if (!isMaskable(in) || blockAreas.empty()) return out;
  // A host may pass a view into a larger picture: the last row ends after its
  // 4 x width pixel bytes, and the stride padding behind it is not the host's to lend.
  const size_t ownedBytes = static_cast<size_t>(in.height - 1) * static_cast<size_t>(in.rowStride) +
                            4 * static_cast<size_t>(in.width);
  buffer.resize(ownedBytes);
  std::memcpy(buffer.data(), in.pixels, ownedBytes);
  out.pixels = buffer.data();
  for (const config::NormRect& area : blockAreas) {
    const PixelRect r = config::toPixelRect(area, in.width, in.height);
    if (r.width > 0 && r.height > 0) paintBlack(buffer.data(), in.rowStride, r);
  }
  return out;
}

}  // namespace tallyrig::pipeline
