// Finds, inside the dealer-hand area, the colour patches of candidate rules that lie
// directly beside a near-white card face: the colour that marks the user's own cards
// in a game client the built-in rules do not know. One frame per call, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/color_rule.h"
#include "common/frame_input.h"
#include "common/pixel_rect.h"
#include "regions/point_classification.h"
#include "regions/sample_grid.h"

namespace tallyrig::regions {

struct HandColorBootstrapParams {
  int32_t sampleLongSidePoints = 378;
  int32_t minHitPoints = 6;
  int32_t adjacencyGap = 2;         // empty grid columns allowed between patch and card face
  int32_t minAdjacencyPoints = 4;   // grid rows patch and card face must share
  int32_t maxVerticalOverflow = 2;  // grid rows a patch may reach past the face
  int32_t mergeColumnGap = 2;       // fragments of one rule this close are one patch...
  int32_t mergeMinRowOverlap = 4;   // ...when they share this many rows
  bool guandanLike = false;         // fanned Guandan hands overflow: skip that test
};

// One 8-connected group of grid points of one mask.
struct HandColorComponent {
  int32_t pointCount = 0;
  int32_t minCol = 0;
  int32_t minRow = 0;
  int32_t maxCol = 0;
  int32_t maxRow = 0;
  int32_t x = 0;  // pixel box
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

struct HandColorCandidate {
  bool accepted = false;
  std::string rejectReason;  // empty when accepted
  std::string ruleId;
  PixelRect candidateBox;
  PixelRect mergedBox;  // candidate and white boxes united
  PixelRect whiteBox;   // all zero when no card face was chosen
  int32_t hitPoints = 0;
  int32_t adjacencyGap = 0;
  int32_t adjacencyPoints = 0;
  int32_t topOverflow = 0;
  int32_t bottomOverflow = 0;
  // Sort keys: the rule's position and the patch's first grid row and column.
  int32_t rulePosition = 0;
  int32_t minRow = 0;
  int32_t minCol = 0;
};

struct HandColorBootstrapResult {
  std::string bootstrapId;  // "hand-color-<frameIndex>"
  int64_t frameIndex = 0;
  int64_t timestampMs = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  std::vector<HandColorCandidate> candidates;  // by rule position, then row, then column
};

// The components of a mask (one byte per grid point, nonzero set), in the order of
// their first point; boxes reach half a cell past the outer points.
std::vector<HandColorComponent> labelHandColorComponents(const std::vector<uint8_t>& mask, const SampleGrid& grid,
                                                         double cellWidth, double cellHeight, int32_t frameWidth,
                                                         int32_t frameHeight);

// ruleIds names rules position by position and may be shorter than rules; an empty
// or missing name reads "rule-<position>". classification, when it holds one entry
// per grid point, gives the points' colours instead of the frame.
HandColorBootstrapResult detectHandColorCandidates(const FrameInput& frame, const PixelRect& dealerHandRectPx,
                                                   const std::vector<ColorRule>& rules,
                                                   const std::vector<std::string>& ruleIds,
                                                   const HandColorBootstrapParams& params, int64_t frameIndex,
                                                   const std::vector<PixelRect>* excludedRects,
                                                   const PointClassification* classification);

}  // namespace tallyrig::regions
