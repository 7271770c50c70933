// One frame's search for the capsule-shaped buttons that tell the user it is their
// turn, inside the turn-prompt rectangle. A colour search (pixels unlike the
// rectangle's background, and separately saturated bright pixels) and an edge search
// (closed outlines) feed one list of candidates under the same size and shape limits;
// repeats are dropped and the list is ordered by size and capped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/frame_input.h"
#include "common/pixel_rect.h"
#include "config/turn_prompt_config.h"
#include "pipeline/capsule_shape.h"

namespace tallyrig::pipeline {

struct CapsuleCandidate {
  int32_t x = 0;  // frame pixels once the probe returns; searched-rectangle pixels inside it
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t area = 0;  // colour: foreground pixels at full resolution; edge: the outline's area, truncated
  double aspect = 0.0;
  double fill = 0.0;       // colour: foreground share of the box; edge: area over box area
  double thickness = 0.0;  // colour: largest inner distance over the shorter side; edge: 0
  std::string kind;        // "color" or "edge"
  double score = 0.0;      // 0.6 x fill + 0.4 x thickness
};

struct CapsuleProbeResult {
  bool present = false;
  std::string reason;  // "disabled", "degenerate", "no_candidate" or "present"
  std::string source;  // "roi", "roi_fallback", or empty when disabled
  bool roiTight = false;
  PixelRect roi;  // the searched rectangle, margin included
  std::vector<CapsuleCandidate> candidates;
};

CapsuleProbeResult probeCapsules(const FrameInput& frame, const config::TurnPromptConfig& settings);

// The analysis image's reduction: the largest factor of at most
// floor(longer frame side / 378) that leaves the searched rectangle at least 3 pixels
// each way, or 1 (full resolution).
int32_t capsuleAnalysisScale(int32_t frameWidth, int32_t frameHeight, const PixelRect& searched);

// Appends candidate unless its box is outside the size limits or it overlaps a listed
// candidate by an intersection over union of 0.6 or more: the first finding wins.
void insertCapsuleCandidate(std::vector<CapsuleCandidate>& candidates, const CapsuleCandidate& candidate,
                            const CapsuleLimits& limits);

// Median of a one-channel image's values (the upper middle one for an even count);
// 0 for an empty image.
double channelMedian(const cv::Mat& channel);

// The elliptic structuring element of size x size, anchored in its centre; empty for
// a size of 0 or less.
cv::Mat ellipseKernel(int size);

}  // namespace tallyrig::pipeline
