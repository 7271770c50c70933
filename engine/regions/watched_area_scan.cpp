/*
 * Turns one frame's classified sample points into observations for one special area. The scan
 * builds a candidate mask over the whole grid, groups neighbouring candidates into components and
 * keeps those whose widened boxes reach into the area. Survivors get their point and evidence
 * counts, pass the evidence gate and become ActiveRegion records. For the dealer's hand, records
 * lying side by side are then joined until no pair qualifies, and the evidence totals are taken
 * last. Nothing is kept between calls, and the grid's shape has to be checked before the helpers
 * run, because they index it without bounds checks.
 */
#include "regions/watched_area_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/format_string.h"
#include "common/log.h"
#include "config/norm_rect.h"
#include "regions/excluded_rects.h"
#include "regions/grid_components.h"

namespace tallyrig::regions {
namespace {

constexpr const char* kTraceFunction = "tallyrig::regions::scanSpecialAreaRegions";
// Shared by the neighbour test and the trace text, so the logged threshold is the one that
// decided.
constexpr double kPremergeMinVerticalOverlap = 0.35;

// Only the variable's presence counts, so an empty value or "0" turns tracing on too.
bool traceEnabled() { return std::getenv("TALLYRIG_DECIDE_TRACE") != nullptr; }

void trace(const std::string& text) { TR_LOG_DEBUG(kTraceFunction, "{}", text); }

// A connected group of candidate points with its tight pixel extent.
struct Component {
  // The extents are pixel positions of actual points and include both ends: a component of one
  // point has minX == maxX.
  int points = 0;
  int minX = 0;
  int maxX = 0;
  int minY = 0;
  int maxY = 0;
};

// A component that reaches into the area, with the counts taken inside its box.
struct KeptComponent {
  // The tight extent stays beside the box because evidence is counted in the former and support in
  // the latter.
  Component component;
  PixelRect box;
  int boxPoints = 0;
  int evidencePoints = 0;
};

// Guarantees at least one row and one column and a point for every cell, which rowSpans and the
// row * columns indexing rely on. The product is formed in size_t, so large dimensions do not
// overflow int.
bool gridFits(const SampleGrid& grid) {
  const size_t n = grid.x.size();
  return grid.columns > 0 && grid.rows > 0 && grid.y.size() == n &&
         static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows) == n;
}

// Boxes are half open, so ones that merely touch do not overlap: x=0, width 10 against x=10 fails
// on 10 < 10.
bool boxesOverlap(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The components of the candidate points with their point counts and extents.
std::vector<Component> findComponents(const SampleGrid& grid, const std::vector<uint8_t>& candidate) {
  const GridComponents labelled = labelGridComponents(grid, candidate.data());
  std::vector<Component> components(static_cast<size_t>(labelled.count));
  std::vector<uint8_t> started(components.size(), 0);
  // A component can consist of several runs over different rows, so extent and count build up
  // across the loop.
  for (const GridRun& run : labelled.runs) {
    Component& component = components[run.component];
    const size_t base = static_cast<size_t>(run.row) * grid.columns;
    // The first run seeds the extent with a real point. Starting from the zeros of a default
    // Component would pin minX and minY at 0 for components that lie further in.
    if (started[run.component] == 0) {
      started[run.component] = 1;
      component = {0, grid.x[base + run.first], grid.x[base + run.first], grid.y[base + run.first],
                   grid.y[base + run.first]};
    }
    // Both run.first and run.last belong to the run, hence the <= here and the + 1 in the count
    // below. Positions are looked up for each point, so the grid need not be evenly spaced.
    for (int column = run.first; column <= run.last; ++column) {
      const size_t index = base + column;
      component.minX = std::min(component.minX, grid.x[index]);
      component.maxX = std::max(component.maxX, grid.x[index]);
      component.minY = std::min(component.minY, grid.y[index]);
      component.maxY = std::max(component.maxY, grid.y[index]);
    }
    component.points += run.last - run.first + 1;
  }
  return components;
}

// The component's points widened by half a cell on every side (one pixel more on
// the far sides), clamped to the frame.
PixelRect componentBox(const Component& component, double halfCellW, double halfCellH, int frameWidth,
                       int frameHeight) {
  const auto clampTo = [](double value, int limit) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(limit)));
  };
  const int left = clampTo(std::floor(component.minX - halfCellW), frameWidth);
  const int top = clampTo(std::floor(component.minY - halfCellH), frameHeight);
  const int right = clampTo(std::ceil(component.maxX + halfCellW + 1), frameWidth);
  const int bottom = clampTo(std::ceil(component.maxY + halfCellH + 1), frameHeight);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The pixel rows each grid row's points lie on, so that a count over a box visits
