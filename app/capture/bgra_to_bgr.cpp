#include "capture/bgra_to_bgr.h"

#include <cstring>

cv::Mat bgraToBgrMat(const uint8_t* data, int stride, int width, int height) {
  if (!data || width <= 0 || height <= 0 || stride < 4 * width) return {};
  cv::Mat picture(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = data + static_cast<size_t>(y) * stride;
    uint8_t* target = picture.ptr<uint8_t>(y);
    // Whole 4-byte pixels, each overwriting the previous one's dropped byte; single
    // threaded on purpose: OpenCV's parallel conversion leaves its idle workers spinning,
    // which costs more CPU than the copy.
    for (int x = 0; x + 1 < width; ++x) std::memcpy(target + 3 * x, source + 4 * x, 4);
    std::memcpy(target + 3 * (width - 1), source + 4 * (width - 1), 3);
  }
  return picture;
}
