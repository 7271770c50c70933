/*
 * Replaces large but thinly filled raw regions by smaller boxes around their dense parts. For a
 * region that decide finds worth an attempt, a RegionSplitter grows components of dense seed
 * points and offers each box to a SplitPieceJudge; a refused component is offered again as row
 * bands. The judge measures each box and appends accepted ones straight to the output, so pieces
 * stand where their region stood. A region that yields no piece is passed on unchanged. One
 * splitter and one set of scratch buffers serve all regions of a call, kept apart by a generation
 * number.
 */
#include "regions/overlay_split.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "regions/box_support.h"
#include "regions/excluded_rects.h"

namespace tallyrig::regions {

namespace {

// An index past the end reads as not set, which lets isDenseWindow work with a flag array shorter
// than the grid.
bool flagAt(const std::vector<uint8_t>& flags, size_t index) {
  return index < flags.size() && flags[index] != 0;
}

PixelRect boxOf(const RawRegion& region) {
  return {region.x, region.y, region.w, region.h};
}

struct PixelExtent {
  // The limits start inverted, so the first point sets all four and empty() holds until then.
  int minX = INT_MAX;
  int minY = INT_MAX;
  int maxX = INT_MIN;
  int maxY = INT_MIN;

  void add(int x, int y) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  bool empty() const { return minX > maxX; }
};

// The first test that applies names the reason, so the order of the tests decides what is reported
// for a region that fails several.
SplitDecisionCode decide(const RawRegion& region, const config::PreprocessSettings& settings) {
  if (!settings.overlaySplitEnabled) return SplitDecisionCode::SplitDisabled;
  if (region.samplePointCount < settings.splitMinSamplePoints) {
    return SplitDecisionCode::TooFewSamplePoints;
  }
  if (region.supportRatio >= settings.splitMaxSupportRatio) {
    return SplitDecisionCode::SupportHighEnough;
  }
  // nearbyint rounds ties to even in the default rounding mode.
  const double estimatedActive =
      std::nearbyint(region.supportRatio * std::max(region.samplePointCount, 1));
  // With splitMinDensePoints at 5 a region needs 20 active points: 100 samples at a ratio of 0.25
  // give 25 and pass, at 0.18 they give 18 and do not.
  if (estimatedActive < 4.0 * settings.splitMinDensePoints) {
    return SplitDecisionCode::TooFewActivePoints;
  }
  return SplitDecisionCode::SplitAttempted;
}

// Rows below the band threshold close a band only when two come in a row, so a
// single thin row between cards does not cut them apart.
struct BandWalk {
  int threshold = 0;
  // A start of -1 means that no band is open. last is the latest row that met the threshold, so
  // thin rows at the end of a band stay out of its box.
  int start = -1;
  int last = -1;
  int misses = 0;
};

// Cuts one raw region into dense components and, where a whole component is
// refused, into row bands of it.
class RegionSplitter {
 public:
  // Divides by the grid's dimensions, so they must be positive; splitOverlayRegions checks that
  // before it builds a splitter. The arguments are kept as references and must outlive it. Halving
  // in integers makes a window of 4 rows act like one of 5: two rows to either side.
  RegionSplitter(const SampleGrid& grid, const PointClassification& classification,
                 const config::PreprocessSettings& settings, int frameWidth, int frameHeight,
                 RegionScratch& work)
      : grid_(grid), classification_(classification), settings_(settings),
        frameWidth_(frameWidth), frameHeight_(frameHeight), work_(work),
        halfCellWidth_(static_cast<double>(frameWidth) / grid.columns / 2.0),
        halfCellHeight_(static_cast<double>(frameHeight) / grid.rows / 2.0),
        halfRows_(settings.splitWindowRows / 2), halfColumns_(settings.splitWindowCols / 2),
        maxPieces_(std::max(settings.splitAuxCount, 1)) {}