// only the grid rows that can reach it.
struct RowSpan {
  int minY;
  int maxY;
};

// Reads ys[0] of every row, so it needs a grid that passed gridFits.
std::vector<RowSpan> rowSpans(const SampleGrid& grid) {
  std::vector<RowSpan> spans(static_cast<size_t>(grid.rows));
  for (int row = 0; row < grid.rows; ++row) {
    const int* ys = &grid.y[static_cast<size_t>(row) * grid.columns];
    RowSpan span{ys[0], ys[0]};
    for (int column = 1; column < grid.columns; ++column) {
      span.minY = std::min(span.minY, ys[column]);
      span.maxY = std::max(span.maxY, ys[column]);
    }
    spans[row] = span;
  }
  return spans;
}

// Grid points inside [left, right) x [top, bottom), counted without branches so a
// row runs several points at a time; `keep` (when given) must be set for a point to count.
int countPointsIn(const SampleGrid& grid, const std::vector<RowSpan>& spans, int left, int top, int right, int bottom,
                  const uint8_t* keep) {
  int count = 0;
  for (int row = 0; row < grid.rows; ++row) {
    // A row is skipped only when its whole span misses the box. Bottom is exclusive, so a row
    // starting exactly at bottom is skipped while one ending exactly at top is still counted.
    if (spans[row].maxY < top || spans[row].minY >= bottom) continue;
    const size_t base = static_cast<size_t>(row) * grid.columns;
    const int* xs = &grid.x[base];
    const int* ys = &grid.y[base];
    const int columns = grid.columns;
    if (keep == nullptr) {
      for (int i = 0; i < columns; ++i) {
        // The single & evaluates all four comparisons instead of short-circuiting, which keeps the
        // loop free of branches.
        count += static_cast<int>((xs[i] >= left) & (xs[i] < right) & (ys[i] >= top) & (ys[i] < bottom));
      }
    } else {
      const uint8_t* k = &keep[base];
      for (int i = 0; i < columns; ++i) {
        count += static_cast<int>((xs[i] >= left) & (xs[i] < right) & (ys[i] >= top) & (ys[i] < bottom) & (k[i] != 0));
      }
    }
  }
  return count;
}

// For every kept component: the points in its box outside the excluded rectangles,
// and the evidence points in its tight extent.
void countBoxPoints(const SampleGrid& grid, const std::vector<RowSpan>& spans,
                    const PointClassification& classification, const std::vector<uint8_t>& included, int frameWidth,
                    int frameHeight, std::vector<KeptComponent>& kept) {
  // When the evidence mask does not match the grid, evidencePoints stays 0 for each component; an
  // active gate with a positive minimum then drops them all.
  const bool evidenceFits = classification.evidence.size() == grid.x.size();
  for (KeptComponent& entry : kept) {
    const PixelRect& box = entry.box;
    // Candidates were filtered by the same mask, so excluded points are missing from both sides of
    // the support ratio.
    entry.boxPoints = countPointsIn(grid, spans, box.x, box.y, box.x + box.width, box.y + box.height,
                                    included.empty() ? nullptr : included.data());
    if (!evidenceFits) continue;
    const Component& c = entry.component;
    // Uses the tight extent, so evidence in the half-cell margin does not help a component past
    // the gate. The + 1 makes the inclusive maximum an exclusive edge. Excluded rectangles are not
    // applied to this count.
    entry.evidencePoints =
        countPointsIn(grid, spans, std::max(c.minX, 0), std::max(c.minY, 0), std::min(c.maxX + 1, frameWidth),
                      std::min(c.maxY + 1, frameHeight), classification.evidence.data());
  }
}

