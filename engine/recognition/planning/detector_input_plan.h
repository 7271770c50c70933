// What the card detector sees in "packed" mode: the frame's active regions grown,
// clipped, cut when very wide and packed onto a 320 or 640 canvas, or, when nothing
// packs, the whole frame. A pure function of its inputs; nothing kept between frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/planning/detector_input_region.h"
#include "recognition/planning/region_packing.h"

namespace tallyrig::planning {

// The full-frame detector canvas the frame would fit on, and the scale it would need.
struct FullFrameShape {
  std::string name;  // "square_like" or "rectangular"
  int32_t canvasWidth = 1280;
  int32_t canvasHeight = 1280;  // 1280 or 640
  double scale = 1.0;
  double clampedScale = 1.0;  // max(0.25, scale)
  bool belowMinimum = false;  // scale < 0.25
};

// The defaults are the tuned values of the packed routes; the frame pipeline takes them
// through pipelineDetectorInputOptions.
struct DetectorInputOptions {
  int32_t targetSize = 640;  // canvas size of an empty plan only
  int32_t canvasMargin = 8;
  int32_t tileGap = 8;
  int32_t regionPaddingPx = 20;
  double maxRoiUpscale = 1.0;
  bool overlaySplitEnabled = false;
  double splitAspectThreshold = 4.0;
  double splitMinWidthRatio = 0.45;
  int32_t splitOverlapPx = 48;
  double handSplitAspectThreshold = 2.0;
  double handSplitMinWidthRatio = 0.2;
  double handPartWidthRatio = 0.34;
  int32_t handMaxParts = 6;
  FullFrameShape fullFrameShape;
  bool hasFullFrameShape = false;
};

struct DetectorInputPlan {
  int32_t mode = 0;  // 0: use `layout` (packed canvas or empty); 1: every packing try failed
  PackedLayout layout;

  // "packed_320" or "packed_640" for a plan with tiles, else "full_fallback".
  const char* routeName() const;
};

FullFrameShape fullFrameShape(int32_t width, int32_t height);

// The options the frame pipeline plans with: the tuned defaults, the plan's target size
// (640 when not positive), upscale limit and overlay split, and the frame's full-frame
// shape.
DetectorInputOptions pipelineDetectorInputOptions(int32_t targetSize, double maxRoiUpscale,
                                                  bool overlaySplitEnabled, int32_t frameWidth,
                                                  int32_t frameHeight);

DetectorInputPlan planDetectorInput(const std::vector<DetectorInputRegion>& regions,
                                    int32_t frameWidth, int32_t frameHeight,
                                    const DetectorInputOptions& options);

}  // namespace tallyrig::planning