  void split(const RawRegion& region, SplitPieceJudge& judge, SplitRegionSummary& summary);

 private:
  bool joins(int index, const PixelRect& box) const;
  void growComponent(int start, const PixelRect& box);
  PixelRect componentBox(int firstRow, int lastRow) const;
  void cutIntoBands(SplitPieceJudge& judge);
  bool closeBand(BandWalk& walk, SplitPieceJudge& judge);
  // The cap holds per raw region, since each region gets a judge of its own that counts from zero.
  bool capReached(const SplitPieceJudge& judge) const {
    return judge.acceptedCount() >= maxPieces_;
  }

  const SampleGrid& grid_;
  const PointClassification& classification_;
  const config::PreprocessSettings& settings_;
  int frameWidth_;
  int frameHeight_;
  RegionScratch& work_;
  double halfCellWidth_;
  double halfCellHeight_;
  int halfRows_;
  int halfColumns_;
  int maxPieces_;
  // A label equal to this number marks a point as taken in the current region. Raising the number
  // frees all points for the next region without refilling the labels.
  int32_t generation_ = 0;
  int minRow_ = 0;
  int maxRow_ = 0;
};

// A point joins a dense component of the region being split when it lies in the
// region's box, belongs to no component of this region yet, is an active seed and
// sits in a dense window.
bool RegionSplitter::joins(int index, const PixelRect& box) const {
  if (!rectContains(box, grid_.x[index], grid_.y[index])) return false;
  if (work_.labels[index] == generation_) return false;
  if (classification_.seed[index] == 0 || classification_.active[index] == 0) return false;
  // The costliest test comes last. Its window is not clipped to the region's box, so points just
  // outside the box still weigh in.
  return isDenseWindow(grid_, classification_, settings_, index / grid_.columns,
                       index % grid_.columns, halfRows_, halfColumns_);
}

// A breadth-first walk in which componentPoints is both the queue and the result. It is read by
// index because push_back may move the storage.
void RegionSplitter::growComponent(int start, const PixelRect& box) {
  const int columns = grid_.columns;
  std::vector<int>& points = work_.componentPoints;
  points.clear();
  work_.labels[start] = generation_;
  points.push_back(start);
  minRow_ = maxRow_ = start / columns;
  for (size_t head = 0; head < points.size(); ++head) {
    const int row = points[head] / columns;
    const int column = points[head] % columns;
    minRow_ = std::min(minRow_, row);
    maxRow_ = std::max(maxRow_, row);
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const int nr = row + dr;
        const int nc = column + dc;
        // Without the column test a step to the right would wrap: with 10 columns, the point after
        // row 2, column 9 has index 30, which is the first point of row 3.
        if (nr < 0 || nr >= grid_.rows || nc < 0 || nc >= columns) continue;
        const int neighbour = nr * columns + nc;
        if (!joins(neighbour, box)) continue;
        // The label is set when a point is queued, not when it is visited; otherwise several
        // neighbours could queue the same point.
        work_.labels[neighbour] = generation_;
        points.push_back(neighbour);
      }
    }
  }
}

// Cell-expanded box of the component's points on grid rows firstRow..lastRow.
PixelRect RegionSplitter::componentBox(int firstRow, int lastRow) const {
  PixelExtent extent;
  for (const int index : work_.componentPoints) {
    const int row = index / grid_.columns;
    // The extent comes from the points on these rows alone, so a band can be narrower than its
    // whole component.
    if (row >= firstRow && row <= lastRow) extent.add(grid_.x[index], grid_.y[index]);
  }
  if (extent.empty()) return {};
  return cellExpandedBox(extent.minX, extent.minY, extent.maxX, extent.maxY, halfCellWidth_,
                         halfCellHeight_, frameWidth_, frameHeight_);
}