ActiveRegion makeObservation(const KeptComponent& entry, const SpecialAreaProbe& probe, int64_t frameIndex,
                             int number) {
  const bool hand = probe.areaName == kDealerHandArea;
  ActiveRegion region;
  // The first dealer-hand component of frame 120 becomes "hand-120-1"; other areas use their own
  // name as the prefix.
  region.regionId =
      (hand ? std::string("hand") : probe.areaName) + "-" + std::to_string(frameIndex) + "-" + std::to_string(number);
  region.x = entry.box.x;
  region.y = entry.box.y;
  region.w = entry.box.width;
  region.h = entry.box.height;
  // The share of the box's points that belong to this component: 12 of 16 gives 0.75. Points of
  // other components inside the box lower it, and max(1, ...) avoids dividing by zero.
  region.supportRatio = static_cast<double>(entry.component.points) / std::max(1, entry.boxPoints);
  region.stableFrameCount = 1;
  region.recordState = hand ? "hand_observed" : "special_area_observed";
  region.samplePointCount = entry.component.points;
  region.evidencePointCount = entry.evidencePoints;
  region.sourceProbe = probe.probeSource;
  region.areaType = probe.areaName;
  return region;
}

// Distance from the right edge of the box that ends first to the left edge of the one that starts
// last. Boxes spanning 10 to 30 and 45 to 60 give 45 - 30 = 15; overlapping boxes give a negative
// value, clamped to 0. The sums are 64-bit so that x + w cannot overflow.
int horizontalGap(const ActiveRegion& a, const ActiveRegion& b) {
  const int64_t gap = std::max<int64_t>(a.x, b.x) - std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  return static_cast<int>(std::clamp<int64_t>(gap, 0, INT32_MAX));
}

