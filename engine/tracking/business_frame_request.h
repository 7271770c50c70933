// What the pipeline hands to one card-tracking step.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "config/norm_rect.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::tracking {

struct BusinessFrameRequest {
  std::vector<postprocess::CardDetection> detections;
  // Configured area name (camelCase) -> normalised rectangle, in byte order of names.
  std::map<std::string, config::NormRect> areas;
  std::vector<config::NormRect> ocrAreasGong;
  std::vector<config::NormRect> ocrAreasLiangPai;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  std::optional<int64_t> monotonicNowMs;
  bool ocrAvailable = false;
  // Not owned; handed to the frame observer while the script runs.
  const FrameInput* frame = nullptr;
  std::vector<std::string> observedAreaTypes;
  bool observedAllAreas = false;
  std::string observationSource;
};

}  // namespace tallyrig::tracking
