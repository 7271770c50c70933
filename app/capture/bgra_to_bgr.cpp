#include "capture/bgra_to_bgr.h"

cv::Mat bgraToBgrMat(const uint8_t* data, int stride, int width, int height) {
  if (!data || width <= 0 || height <= 0 || stride < 4 * width) return {};
  cv::Mat picture(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = data + static_cast<size_t>(y) * stride;
    uint8_t* target = picture.ptr<uint8_t>(y);
    for (int x = 0; x < width; ++x, source += 4, target += 3) {
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
    }
  }
  return picture;
}