// True when the piece cap was reached.
bool RegionSplitter::closeBand(BandWalk& walk, SplitPieceJudge& judge) {
  // The verdict is not needed here: a refused band is dropped and the walk goes on to the next.
  judge.acceptSplitPiece(componentBox(walk.start, walk.last));
  walk.start = walk.last = -1;
  walk.misses = 0;
  return capReached(judge);
}

// Counts the component's points per grid row and offers each stretch of well-filled rows to the
// judge as a piece, from top to bottom, until the cap is reached.
void RegionSplitter::cutIntoBands(SplitPieceJudge& judge) {
  std::vector<int32_t>& counts = work_.rowCounts;
  // Clears just the rows this component covers; entries outside them may hold counts of earlier
  // components and are not read.
  std::fill(counts.begin() + minRow_, counts.begin() + maxRow_ + 1, 0);
  for (const int index : work_.componentPoints) ++counts[index / grid_.columns];
  const int32_t maxCount =
      *std::max_element(counts.begin() + minRow_, counts.begin() + maxRow_ + 1);
  BandWalk walk;
  // ceil(0.35 * maxCount) in integers, so no rounding of 0.35 moves a threshold.
  walk.threshold = std::max((35 * maxCount + 99) / 100, 3);
  for (int row = minRow_; row <= maxRow_; ++row) {
    if (counts[row] >= walk.threshold) {
      if (walk.start < 0) walk.start = row;
      walk.last = row;
      // With a threshold of 7, rows 10 to 14 holding 9, 4, 8, 3 and 2 points make one band, 10 to
      // 12: row 12 clears the miss of row 11, and rows 13 and 14 close the band.
      walk.misses = 0;
    } else if (walk.start >= 0 && ++walk.misses >= 2) {
      if (closeBand(walk, judge)) return;
    }
  }
  // A band that runs to the component's last row, or is followed by a single thin row, is still
  // open here.
  if (walk.start >= 0) closeBand(walk, judge);
}

void RegionSplitter::split(const RawRegion& region, SplitPieceJudge& judge,
                           SplitRegionSummary& summary) {
  // The first region gets 1, which differs from the -1 the labels are filled with.
  ++generation_;
  const PixelRect box = boxOf(region);
  const int64_t boxBottom = int64_t{box.y} + box.height;
  const int64_t boxRight = int64_t{box.x} + box.width;
  const auto rowBegin = grid_.x.begin();
  // Only the rows and columns inside the box can start a component; walking them
  // row by row keeps the grid's index order.
  for (int row = 0; row < grid_.rows; ++row) {
    const size_t rowStart = static_cast<size_t>(row) * grid_.columns;
    // One y is read for the whole row, which relies on all points of a grid row sharing it.
    const int y = grid_.y[rowStart];
    if (y < box.y || y >= boxBottom) continue;
    const auto first = rowBegin + static_cast<std::ptrdiff_t>(rowStart);
    const auto last = first + grid_.columns;
    const auto lowerX = [](int x, int64_t value) { return x < value; };
    // The binary search needs x to ascend along a grid row. Comparing with a 64-bit value lets the
    // right edge exceed the int range.
    const auto begin = std::lower_bound(first, last, int64_t{box.x}, lowerX);
    const auto end = std::lower_bound(begin, last, boxRight, lowerX);
    for (auto it = begin; it != end; ++it) {
      const int index = static_cast<int>(it - rowBegin);
      if (!joins(index, box)) continue;
      growComponent(index, box);
      ++summary.denseComponentCount;
      // The component is tried whole first, and bands are cut only on refusal, so its points do
      // not end up in both a whole box and a band.
      if (!judge.acceptSplitPiece(componentBox(minRow_, maxRow_))) {
        cutIntoBands(judge);
      }
      summary.densePointTotal += static_cast<int32_t>(work_.componentPoints.size());
      // Tested after the totals are updated, so the component that reached the cap is counted;
      // later ones are neither counted nor tried.
      if (capReached(judge)) return;
    }
  }
}

