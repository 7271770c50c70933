// The native region-analysis settings of the game configuration ("preprocess").
// The pipeline copies the block every frame and replaces evidenceMinPoints,
// stableMinSupportRatio, applyToHand and excludedRects before the region pass.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pixel_rect.h"

namespace tallyrig::config {

struct PreprocessSettings {
  int32_t sampleLongSidePoints = 378;
  int32_t regionConfirmFrames = 3;
  int32_t minRegionSamplePoints = 35;  // the parser keeps it within 1..64
  int32_t minRegionAreaPx = 400;
  int32_t evidenceMinPoints = 0;
  double stableMinSupportRatio = 0.4;
  int32_t maxTracks = 32;
  int32_t missingGraceFrames = 2;
  int32_t trackTtlFrames = 45;
  double holdSeconds = 5.0;
  double cooldownSeconds = 0.5;
  double suppressionPropagationSeconds = 3.0;
  bool applyToHand = false;
  double trackMatchMinIou = 0.3;
  double stableAreaChangeMax = 0.3;
  int32_t horizontalMergeGapSamplePoints = 8;
  int32_t mergeGapMinPx = 10;
  double mergeMinVerticalOverlap = 0.35;
  double mergeMinIou = 0.55;
  bool overlaySplitEnabled = true;
  int32_t splitMinSamplePoints = 1200;
  double splitMaxSupportRatio = 0.38;
  int32_t splitWindowCols = 9;
  int32_t splitWindowRows = 5;
  int32_t splitMinDensePoints = 8;
  double splitMinDensity = 0.18;
  int32_t extraPointGate = 35;      // sample points a split piece needs
  double extraSupportRatio = 0.4;   // support a split piece needs
  int32_t splitAuxCount = 12;       // most pieces cut from one region (below 1 acts as 1)
  std::vector<PixelRect> excludedRects;  // grid points inside are never classified
};

}  // namespace tallyrig::config
