// Settings of the turn-prompt detector: whether it runs, where it looks for the
// capsule-shaped "your turn" marker, the capsule probe's thresholds, how many frames
// confirm a hit and the text check that may follow one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/norm_rect.h"

namespace tallyrig::config {

constexpr size_t kMaxTurnPromptKeywords = 16;

struct TurnPromptConfig {
  bool enabled = true;
  NormRect roi;          // "roi", or the "areas"."turnPrompt" rectangle when that is not valid
  NormRect fallbackRoi;  // the "dealer" area
  // Capsule probe: colour, size, shape, split and edge thresholds.
  double deltaE = 35.0;
  double satMin = 0.45;
  double valMin = 0.45;
  double bgBandFrac = 0.12;
  double minW = 0.07;
  double maxW = 0.12;
  double minH = 0.03;
  double maxH = 0.055;
  double minAspect = 1.7;
  double maxAspect = 5.2;
  double minFill = 0.45;
  double minThick = 0.34;
  double splitGapFrac = 0.35;
  int32_t splitGapPx = 5;
  double splitEdgeZMAD = 1.8;
  int32_t edgeLo = 30;
  int32_t edgeHi = 90;
  int32_t edgeClosePx = 3;
  int32_t edgeMinArea = 300;
  double edgeExtentMin = 0.7;
  double edgeExtentMax = 0.93;
  double edgeSolidityMin = 0.85;
  int32_t roiMarginPx = 0;     // the search region grows by this on every side
  int32_t roiTightEdgePx = 12;  // a candidate this close to the border marks the region tight
  int32_t maxCandidates = 8;
  // Confirmation over frames.
  int32_t confirmFrames = 3;
  int32_t gapFrames = 1;
  int32_t cooldownFrames = 22;
  double iouThreshold = 0.5;
  // Text check of a hit.
  bool ocrEnabled = true;
  bool ocrRegionIsCapsule = false;  // the capsule's box, else the whole search region
  std::vector<std::string> ocrKeywords{"出牌", "提示"};

  // Every threshold and counter in range; the two regions are not looked at.
  bool isValid() const;
  // isValid and roi or else fallbackRoi a valid rectangle.
  bool isUsable() const;
};

// Fills config from the "turnPrompt" object. areasTurnPrompt stands in for an
// invalid "roi"; dealerArea (may be null) becomes the fallback region. False with
// errorText naming the first fault ("turnPrompt.confirmFrames_invalid", ...,
// "turnPrompt_config_invalid" for values out of range).
bool parseTurnPromptConfig(const nlohmann::json& turnPrompt, const OptionalNormRect& areasTurnPrompt,
                           const NormRect* dealerArea, TurnPromptConfig& config, std::string& errorText);

}  // namespace tallyrig::config