// Fields not set here, such as sourceProbe, areaType and recordState, come from `a`. Callers
// therefore pass two observations of the same probe and area.
ActiveRegion mergePair(const ActiveRegion& a, const ActiveRegion& b) {
  ActiveRegion merged = a;
  merged.regionId = a.regionId + "+" + b.regionId;
  const int64_t left = std::min(a.x, b.x);
  const int64_t top = std::min(a.y, b.y);
  const int64_t right = std::max(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t bottom = std::max(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  merged.x = static_cast<int>(left);
  merged.y = static_cast<int>(top);
  merged.w = static_cast<int>(right - left);
  merged.h = static_cast<int>(bottom - top);
  merged.samplePointCount = a.samplePointCount + b.samplePointCount;
  merged.evidencePointCount = a.evidencePointCount + b.evidencePointCount;
  merged.stableFrameCount = std::min(a.stableFrameCount, b.stableFrameCount);
  // Mean weighted by sample points: 0.8 over 30 points and 0.5 over 10 give (24 + 5) / 40 = 0.725.
  // Without any samples the larger ratio stands in, which avoids a division by zero.
  merged.supportRatio =
      merged.samplePointCount != 0
          ? (a.supportRatio * a.samplePointCount + b.supportRatio * b.samplePointCount) / merged.samplePointCount
          : std::max(a.supportRatio, b.supportRatio);
  return merged;
}

// `extents` must run parallel to `observations`. The pairs are tested on the boxes before any
// join, so a join that becomes possible only after another one shows merge=0 here.
void tracePremerge(const std::vector<ActiveRegion>& observations, const std::vector<Component>& extents,
                   const SpecialAreaProbe& probe, int64_t frameIndex, int gapPx) {
  const auto f = static_cast<long long>(frameIndex);
  trace(formatString("[scan-premerge] f=%lld area=%s premerge_count=%zu gapPx=%d vovThr=%.4f\n", f,
                     probe.areaName.c_str(), observations.size(), gapPx, kPremergeMinVerticalOverlap));
  for (size_t i = 0; i < observations.size(); ++i) {
    const ActiveRegion& o = observations[i];
    const Component& c = extents[i];
    trace(formatString("  premerge[%zu] id=%s minX=%d minY=%d maxX=%d maxY=%d spp=%d bbox=(%d,%d,%d,%d) sr=%.4f\n", i,
                       o.regionId.c_str(), c.minX, c.minY, c.maxX, c.maxY, o.samplePointCount, o.x, o.y, o.w, o.h,
                       o.supportRatio));
  }
  for (size_t i = 0; i < observations.size(); ++i) {
    for (size_t j = i + 1; j < observations.size(); ++j) {
      const int gap = horizontalGap(observations[i], observations[j]);
      const double overlap = verticalOverlapRatio(observations[i], observations[j]);
      trace(formatString("  [pair] f=%lld i=%zu j=%zu hgap=%d vov=%.4f merge=%d (hgap<=gapPx=%d && vov>=%.4f)\n", f, i,
                         j, gap, overlap, isPremergeNeighbour(observations[i], observations[j], gapPx) ? 1 : 0, gapPx,
                         kPremergeMinVerticalOverlap));
    }
  }
}

}  // namespace

int premergeGapPx(int frameWidth, int gridColumns) {
  if (frameWidth <= 0 || gridColumns <= 0) return 10;
  // Eight grid columns' worth of pixels: 1280 wide with 200 columns gives 51.2, rounded up to 52.
  // The product is computed in double, so it cannot overflow, and the result is capped before the
  // cast back to int.
  const double gap = std::ceil(8.0 * frameWidth / gridColumns);
  return static_cast<int>(std::max(10.0, std::min(gap, static_cast<double>(INT32_MAX))));
}

double verticalOverlapRatio(const ActiveRegion& a, const ActiveRegion& b) {
  const int64_t top = std::max(a.y, b.y);
  const int64_t bottom = std::min(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  const int64_t overlap = std::max<int64_t>(0, bottom - top);
  // Boxes at y=100 with height 40 and y=120 with height 50 share rows 120 to 140, so the ratio is
  // 20 / 40 = 0.5. Dividing by the smaller height lets a short piece match a tall one.
  return static_cast<double>(overlap) / std::max(1, std::min(a.h, b.h));
}

bool isPremergeNeighbour(const ActiveRegion& a, const ActiveRegion& b, int gapPx) {
  return horizontalGap(a, b) <= gapPx && verticalOverlapRatio(a, b) >= kPremergeMinVerticalOverlap;
}

std::vector<ActiveRegion> premergeAreaComponents(const std::vector<ActiveRegion>& observations,
                                                 const SpecialAreaProbe& probe, int frameWidth, int gridColumns) {
  if (probe.areaName != kDealerHandArea || observations.size() < 2) return observations;
  std::vector<ActiveRegion> own;
  std::vector<ActiveRegion> others;
  for (const ActiveRegion& observation : observations) {
    // Only observations of this very probe and area may be joined; the rest pass through
    // unchanged.
    const bool isOwn = observation.sourceProbe == probe.probeSource && observation.areaType == probe.areaName;
    (isOwn ? own : others).push_back(observation);
  }
  if (own.size() < 2) return observations;

  const int gapPx = premergeGapPx(frameWidth, gridColumns);
  bool mergedAny = false;
  // Each join restarts the search, because the grown box may now reach pieces that were too far
  // away before. Every join removes one entry, so the loop ends after at most own.size() - 1 of
  // them.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < own.size() && !merged; ++i) {
      for (size_t j = i + 1; j < own.size(); ++j) {
        if (!isPremergeNeighbour(own[i], own[j], gapPx)) continue;
        // The lower index keeps the result, and erasing j, which is greater than i, leaves own[i]
        // in place.
        own[i] = mergePair(own[i], own[j]);
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(j));
        merged = mergedAny = true;
        break;
      }
    }
  }
  // Without a join the input order is returned as it was; the sorting below applies only to joined
  // results.
  if (!mergedAny) return observations;

  std::vector<ActiveRegion> result = std::move(others);
  result.insert(result.end(), own.begin(), own.end());
  // Top to bottom, then left to right. Ids are compared as text, so on a tie "hand-7-10" comes
  // before "hand-7-2".
  std::stable_sort(result.begin(), result.end(), [](const ActiveRegion& a, const ActiveRegion& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.x != b.x) return a.x < b.x;
    return a.regionId < b.regionId;
  });
  return result;
}

