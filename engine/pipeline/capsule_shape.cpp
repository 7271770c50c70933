/*
 * Turns the configured size fractions into pixel limits and measures whether one blob of a mask is
 * shaped like a capsule. The checks run from cheap to costly, ending with a distance transform,
 * and the first failure stops them.
 */
#include "pipeline/capsule_shape.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace tallyrig::pipeline {
namespace {

// A share that rounds to 0 or below still gives a limit of 1 pixel.
int32_t atLeastOne(long value) { return value < 2 ? 1 : static_cast<int32_t>(value); }

bool within(int64_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Largest distance from a foreground pixel of the box to the background, with the
// box's own border counting as background.
double largestInnerDistance(const cv::Mat& boxMask) {
  cv::Mat binary = boxMask > 0;
  cv::Mat padded;
  // Without this rim a completely filled box would have no background pixel to measure from.
  cv::copyMakeBorder(binary, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat distance;
  cv::distanceTransform(padded, distance, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
  double largest = 0.0;
  cv::minMaxLoc(distance, nullptr, &largest);
  return largest;
}

}  // namespace

CapsuleLimits capsuleLimitsFor(int32_t frameWidth, const config::TurnPromptConfig& settings) {
  CapsuleLimits limits;
  limits.minWidthPx = atLeastOne(std::lround(frameWidth * settings.minW));
  // The maximum stays above the minimum: 30 and 20 become 30 and 31. Heights are also fractions of
  // the frame's width.
  limits.maxWidthPx = std::max(static_cast<int32_t>(std::lround(frameWidth * settings.maxW)), limits.minWidthPx + 1);
  limits.minHeightPx = atLeastOne(std::lround(frameWidth * settings.minH));
  limits.maxHeightPx =
      std::max(static_cast<int32_t>(std::lround(frameWidth * settings.maxH)), limits.minHeightPx + 1);
  return limits;
}

bool checkCapsuleShape(const cv::Mat& mask, const cv::Rect& box, const config::TurnPromptConfig& settings,
                       int32_t scale, const CapsuleLimits& limits, CapsuleShape* shape) {
  CapsuleShape measured;
  // On failure the caller still receives the values measured up to that point.
  const auto report = [&](bool passed) {
    if (shape != nullptr) *shape = measured;
    return passed;
  };
  if (box.x < 0 || box.y < 0 || box.width <= 0 || box.height <= 0 || box.x + box.width > mask.cols ||
      box.y + box.height > mask.rows) {
    return report(false);
  }
  // Limits are in full-resolution pixels, so the box is scaled up in 64-bit arithmetic first.
  if (!within(static_cast<int64_t>(scale) * box.width, limits.minWidthPx, limits.maxWidthPx) ||
      !within(static_cast<int64_t>(scale) * box.height, limits.minHeightPx, limits.maxHeightPx)) {
    return report(false);
  }
  measured.aspect = static_cast<double>(box.width) / box.height;
  if (measured.aspect < settings.minAspect || measured.aspect > settings.maxAspect) return report(false);
  const cv::Mat boxMask = mask(box);
  measured.fill = static_cast<double>(cv::countNonZero(boxMask)) / (static_cast<double>(box.width) * box.height);
  if (measured.fill < settings.minFill) return report(false);
  // A filled 100 x 40 box has an inner distance of 20, giving 20 / 40 = 0.5; hollow or ragged
  // blobs score lower.
  measured.thickness = largestInnerDistance(boxMask) / std::min(box.width, box.height);
  return report(measured.thickness >= settings.minThick);
}

}  // namespace tallyrig::pipeline
