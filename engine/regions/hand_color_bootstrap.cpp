/*
 * Looks for patches of the rules' colours inside the hand area and judges each against the
 * near-white card faces beside it. Grid points are read once and split into white and hittable
 * ones; the white ones are grouped into faces a single time, then each rule marks its hits, groups
 * them, joins near fragments and has the patches judged. Gaps and overlaps are measured in grid
 * columns and rows, while boxes are in frame pixels. Rejected patches are returned too, so callers
 * must look at accepted.
 */
#include "regions/hand_color_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "regions/excluded_rects.h"
#include "regions/grid_components.h"
#include "regions/hand_color_bootstrap_trace.h"

namespace tallyrig::regions {
namespace {

// Holds references, so it must not outlive the frame and grid it was built from.
struct PointColours {
  const FrameInput& frame;
  const SampleGrid& grid;
  const PointClassification* classification;

  // The pass's bytes when it classified this very grid, so the frame is read once.
  bool fromClassification() const {
    if (classification == nullptr) return false;
    const size_t n = static_cast<size_t>(grid.columns) * grid.rows;
    return classification->r.size() == n && classification->g.size() == n && classification->b.size() == n;
  }
};

struct Rgb {
  int32_t r = 0;
  int32_t g = 0;
  int32_t b = 0;
};

std::vector<Rgb> readPointColours(const PointColours& source) {
  const size_t n = static_cast<size_t>(source.grid.pointCount());
  std::vector<Rgb> colours(n);
  const bool stored = source.fromClassification();
  for (size_t i = 0; i < n; ++i) {
    if (stored) {
      colours[i] = {source.classification->r[i], source.classification->g[i], source.classification->b[i]};
    } else {
      const uint8_t* p = source.frame.pixels + source.grid.byteOffset[i];
      colours[i] = {p[0], p[1], p[2]};
    }
  }
  return colours;
}

// Counts the clear columns between two column ranges: 2..4 and 7..9 give 7 - 4 - 1 = 2. Ranges
// that touch or overlap give 0, so a gap limit of 0 still lets neighbours join.
int32_t columnGap(const HandColorComponent& a, const HandColorComponent& b) {
  if (a.maxCol < b.minCol) return b.minCol - a.maxCol - 1;
  if (b.maxCol < a.minCol) return a.minCol - b.maxCol - 1;
  return 0;
}

// Works on bounding rows, not on actual points: 2..5 and 4..9 share 5 - 4 + 1 = 2. Disjoint rows
// give 0 or less, as 2..3 and 6..9 give -2.
int32_t sharedRows(const HandColorComponent& a, const HandColorComponent& b) {
  return std::min(a.maxRow, b.maxRow) - std::max(a.minRow, b.minRow) + 1;
}

PixelRect boxOf(const HandColorComponent& c) { return {c.x, c.y, c.w, c.h}; }

// Has no special case for an empty box, which would stretch the result to its corner; judge
// therefore calls it only once a face is found. The sums fit because both boxes are already
// clamped to the frame.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  const int32_t left = std::min(a.x, b.x);
  const int32_t top = std::min(a.y, b.y);
  const int32_t right = std::max(a.x + a.width, b.x + b.width);
  const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// Separate components share no point, so the counts simply add. The ranges also take in whatever
// lies between the two, which is what later gap and row tests see.
void fold(HandColorComponent& into, const HandColorComponent& from) {
  into.pointCount += from.pointCount;
  into.minCol = std::min(into.minCol, from.minCol);
  into.maxCol = std::max(into.maxCol, from.maxCol);
  into.minRow = std::min(into.minRow, from.minRow);
  into.maxRow = std::max(into.maxRow, from.maxRow);
  const PixelRect box = unite(boxOf(into), boxOf(from));
  into.x = box.x, into.y = box.y, into.w = box.width, into.h = box.height;
}

// A card's colour edge is often cut into fragments by its glyphs: fragments close together
// that share enough rows are one patch. The search restarts after every fold, so
// the first qualifying pair in list order is always the one joined.
void joinNearFragments(std::vector<HandColorComponent>& fragments, const HandColorBootstrapParams& params) {
  // A fold widens the patch, so pairs refused earlier may now qualify. With a gap limit of 2 and
  // enough shared rows, columns 0..1 and 8..9 are 6 apart, but folding in 4..5 gives 0..5, which
  // is 2 from 8..9.
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t a = 0; a < fragments.size() && !joined; ++a) {
      for (size_t b = a + 1; b < fragments.size() && !joined; ++b) {
        if (columnGap(fragments[a], fragments[b]) > params.mergeColumnGap) continue;
        if (sharedRows(fragments[a], fragments[b]) < params.mergeMinRowOverlap) continue;
        fold(fragments[a], fragments[b]);
        fragments.erase(fragments.begin() + static_cast<std::ptrdiff_t>(b));
        joined = true;
      }
    }
  }
}