SpecialAreaScan scanSpecialAreaRegions(const SampleGrid& grid, const PointClassification& classification,
                                       const SpecialAreaProbe& probe, const config::PreprocessSettings& settings,
                                       bool evidenceOn, int64_t frameIndex, int frameWidth, int frameHeight) {
  SpecialAreaScan scan;
  // The probe source alone can select the hand mask, but the "hand" ids and the joining below
  // depend on the area name.
  const bool broadSelection = probe.areaName == kDealerHandArea || probe.probeSource == kHandProbeSource;
  const std::vector<uint8_t>& mask = broadSelection ? classification.handCandidate : classification.active;
  if (!gridFits(grid) || mask.size() != grid.x.size()) return scan;
  const PixelRect area = config::toPixelRectFloorCeil(probe.rect, frameWidth, frameHeight);
  if (area.width <= 0 || area.height <= 0) return scan;

  const size_t n = grid.x.size();
  // Points outside every excluded rectangle; empty when there is none.
  std::vector<uint8_t> included;
  // An empty `included` means nothing is excluded, and countBoxPoints reads it that way as well.
  if (!settings.excludedRects.empty()) {
    included.resize(n);
    for (size_t i = 0; i < n; ++i) included[i] = insideAnyRect(settings.excludedRects, grid.x[i], grid.y[i]) ? 0 : 1;
  }
  const std::vector<RowSpan> spans = rowSpans(grid);
  // Counts every grid point in the area, including those in excluded rectangles.
  scan.areaPoints = countPointsIn(grid, spans, area.x, area.y, area.x + area.width, area.y + area.height, nullptr);
  std::vector<uint8_t> candidate(n);
  if (included.empty()) {
    for (size_t i = 0; i < n; ++i) candidate[i] = mask[i] != 0 ? 1 : 0;
  } else {
    for (size_t i = 0; i < n; ++i) candidate[i] = (mask[i] != 0) & (included[i] != 0) ? 1 : 0;
  }

  // A 1920 pixel frame with 160 columns has 12 pixel cells, so the half cell is 6. Dividing as
  // double keeps the fraction when the columns do not divide the width evenly.
  const double halfCellW = static_cast<double>(frameWidth) / grid.columns / 2.0;
  const double halfCellH = static_cast<double>(frameHeight) / grid.rows / 2.0;
  std::vector<KeptComponent> kept;
  // Grouping runs over the whole grid, not just the area, so a component crossing the area's edge
  // is kept with its full extent instead of being cut there.
  for (const Component& component : findComponents(grid, candidate)) {
    const PixelRect box = componentBox(component, halfCellW, halfCellH, frameWidth, frameHeight);
    if (boxesOverlap(box, area)) kept.push_back({component, box, 0, 0});
  }
  countBoxPoints(grid, spans, classification, included, frameWidth, frameHeight, kept);

  const bool tracing = traceEnabled();
  std::vector<Component> extents;
  for (const KeptComponent& entry : kept) {
    // A component with exactly evidenceMinPoints passes. The applyToHand setting is consulted
    // whichever area is probed.
    if (evidenceOn && settings.applyToHand && entry.evidencePoints < settings.evidenceMinPoints) {
      if (tracing) {
        trace(formatString("[scan-gate] evidence=%d < %d (evEnabled=%d applyToHand=%d)\n", entry.evidencePoints,
                           settings.evidenceMinPoints, 1, settings.applyToHand ? 1 : 0));
      }
      continue;
    }
    // The number is taken from the current size, so ids run 1, 2, 3 without holes for the
    // components the gate dropped.
    scan.observations.push_back(
        makeObservation(entry, probe, frameIndex, static_cast<int>(scan.observations.size()) + 1));
    // Pushed together with the observation, so both lists share their indexes for tracePremerge.
    extents.push_back(entry.component);
  }
  scan.componentCount = static_cast<int32_t>(scan.observations.size());
  if (tracing) {
    trace(formatString("[scan] area=%s src=%s broadSel=%d box=(%d,%d,%d,%d) areaPts=%d cand=%d compsPassed=%zu\n",
                       probe.areaName.c_str(), probe.probeSource.c_str(), broadSelection ? 1 : 0, area.x, area.y,
                       area.width, area.height, scan.areaPoints,
                       static_cast<int>(std::count(candidate.begin(), candidate.end(), 1)),
                       static_cast<size_t>(scan.componentCount)));
  }

  if (probe.areaName == kDealerHandArea && scan.observations.size() > 1) {
    if (tracing) tracePremerge(scan.observations, extents, probe, frameIndex, premergeGapPx(frameWidth, grid.columns));
    scan.observations = premergeAreaComponents(scan.observations, probe, frameWidth, grid.columns);
  }
  // Runs after the join: two pieces with 5 and 4 evidence points leave the total at 9 but raise
  // the maximum from 5 to 9.
  for (const ActiveRegion& observation : scan.observations) {
    scan.evidenceTotal += observation.evidencePointCount;
    scan.evidenceMax = std::max(scan.evidenceMax, observation.evidencePointCount);
  }
  return scan;
}

}  // namespace tallyrig::regions
