// The joker colour check: the detector often confuses the big joker ("D", printed in
// red) with the small one ("X", printed in black), so every detection labelled "D" or
// "X" is re-decided from how red the darkest fifth of its inner box is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::postprocess {

inline constexpr double kJokerRednessThreshold = 23.0;

struct JokerVerdict {
  std::string label;  // "D" or "X"
  double score = 0.0;  // mean redness (R - max(G, B)) of the darkest fifth
};

struct JokerCorrection {
  std::string originalLabel;
  std::string label;   // after the check
  std::string status;  // "corrected", "unchanged", "fallback_invalid_roi" or "fallback_error"
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  std::optional<double> score;
  std::optional<double> thresholdDistance;  // abs(score - 23)
  std::optional<std::string> error;         // exception type name
};

// Diagnostics of one check run; the pipeline reads only the corrected labels.
struct JokerReport {
  int32_t examined = 0;
  int32_t correctedFromD = 0;
  int32_t correctedFromX = 0;
  int32_t unchanged = 0;
  int32_t nearThreshold = 0;  // less than 3 from the threshold
  int32_t invalidRoi = 0;
  int32_t errors = 0;
  std::optional<double> minThresholdDistance;
  std::optional<std::string> lastError;
  std::vector<JokerCorrection> corrections;  // one per examined detection, in order
};

// The verdict for the box (top-left corner and size as fractions of the image); none
// when the image is unusable or the box is too small. Throws std::invalid_argument
// ("joker_reclassifier: non-finite bounds") for NaN or infinite bounds.
std::optional<JokerVerdict> joker_reclassifier(const FrameInput& image, float x,
                                               float y, float w, float h);

// Rewrites label and classId (26 "D", 27 "X") of every detection labelled exactly "D"
// or "X"; a detection without a verdict keeps its label. `report` may be null.
void reclassifyJokers(const FrameInput& image, std::vector<CardDetection>& detections,
                      JokerReport* report);

}  // namespace tallyrig::postprocess