// The nearest card face beside the patch, the earlier one on equal gaps.
const HandColorComponent* chooseWhite(const HandColorComponent& patch, const std::vector<HandColorComponent>& whites,
                                      int32_t maxGap) {
  const HandColorComponent* chosen = nullptr;
  int32_t chosenGap = 0;
  for (const HandColorComponent& white : whites) {
    // Zero here means exactly one shared row, which is enough; only faces with no common row are
    // passed over.
    if (std::min(white.maxRow, patch.maxRow) - std::max(white.minRow, patch.minRow) < 0) continue;
    const int32_t gap = columnGap(patch, white);
    if (gap > maxGap) continue;
    if (chosen == nullptr || gap < chosenGap) {
      chosen = &white;
      chosenGap = gap;
    }
  }
  return chosen;
}

// Measures first and rejects after, so a rejected candidate still carries its numbers. The tests
// run in a fixed order and only the first failure is named: a patch that is too small and has no
// face reports below_min_hit_points.
HandColorCandidate judge(const HandColorComponent& patch, const std::vector<HandColorComponent>& whites,
                         const HandColorBootstrapParams& params) {
  HandColorCandidate candidate;
  candidate.candidateBox = boxOf(patch);
  candidate.mergedBox = candidate.candidateBox;
  candidate.hitPoints = patch.pointCount;
  candidate.minRow = patch.minRow;
  candidate.minCol = patch.minCol;
  const HandColorComponent* white = chooseWhite(patch, whites, params.adjacencyGap);
  if (white != nullptr) {
    candidate.whiteBox = boxOf(*white);
    candidate.adjacencyGap = columnGap(patch, *white);
    // For patch rows 3..12 beside face rows 5..14 this gives 8 shared rows, then a top overflow of
    // 2 and a bottom overflow of 0.
    candidate.adjacencyPoints = sharedRows(patch, *white);
    candidate.topOverflow = std::max(0, white->minRow - patch.minRow);
    candidate.bottomOverflow = std::max(0, patch.maxRow - white->maxRow);
    candidate.mergedBox = unite(candidate.candidateBox, candidate.whiteBox);
  }
  if (candidate.hitPoints < params.minHitPoints) {
    candidate.rejectReason = "below_min_hit_points";
  } else if (white == nullptr) {
    candidate.rejectReason = "no_adjacent_white";
  } else if (candidate.adjacencyPoints < params.minAdjacencyPoints) {
    candidate.rejectReason = "insufficient_adjacency";
  } else if (!params.guandanLike && (candidate.topOverflow > params.maxVerticalOverflow ||
                                     candidate.bottomOverflow > params.maxVerticalOverflow)) {
    candidate.rejectReason = "vertical_overflow";
  }
  // An empty reason is the sole mark of acceptance, so a new test must set one to reject.
  candidate.accepted = candidate.rejectReason.empty();
  return candidate;
}