bool splitInputsMatch(const SampleGrid& grid, const PointClassification& classification,
                      int frameWidth, int frameHeight) {
  // A negative dimension becomes 0 here instead of a huge size_t. The splitter indexes the arrays
  // unchecked and depends on this match.
  const size_t n = static_cast<size_t>(std::max(grid.rows, 0)) * std::max(grid.columns, 0);
  return n > 0 && grid.x.size() == n && grid.y.size() == n && classification.seed.size() == n &&
         classification.active.size() == n && frameWidth > 0 && frameHeight > 0;
}

}  // namespace

bool isDenseWindow(const SampleGrid& grid, const PointClassification& classification,
                   const config::PreprocessSettings& settings, int row, int column, int halfRows,
                   int halfColumns) {
  if (row < 0 || column < 0 || row >= grid.rows || column >= grid.columns) return false;
  // The window shrinks at the grid's border: a 5x5 window at a corner covers 9 points.
  const int firstRow = std::max(0, row - halfRows);
  const int lastRow = std::min(grid.rows - 1, row + halfRows);
  const int firstColumn = std::max(0, column - halfColumns);
  const int lastColumn = std::min(grid.columns - 1, column + halfColumns);
  const std::vector<PixelRect>& excluded = settings.excludedRects;
  int total = 0;
  int active = 0;
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const size_t index = static_cast<size_t>(r) * grid.columns + c;
      if (index >= grid.x.size() || index >= grid.y.size()) continue;
      // Excluded points leave the total as well, so they do not thin the density: 9 active points
      // in a 5x5 window with 10 excluded give 9/15 = 0.6, not 9/25 = 0.36.
      if (!excluded.empty() && insideAnyRect(excluded, grid.x[index], grid.y[index])) continue;
      ++total;
      if (flagAt(classification.active, index)) ++active;
    }
  }
  // The minimum count keeps a window with very few remaining points from passing on its share
  // alone.
  return active >= settings.splitMinDensePoints &&
         static_cast<double>(active) / std::max(1, total) >= settings.splitMinDensity;
}

SplitPieceJudge::SplitPieceJudge(const SampleGrid& grid, const PointClassification& classification,
                                 const config::PreprocessSettings& settings, bool evidenceEnabled,
                                 int32_t rawIndex, const RawRegion& parent,
                                 std::vector<RawRegion>& output, SplitCounters* counters,
                                 std::vector<SplitPieceCheck>* pieceChecks)
    : grid_(grid), classification_(classification), settings_(settings),
      evidenceEnabled_(evidenceEnabled), rawIndex_(rawIndex), parent_(parent), output_(output),
      counters_(counters), pieceChecks_(pieceChecks) {}

bool SplitPieceJudge::acceptSplitPiece(const PixelRect& box) {
  // The box is measured afresh against the grid, so a piece is judged by its own support and not
  // by its parent's ratio.
  const BoxSupport support = measureBoxSupport(grid_, classification_, box, settings_);
  const double ratio =
      static_cast<double>(support.activePointCount) / std::max(1, support.samplePointCount);
  const bool samplePointsOk = support.samplePointCount >= settings_.extraPointGate;
  const bool supportOk = ratio >= settings_.extraSupportRatio;
  const bool evidenceOk =
      !evidenceEnabled_ || support.evidencePointCount >= std::max(settings_.evidenceMinPoints, 0);
  const bool accepted = samplePointsOk && supportOk && evidenceOk;
  // Refused boxes are recorded too, so one component can leave a failed check for the whole and
  // further checks for its bands.
  if (pieceChecks_ != nullptr) {
    pieceChecks_->push_back({rawIndex_, box, support.samplePointCount, ratio, accepted,
                             settings_.extraPointGate, settings_.extraSupportRatio,
                             support.evidencePointCount, evidenceEnabled_, samplePointsOk,
                             supportOk});
  }
  if (!accepted) return false;

  RawRegion piece;
  // Pieces take their parent's id, so several output regions can share one.
  piece.id = parent_.id;
  setMeasuredBox(piece, box, support);
  output_.push_back(std::move(piece));
  ++accepted_;
  if (counters_ != nullptr) ++counters_->piecesAccepted;
  return true;
}

