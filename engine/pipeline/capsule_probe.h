// One frame's search for the capsule-shaped buttons that tell the user it is their
// turn, inside the turn-prompt rectangle. A colour search (pixels unlike the
// rectangle's background, and separately saturated bright pixels) and an edge search
// (closed outlines) feed one list of candidates under the same size and shape limits;
// repeats are dropped and the list is ordered by size and capped.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "common/frame_input.h"
#include "common/pixel_rect.h"
#include "config/turn_prompt_config.h"
#include "pipeline/capsule_candidate.h"
#include "pipeline/capsule_shape.h"

namespace tallyrig::pipeline {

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