// A missing or empty id is replaced by the position, as rule-2 for the third rule, so ruleIds may
// be shorter than the rules.
std::string ruleIdAt(const std::vector<std::string>& ruleIds, size_t position) {
  if (position < ruleIds.size() && !ruleIds[position].empty()) return ruleIds[position];
  return "rule-" + std::to_string(position);
}

}  // namespace

std::vector<HandColorComponent> labelHandColorComponents(const std::vector<uint8_t>& mask, const SampleGrid& grid,
                                                         double cellWidth, double cellHeight, int32_t frameWidth,
                                                         int32_t frameHeight) {
  std::vector<HandColorComponent> components;
  // The labelling would read a shorter mask past its end.
  if (mask.size() < static_cast<size_t>(grid.pointCount())) return components;
  const GridComponents labelled = labelGridComponents(grid, mask.data());
  components.resize(static_cast<size_t>(labelled.count));
  std::vector<bool> started(components.size(), false);
  std::vector<int32_t> minX(components.size()), minY(components.size());
  std::vector<int32_t> maxX(components.size()), maxY(components.size());
  for (const GridRun& run : labelled.runs) {
    const size_t k = static_cast<size_t>(run.component);
    HandColorComponent& c = components[k];
    for (int column = run.first; column <= run.last; ++column) {
      const size_t point = static_cast<size_t>(run.row) * grid.columns + column;
      const int32_t px = grid.x[point];
      const int32_t py = grid.y[point];
      // The first point sets both ends of each range; starting from zero would pin the minimums at
      // 0.
      if (!started[k]) {
        started[k] = true;
        c.minCol = c.maxCol = column;
        c.minRow = c.maxRow = run.row;
        minX[k] = maxX[k] = px;
        minY[k] = maxY[k] = py;
      }
      c.pointCount += 1;
      c.minCol = std::min(c.minCol, column);
      c.maxCol = std::max(c.maxCol, column);
      c.minRow = std::min(c.minRow, run.row);
      c.maxRow = std::max(c.maxRow, run.row);
      minX[k] = std::min(minX[k], px);
      maxX[k] = std::max(maxX[k], px);
      minY[k] = std::min(minY[k], py);
      maxY[k] = std::max(maxY[k], py);
    }
  }
  for (size_t k = 0; k < components.size(); ++k) {
    const auto clampTo = [](double v, int32_t limit) {
      return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // The box grows by half a cell each way around the sampled points, and by one more pixel on
    // the far side because right and bottom are exclusive. With 10 pixel cells, a lone point at x
    // 45 gives 40 to 51, a width of 11.
    const int32_t left = clampTo(std::floor(minX[k] - cellWidth / 2), frameWidth);
    const int32_t top = clampTo(std::floor(minY[k] - cellHeight / 2), frameHeight);
    const int32_t right = clampTo(std::ceil(maxX[k] + cellWidth / 2 + 1), frameWidth);
    const int32_t bottom = clampTo(std::ceil(maxY[k] + cellHeight / 2 + 1), frameHeight);
    components[k].x = left;
    components[k].y = top;
    components[k].w = right - left;
    components[k].h = bottom - top;
  }
  return components;
}

HandColorBootstrapResult detectHandColorCandidates(const FrameInput& frame, const PixelRect& dealerHandRectPx,
                                                   const std::vector<ColorRule>& rules,
                                                   const std::vector<std::string>& ruleIds,
                                                   const HandColorBootstrapParams& params, int64_t frameIndex,
                                                   const std::vector<PixelRect>* excludedRects,
                                                   const PointClassification* classification) {
  HandColorBootstrapResult result;
  // Filled in before the checks, so a refused frame still returns an identified result without
  // candidates.
  result.bootstrapId = "hand-color-" + std::to_string(frameIndex);
  result.frameIndex = frameIndex;
  result.timestampMs = frame.timestampMs;
  result.frameWidth = frame.width;
  result.frameHeight = frame.height;
  if (frame.pixels == nullptr || frame.width < 1 || frame.height < 1 ||
      int64_t{frame.rowStride} < 4 * int64_t{frame.width} || rules.empty() || dealerHandRectPx.width < 1 ||
      dealerHandRectPx.height < 1) {
    return result;
  }
  const bool trace = bootstrapTraceEnabled();
  if (trace) writeBootstrapTrace(rulesTraceText(rules, ruleIds, params.guandanLike));

  const SampleGrid grid = buildSampleGrid(frame.width, frame.height, params.sampleLongSidePoints, frame.rowStride);
  if (grid.columns < 1 || grid.rows < 1) return result;
  const int32_t x0 = std::clamp(dealerHandRectPx.x, 0, frame.width);
  const int32_t y0 = std::clamp(dealerHandRectPx.y, 0, frame.height);
  const int32_t w = std::clamp(dealerHandRectPx.width, 0, frame.width - x0);
  const int32_t h = std::clamp(dealerHandRectPx.height, 0, frame.height - y0);
  if (w < 1 || h < 1) return result;
  const double cellWidth = static_cast<double>(frame.width) / grid.columns;
  const double cellHeight = static_cast<double>(frame.height) / grid.rows;

  const size_t n = static_cast<size_t>(grid.pointCount());
  const std::vector<Rgb> colours = readPointColours({frame, grid, classification});
  // The points a rule may hit: in the area and not near-white. Only these are
  // tested per rule, so the rules' cost follows the hand area, not the frame.
  std::vector<uint8_t> white(n, 0);
  std::vector<size_t> hittable;
  for (size_t i = 0; i < n; ++i) {
    const int px = grid.x[i];
    const int py = grid.y[i];
    if (px < x0 || px >= x0 + w || py < y0 || py >= y0 + h) continue;
    // Excluded points go into neither set, so they stay 0 in both masks and can split a face or a
    // patch.
    if (excludedRects != nullptr && insideAnyRect(*excludedRects, px, py)) continue;
    if (isNearWhite(colours[i].r, colours[i].g, colours[i].b)) {
      white[i] = 1;
    } else {
      hittable.push_back(i);
    }
  }
  const std::vector<HandColorComponent> whites =
      labelHandColorComponents(white, grid, cellWidth, cellHeight, frame.width, frame.height);

  // One mask serves all rules: points that are not hittable stay 0, and each hittable point is
  // rewritten for each rule, so no hit carries over.
  std::vector<uint8_t> hit(n, 0);
  for (size_t position = 0; position < rules.size(); ++position) {
    const ColorRule& rule = rules[position];
    for (const size_t i : hittable) hit[i] = rule.matches(colours[i].r, colours[i].g, colours[i].b) ? 1 : 0;
    std::vector<HandColorComponent> patches =
        labelHandColorComponents(hit, grid, cellWidth, cellHeight, frame.width, frame.height);
    joinNearFragments(patches, params);
    const std::string id = ruleIdAt(ruleIds, position);
    for (const HandColorComponent& patch : patches) {
      HandColorCandidate candidate = judge(patch, whites, params);
      candidate.ruleId = id;
      candidate.rulePosition = static_cast<int32_t>(position);
      result.candidates.push_back(std::move(candidate));
    }
  }
  std::stable_sort(result.candidates.begin(), result.candidates.end(),
                   [](const HandColorCandidate& a, const HandColorCandidate& b) {
                     // Patches arrive by first point, but minCol is the leftmost column of the
                     // whole patch. If two start in row 2, at columns 5 and 8, and the second
                     // reaches down to column 1, it sorts first.
                     return std::tie(a.rulePosition, a.minRow, a.minCol) < std::tie(b.rulePosition, b.minRow, b.minCol);
                   });
  if (trace) writeBootstrapTrace(candidatesTraceText(result, grid));
  return result;
}

}  // namespace tallyrig::regions
