#include "regions/adjacent_merge.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/box_overlap.h"
#include "regions/box_support.h"

namespace tallyrig::regions {

namespace {

// Containment share above which the smaller box counts as lying inside the larger.
constexpr double kContainmentMin = 0.9;

int64_t areaOf(const RawRegion& r) {
  return std::max<int64_t>(0, r.w) * std::max<int64_t>(0, r.h);
}

struct PairGeometry {
  int64_t overlapWidth = 0;
  int64_t overlapHeight = 0;
  double containment = 0.0;
  double iou = 0.0;
};

PairGeometry measurePair(const RawRegion& a, const RawRegion& b) {
  PairGeometry g;
  g.overlapWidth = std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w) - std::max(a.x, b.x);
  g.overlapHeight = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h) - std::max(a.y, b.y);
  if (g.overlapWidth > 0 && g.overlapHeight > 0) {
    const int64_t intersection = g.overlapWidth * g.overlapHeight;
    const int64_t smaller = std::min(areaOf(a), areaOf(b));
    g.containment = static_cast<double>(intersection) / std::max<int64_t>(1, smaller);
    g.iou = intersectionOverUnion(PixelRect{a.x, a.y, a.w, a.h}, PixelRect{b.x, b.y, b.w, b.h});
  }
  return g;
}

PixelRect unionBox(const RawRegion& a, const RawRegion& b) {
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int64_t x1 = std::max(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t y1 = std::max(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  return {x0, y0, static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
}

// A pair that neither overlaps strongly nor lies on one line within the gap
// gives the code that rules it out.
std::optional<MergeDecisionCode> gapRuleOut(const RawRegion& a, const RawRegion& b,
                                            const PairGeometry& g, int gapLimit,
                                            const config::PreprocessSettings& settings) {
  const int64_t gap =
      std::max<int64_t>(0, std::max(a.x, b.x) - std::min(int64_t{a.x} + a.w, int64_t{b.x} + b.w));
  if (gap > gapLimit) return MergeDecisionCode::GapTooLarge;
  const double verticalOverlap = static_cast<double>(std::max<int64_t>(0, g.overlapHeight)) /
                                 std::max(1, std::min(a.h, b.h));
  if (verticalOverlap < settings.mergeMinVerticalOverlap) {
    return MergeDecisionCode::VerticalOverlapTooSmall;
  }
  return std::nullopt;
}

// Tests pairs of one frame's regions and merges them in place.
class PairMerger {
 public:
  PairMerger(std::vector<RawRegion>& regions, const SampleGrid& grid,
             const PointClassification& classification, const config::PreprocessSettings& settings,
             int gapLimit, std::vector<MergeDecision>* decisions)
      : regions_(regions), grid_(grid), classification_(classification), settings_(settings),
        gapLimit_(gapLimit), decisions_(decisions) {}

  // Tests (i, j), i < j; on a merge region i takes the union box and j is removed.
  bool tryPair(size_t i, size_t j) {
    const RawRegion& a = regions_[i];
    const RawRegion& b = regions_[j];
    MergeDecision decision;
    decision.firstIndex = static_cast<int32_t>(i);
    decision.secondIndex = static_cast<int32_t>(j);
    const PairGeometry g = measurePair(a, b);
    const bool overlapsStrongly = g.containment >= kContainmentMin || g.iou >= settings_.mergeMinIou;
    const std::optional<MergeDecisionCode> ruledOut =
        overlapsStrongly ? std::nullopt : gapRuleOut(a, b, g, gapLimit_, settings_);
    if (ruledOut) {
      decision.code = *ruledOut;
      record(decision);
      return false;
    }
    const PixelRect box = unionBox(a, b);
    const BoxSupport support = measureBoxSupport(grid_, classification_, box, settings_);
    decision.unionSamplePointCount = support.samplePointCount;
    decision.unionActivePointCount = support.activePointCount;
    decision.unionSupportRatio =
        static_cast<double>(support.activePointCount) / std::max(1, support.samplePointCount);
    decision.merged = decision.unionSupportRatio > settings_.stableMinSupportRatio;
    decision.code = decision.merged ? MergeDecisionCode::Merged : MergeDecisionCode::UnionSupportTooLow;
    record(decision);
    if (!decision.merged) return false;
    setMeasuredBox(regions_[i], box, support);
    regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(j));
    return true;
  }

 private:
  void record(const MergeDecision& decision) {
    if (decisions_ != nullptr && decisions_->size() < kMostMergeDecisions) decisions_->push_back(decision);
  }

  std::vector<RawRegion>& regions_;
  const SampleGrid& grid_;
  const PointClassification& classification_;
  const config::PreprocessSettings& settings_;
  const int gapLimit_;
  std::vector<MergeDecision>* const decisions_;
};

constexpr size_t kNoRegion = static_cast<size_t>(-1);

// One sweep in pair order (i outer, j inner), giving the first region of the pair
// that merged, or kNoRegion. When the sweep follows a merge into region `grown`,
// every pair before that merge was tested against the same boxes and refused, so
// of the rows above `grown` only the pairs with `grown` itself are tested again.
// That keeps the result of restarting at the first pair without its cubic cost
// on frames of thousands of regions.
size_t sweepOnce(PairMerger& merger, const std::vector<RawRegion>& regions, size_t grown) {
  size_t firstFullRow = 0;
  if (grown != kNoRegion) {
    for (size_t i = 0; i < grown; ++i) {
      if (merger.tryPair(i, grown)) return i;
    }
    firstFullRow = grown;
  }
  for (size_t i = firstFullRow; i < regions.size(); ++i) {
    for (size_t j = i + 1; j < regions.size(); ++j) {
      if (merger.tryPair(i, j)) return i;
    }
  }
  return kNoRegion;
}

}  // namespace

int mergeGapLimitPx(const config::PreprocessSettings& settings, int gridColumns, int frameWidth) {
  int64_t limit = settings.mergeGapMinPx;
  if (gridColumns > 0 && frameWidth > 0) {
    const int64_t spread =
        int64_t{frameWidth} * std::max(settings.horizontalMergeGapSamplePoints, 0);
    limit = std::max(limit, (spread + gridColumns - 1) / gridColumns);
  }
  return static_cast<int>(std::min<int64_t>(limit, INT32_MAX));
}

void mergeAdjacentRegions(const std::vector<RawRegion>& splitRegions,
                          std::vector<RawRegion>& mergedRegions, const SampleGrid& grid,
                          const PointClassification& classification,
                          const config::PreprocessSettings& settings, int frameWidth,
                          int* mergeCount, std::vector<MergeDecision>* decisions,
                          int* sweepCount) {
  mergedRegions = splitRegions;
  if (mergeCount != nullptr) *mergeCount = 0;
  if (sweepCount != nullptr) *sweepCount = 0;
  if (mergedRegions.size() < 2) return;

  PairMerger merger(mergedRegions, grid, classification, settings,
                    mergeGapLimitPx(settings, grid.columns, frameWidth), decisions);
  int merges = 0;
  for (size_t grown = sweepOnce(merger, mergedRegions, kNoRegion); grown != kNoRegion;
       grown = sweepOnce(merger, mergedRegions, grown)) {
    ++merges;
  }
  if (mergeCount != nullptr) *mergeCount = merges;
  if (sweepCount != nullptr) *sweepCount = merges + 1;
}

}  // namespace tallyrig::regions
