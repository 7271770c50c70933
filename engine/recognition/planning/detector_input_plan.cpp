/*
 * Decides whether the detector gets selected regions packed onto a small canvas or the full frame.
 * Regions are clipped, padded and, when wide enough, cut into overlapping parts, which become the
 * candidates for packRegions. The packing is tried on a 320 canvas, then on 640, then on 640 with
 * more shrinking, and the first success becomes a mode 0 plan; if none fits, the plan has mode 1.
 * The scale computed by fullFrameShape sets the lower limit for the first two attempts.
 */
#include "recognition/planning/detector_input_plan.h"

#include <algorithm>
#include <cmath>

namespace tallyrig::planning {
namespace {

constexpr double kSquareLikeMaxAspect = 1.35;
constexpr int32_t kFullCanvasLong = 1280;
constexpr int32_t kFullCanvasShortRectangular = 640;
constexpr double kMinimumFrameScale = 0.25;
constexpr const char* kHandProbe = "hand_active_region_1fps";
constexpr const char* kHandAreaType = "dealer_hand";

// A region's rectangle after clipping and padding, in frame pixels.
struct Box {
  int64_t x1 = 0;
  int64_t y1 = 0;
  int64_t x2 = 0;
  int64_t y2 = 0;
};

// Clips first, then pads, then clips again. An inverted region collapses to its first corner
// instead of turning negative: x 50..30 becomes 50..50, and padding of 8 widens it to 42..58. The
// 64-bit sums keep large coordinates from overflowing before the clamp; padding of 0 or less is
// ignored.
Box clipAndPad(const DetectorInputRegion& region, int64_t width, int64_t height, int64_t padding) {
  Box box;
  box.x1 = region.x1 < 0 ? 0 : std::min<int64_t>(region.x1, width);
  box.y1 = region.y1 < 0 ? 0 : std::min<int64_t>(region.y1, height);
  box.x2 = region.x2 < box.x1 ? box.x1 : std::min<int64_t>(region.x2, width);
  box.y2 = region.y2 < box.y1 ? box.y1 : std::min<int64_t>(region.y2, height);
  if (padding > 0) {
    box.x1 = std::clamp<int64_t>(box.x1 - padding, 0, width);
    box.y1 = std::clamp<int64_t>(box.y1 - padding, 0, height);
    box.x2 = std::clamp<int64_t>(box.x2 + padding, 0, width);
    box.y2 = std::clamp<int64_t>(box.y2 + padding, 0, height);
  }
  return box;
}

bool isHandRegion(const DetectorInputRegion& region) {
  return region.sourceProbe == kHandProbe || region.areaType == kHandAreaType;
}

// Both the aspect and the share of the frame width must reach their limits: a 600 x 100 region in
// a 1200 wide frame has 6.0 and 0.5. Zero height counts as aspect 0, and a frame width below 2
// divides by 1, so neither division meets a zero.
bool shouldSplit(const DetectorInputRegion& region, int64_t w, int64_t h, int32_t frameWidth,
                 const DetectorInputOptions& options) {
  if (!options.overlaySplitEnabled) return false;
  const double aspect = h == 0 ? 0.0 : static_cast<double>(w) / static_cast<double>(h);
  const double widthRatio = static_cast<double>(w) / (frameWidth < 2 ? 1.0 : frameWidth);
  if (isHandRegion(region)) {
    return aspect >= options.handSplitAspectThreshold &&
           widthRatio >= options.handSplitMinWidthRatio;
  }
  return aspect >= options.splitAspectThreshold && widthRatio >= options.splitMinWidthRatio;
}

PackCandidate makeCandidate(const DetectorInputRegion& region, const Box& box) {
  PackCandidate candidate;
  // Points at the caller's region rather than a copy, so the region vector must stay in place
  // while the candidates are used.
  candidate.region = &region;
  candidate.x1 = static_cast<int32_t>(box.x1);
  candidate.y1 = static_cast<int32_t>(box.y1);
  candidate.x2 = static_cast<int32_t>(box.x2);
  candidate.y2 = static_cast<int32_t>(box.y2);
  return candidate;
}

// How a split region is cut: n parts of partW pixels, step pixels apart, the
// neighbours sharing 2 x overlap pixels.
struct SplitGeometry {
  int64_t partCount = 2;
  int64_t partWidth = 1;
  int64_t step = 1;
  int64_t overlap = 0;
};

SplitGeometry twoPartSplit(int64_t w, const DetectorInputOptions& options) {
  SplitGeometry g;
  g.overlap = std::max<int64_t>(0, options.splitOverlapPx);
  // Rounds up so that an odd width is covered. Width 101 with overlap 10 gives parts of 51 and a
  // step of 41, which appendParts turns into 0..51 and 31..101, sharing 20 pixels.
  g.partWidth = std::max<int64_t>(1, (w + 1) / 2);
  g.step = g.partWidth - g.overlap;
  // An overlap as wide as the part would make the step zero or negative; at least 1 keeps the
  // parts moving right.
  if (g.step < 2) g.step = 1;
  return g;
}

SplitGeometry handSplit(int64_t w, int64_t h, int32_t frameWidth,
                        const DetectorInputOptions& options) {
  SplitGeometry g;
  const double ratioWidth = std::round(static_cast<double>(frameWidth) * options.handPartWidthRatio);
  // A non-finite or absurd ratio must not turn into an undefined conversion.
  const double boundedWidth =
      std::isfinite(ratioWidth) ? std::clamp(ratioWidth, -4.0e18, 4.0e18) : 0.0;
  // A part is at least as wide as the region is high. For a 1000 pixel frame, ratio 0.2 and height
  // 120, it is 200 wide.
  g.partWidth = std::max(h, static_cast<int64_t>(boundedWidth));
  g.overlap = std::max<int64_t>(0, options.splitOverlapPx);
  g.step = g.partWidth - g.overlap;
  if (g.step < 2) g.step = 1;
  int64_t span = w - g.overlap;
  if (span < 2) span = 1;
  // n parts reach overlap + n x step, so n is (w - overlap) / step rounded up. Width 700, part 200
  // and overlap 20 give a step of 180 and (680 + 179) / 180 = 4 parts.
  const int64_t count = (span + g.step - 1) / g.step;
  // The limit itself is never below 2. When it cuts the count, the last part takes all the
  // remaining width, since appendParts lets it run to the region's right edge.
  const int64_t maxParts = options.handMaxParts < 3 ? 2 : options.handMaxParts;
  g.partCount = std::max<int64_t>(2, std::min(count, maxParts));
  return g;
}

void appendParts(const DetectorInputRegion& region, const Box& box, const SplitGeometry& g,
                 bool hand, std::vector<PackCandidate>& out) {
  for (int64_t k = 0; k < g.partCount; ++k) {
    Box part = box;
    // The first part keeps the region's left edge and the last its right edge, so nothing is lost
    // at the ends. With the 4 parts of the handSplit example the spans are 0..200, 160..380,
    // 340..560 and 520..700.
    if (k > 0) part.x1 = std::max(box.x1, box.x1 - g.overlap + k * g.step);
    if (k + 1 < g.partCount) part.x2 = std::min(box.x2, box.x1 + g.partWidth + k * g.step);
    PackCandidate candidate = makeCandidate(region, part);
    if (hand) {
      candidate.name = "overlay-" + region.regionId;
      // Parts of one hand region share a group, and side holds their index as text. Two-part
      // splits leave group, index and count at their defaults and use left and right.
      candidate.group = candidate.name;
      candidate.side = std::to_string(k);
      candidate.partIndex = static_cast<int32_t>(k);
      candidate.partCount = static_cast<int32_t>(g.partCount);
      candidate.overlapPx = static_cast<int32_t>(g.overlap);
    } else {
      candidate.name = "split-" + region.regionId;
      candidate.side = k == 0 ? "left" : "right";
    }
    out.push_back(std::move(candidate));
  }
}

std::vector<PackCandidate> makeCandidates(const std::vector<DetectorInputRegion>& regions,
                                          int32_t frameWidth, int32_t frameHeight,
                                          const DetectorInputOptions& options) {
  // A negative frame size clips every region to nothing rather than inverting boxes.
  const int64_t width = std::max(0, frameWidth);
  const int64_t height = std::max(0, frameHeight);
  std::vector<PackCandidate> candidates;
  for (const DetectorInputRegion& region : regions) {
    const Box box = clipAndPad(region, width, height, options.regionPaddingPx);
    const int64_t w = std::max<int64_t>(0, box.x2 - box.x1);
    const int64_t h = std::max<int64_t>(0, box.y2 - box.y1);
    if (!shouldSplit(region, w, h, frameWidth, options)) {
      candidates.push_back(makeCandidate(region, box));
    } else if (isHandRegion(region)) {
      appendParts(region, box, handSplit(w, h, frameWidth, options), true, candidates);
    } else {
      appendParts(region, box, twoPartSplit(w, options), false, candidates);
    }
  }
  // Numbered after splitting, so ids are unique across regions: a region cut in two followed by a
  // whole one gives tile-0, tile-1 and tile-2.
  for (size_t k = 0; k < candidates.size(); ++k) candidates[k].tileId = "tile-" + std::to_string(k);
  return candidates;
}

DetectorInputPlan planFromLayout(PackedLayout layout) {
  DetectorInputPlan plan;
  plan.mode = 0;
  plan.layout = std::move(layout);
  return plan;
}

}  // namespace

const char* DetectorInputPlan::routeName() const {
  // A mode 0 plan without tiles has nothing packed to run, so it counts as the full frame too.
  if (mode != 0 || layout.tiles.empty()) return "full_fallback";
  return layout.canvasSize == 320 ? "packed_320" : "packed_640";
}

// Orientation does not matter, as only the longer and shorter sides are used. 1920 x 1080 has
// aspect 1.78, so it gets 1280 x 640 and scale min(1, 0.593, 0.667) = 0.593. 1600 x 1200 has 1.33,
// so it gets 1280 x 1280 and scale 0.8.
FullFrameShape fullFrameShape(int32_t width, int32_t height) {
  int32_t longSide = std::max(width, height);
  int32_t shortSide = std::min(width, height);
  // Zero and negative sides become 1, which keeps the divisions below defined.
  if (longSide < 2) longSide = 1;
  if (shortSide < 2) shortSide = 1;

  FullFrameShape shape;
  const bool squareLike =
      static_cast<double>(longSide) / static_cast<double>(shortSide) <= kSquareLikeMaxAspect;
  shape.name = squareLike ? "square_like" : "rectangular";
  shape.canvasWidth = kFullCanvasLong;
  shape.canvasHeight = squareLike ? kFullCanvasLong : kFullCanvasShortRectangular;
  shape.scale = std::min(std::min(1.0, static_cast<double>(shape.canvasHeight) / shortSide),
                         static_cast<double>(kFullCanvasLong) / longSide);
  // An 8000 x 4000 frame needs scale 0.16; clampedScale stops at 0.25, and belowMinimum records
  // that the frame does not fit at that scale.
  shape.clampedScale = std::max(kMinimumFrameScale, shape.scale);
  shape.belowMinimum = shape.scale < kMinimumFrameScale;
  return shape;
}

DetectorInputPlan planDetectorInput(const std::vector<DetectorInputRegion>& regions,
                                    int32_t frameWidth, int32_t frameHeight,
                                    const DetectorInputOptions& options) {
  double floorScale = 1.0;
  if (options.hasFullFrameShape) {
    const double clamped = options.fullFrameShape.clampedScale;
    // Keeps the limit within 0.25..1, whatever shape the caller put into the options.
    floorScale = clamped < kMinimumFrameScale ? kMinimumFrameScale : std::min(1.0, clamped);
  }
  const bool canonical = options.hasFullFrameShape && floorScale < 1.0;
  const char* baseReason = canonical ? "canonical_frame_fit" : "original";

  DetectorInputPlan plan;
  // Without regions there is nothing to pack, so the plan carries only the requested size and
  // scale.
  if (regions.empty()) {
    plan.layout.canvasSize = options.targetSize;
    plan.layout.scale = floorScale;
    plan.layout.reason = baseReason;
    return plan;
  }

  const std::vector<PackCandidate> candidates =
      makeCandidates(regions, frameWidth, frameHeight, options);
  struct Attempt {
    int32_t canvasSize;
    double minScale;
    bool allowDownscale;
    const char* reason;
  };
  // Order is preference: the small canvas first, then the larger one at the same minimum scale.
  // Only the last attempt may shrink further, down to 0.25, because that costs detail.
  const Attempt attempts[] = {
      {320, floorScale, false, baseReason},
      {640, floorScale, false, baseReason},
      {640, kMinimumFrameScale, true,
       options.hasFullFrameShape ? "canonical_extra_downscale" : "global_downscale"},
  };
  for (const Attempt& attempt : attempts) {
    PackResult packed =
        packRegions(candidates, attempt.canvasSize, attempt.minScale, attempt.allowDownscale,
                    attempt.reason, options.canvasMargin, options.tileGap, options.maxRoiUpscale);
    if (packed.ok) return planFromLayout(std::move(packed.layout));
  }

  // No attempt fitted. Mode 1 makes routeName report full_fallback, whatever the canvas size says.
  plan.mode = 1;
  plan.layout.canvasSize = 640;
  plan.layout.scale = floorScale;
  plan.layout.reason = "fallback";
  return plan;
}

DetectorInputOptions pipelineDetectorInputOptions(int32_t targetSize, double maxRoiUpscale,
                                                  bool overlaySplitEnabled, int32_t frameWidth,
                                                  int32_t frameHeight) {
  DetectorInputOptions options;
  // A size of 0 or less keeps the default. planDetectorInput uses this value only when there are
  // no regions; its packing attempts have fixed canvas sizes.
  if (targetSize > 0) options.targetSize = targetSize;
  options.maxRoiUpscale = maxRoiUpscale;
  options.overlaySplitEnabled = overlaySplitEnabled;
  options.fullFrameShape = fullFrameShape(frameWidth, frameHeight);
  // Makes planDetectorInput use the shape's scale as its limit: a 1920 x 1080 frame starts at
  // 0.593 with the reason canonical_frame_fit, not at 1.0.
  options.hasFullFrameShape = true;
  return options;
}

}  // namespace tallyrig::planning
