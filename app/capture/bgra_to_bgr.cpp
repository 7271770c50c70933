#include "capture/bgra_to_bgr.h"

#include <opencv2/imgproc.hpp>

cv::Mat bgraToBgrMat(const uint8_t* data, int stride, int width, int height) {
  if (!data || width <= 0 || height <= 0 || stride < 4 * width) return {};
  // A borrowed view of the source rows; the conversion writes a new picture.
  const cv::Mat source(height, width, CV_8UC4, const_cast<uint8_t*>(data), static_cast<size_t>(stride));
  cv::Mat picture;
  cv::cvtColor(source, picture, cv::COLOR_BGRA2BGR);
  return picture;
}