void splitOverlayRegions(const std::vector<RawRegion>& rawRegions,
                         std::vector<RawRegion>& splitRegions, const SampleGrid& grid,
                         const PointClassification& classification,
                         const config::PreprocessSettings& settings, bool evidenceEnabled,
                         int frameWidth, int frameHeight, SplitCounters* counters,
                         std::vector<SplitPieceCheck>* pieceChecks,
                         std::vector<SplitDecision>* decisions,
                         std::vector<SplitRegionSummary>* summaries, RegionScratch* workBuffers) {
  // The output is cleared before the input is read, so both must be different vectors.
  splitRegions.clear();
  splitRegions.reserve(rawRegions.size());
  SplitCounters ownCounters;
  SplitCounters& count = counters != nullptr ? *counters : ownCounters;
  // Counters given by the caller are reset, not added to.
  count = SplitCounters{};
  if (pieceChecks != nullptr) pieceChecks->clear();
  if (decisions != nullptr) decisions->clear();
  if (summaries != nullptr) summaries->clear();
  count.seedFlagsMatchGrid = grid.rows > 0 && grid.columns > 0 &&
                             classification.seed.size() == static_cast<size_t>(grid.rows) *
                                                               static_cast<size_t>(grid.columns);
  if (grid.pointCount() == 0 || !splitInputsMatch(grid, classification, frameWidth, frameHeight)) {
    // Inputs that do not fit each other pass the regions through unchanged; the decision, check
    // and summary lists stay empty.
    splitRegions = rawRegions;
    return;
  }

  RegionScratch ownBuffers;
  RegionScratch& work = workBuffers != nullptr ? *workBuffers : ownBuffers;
  // Labels are filled on the first attempt only: most frames split nothing.
  bool labelsReady = false;
  RegionSplitter splitter(grid, classification, settings, frameWidth, frameHeight, work);

  for (size_t i = 0; i < rawRegions.size(); ++i) {
    const RawRegion& region = rawRegions[i];
    const auto rawIndex = static_cast<int32_t>(i);
    const SplitDecisionCode code = decide(region, settings);
    if (decisions != nullptr) {
      decisions->push_back({rawIndex, region.samplePointCount, region.supportRatio, code});
    }
    if (code != SplitDecisionCode::SplitAttempted) {
      // With splitting disabled, regions are copied but not counted as passed through.
      if (code != SplitDecisionCode::SplitDisabled) ++count.passedThrough;
      splitRegions.push_back(region);
      continue;
    }
    ++count.attempts;
    if (!labelsReady) {
      // Caller-owned buffers may still hold labels of an earlier call. Generations restart at 1
      // with each splitter, so without this fill old labels would look like points already taken.
      work.labels.assign(static_cast<size_t>(grid.pointCount()), -1);
      work.rowCounts.assign(static_cast<size_t>(grid.rows), 0);
      labelsReady = true;
    }
    SplitPieceJudge judge(grid, classification, settings, evidenceEnabled, rawIndex, region,
                          splitRegions, &count, pieceChecks);
    SplitRegionSummary summary;
    summary.rawIndex = rawIndex;
    splitter.split(region, judge, summary);
    summary.piecesAdded = judge.acceptedCount();
    summary.noPieceAccepted = judge.acceptedCount() == 0;
    if (summary.noPieceAccepted) {
      ++count.regionsWithoutPiece;
      splitRegions.push_back(region);
      // The region itself went to the output, so it counts as the one piece added; noPieceAccepted
      // tells this case from a real single piece.
      summary.piecesAdded = 1;
    }
    if (summaries != nullptr) summaries->push_back(summary);
  }
}

}  // namespace tallyrig::regions
