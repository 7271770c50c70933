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

  const int gapLimit = mergeGapLimitPx(settings, grid.columns, frameWidth);
  int merges = 0;
  bool restart = true;
  while (restart) {
    restart = false;
    for (size_t i = 0; i < mergedRegions.size() && !restart; ++i) {
      for (size_t j = i + 1; j < mergedRegions.size(); ++j) {
        const RawRegion& a = mergedRegions[i];
        const RawRegion& b = mergedRegions[j];
        MergeDecision decision;
        decision.firstIndex = static_cast<int32_t>(i);
        decision.secondIndex = static_cast<int32_t>(j);
        const PairGeometry g = measurePair(a, b);
        const bool overlapsStrongly =
            g.containment >= kContainmentMin || g.iou >= settings.mergeMinIou;
        const std::optional<MergeDecisionCode> ruledOut =
            overlapsStrongly ? std::nullopt : gapRuleOut(a, b, g, gapLimit, settings);
        if (ruledOut) {
          decision.code = *ruledOut;
          if (decisions != nullptr) decisions->push_back(decision);
          continue;
        }
        const PixelRect box = unionBox(a, b);
        const BoxSupport support = measureBoxSupport(grid, classification, box, settings);
        decision.unionSamplePointCount = support.samplePointCount;
        decision.unionActivePointCount = support.activePointCount;
        decision.unionSupportRatio =
            static_cast<double>(support.activePointCount) / std::max(1, support.samplePointCount);
        decision.merged = decision.unionSupportRatio > settings.stableMinSupportRatio;
        decision.code =
            decision.merged ? MergeDecisionCode::Merged : MergeDecisionCode::UnionSupportTooLow;
        if (decisions != nullptr) decisions->push_back(decision);
        if (!decision.merged) continue;
        setMeasuredBox(mergedRegions[i], box, support);
        mergedRegions.erase(mergedRegions.begin() + static_cast<std::ptrdiff_t>(j));
        ++merges;
        restart = true;
        break;
      }
    }
  }
  if (mergeCount != nullptr) *mergeCount = merges;
  if (sweepCount != nullptr) *sweepCount = merges + 1;
}

}  // namespace tallyrig::regions
