// Cutting a colour blob of the turn-prompt probe that holds several capsules side by
// side (buttons drawn closer together than the mask's clean-up can keep apart) into
// single-capsule boxes: first by empty columns in the mask, then by one vertical edge
// in the grey picture.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "config/turn_prompt_config.h"
#include "pipeline/capsule_shape.h"

namespace tallyrig::pipeline {

// The absolute horizontal Sobel derivative of the probe's full-resolution grey picture,
// worked out on the first request of a probe call and kept for the call's further
// blobs; a call that splits nothing never pays for it.
class HorizontalEdgeMap {
 public:
  explicit HorizontalEdgeMap(const cv::Mat& grey) : grey_(grey) {}
  const cv::Mat& get();
  bool computed() const { return computed_; }

 private:
  const cv::Mat& grey_;
  cv::Mat map_;
  bool computed_ = false;
};

// mask is the cleaned colour mask at full resolution (the searched rectangle's size)
// and blob a box in it. Returns the boxes to test instead of the blob, left to right:
// one per segment between empty-column gaps, or the two halves at the first edge seam
// whose halves both pass the shape test, or else the blob itself.
std::vector<cv::Rect> splitMergedCapsules(const cv::Mat& mask, const cv::Rect& blob,
                                          const config::TurnPromptConfig& settings, const CapsuleLimits& limits,
                                          HorizontalEdgeMap& edges);

}  // namespace tallyrig::pipeline
