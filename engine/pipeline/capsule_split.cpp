/*
 * Looks for cuts across a blob's width, reading mask and edge pixels only in the rows middleBand
 * picks. Mask counts per column become gaps and then segments; two or more segments settle the
 * answer and are returned without a shape test. Otherwise the edge map, built on demand and kept
 * in HorizontalEdgeMap, is averaged into a smoothed profile whose peaks are tried as a single cut.
 * Column positions passed between the helpers count from the blob's left edge, so the final boxes
 * add blob.x back.
 */
#include "pipeline/capsule_split.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace tallyrig::pipeline {
namespace {

// The rows of the blob's middle half: the capsules' rounded ends leave the top and
// bottom rows of a gap partly covered.
struct Band {
  int top = 0;
  int bottom = 0;  // exclusive
  int height() const { return bottom - top; }
};

// A blob at y 10 with height 21 gives d 5 and e 15, so rows 15 to 24. A height of 1 gives an empty
// band, which the callers must tolerate.
Band middleBand(const cv::Rect& blob) {
  const int d = static_cast<int>(blob.height * 0.25);
  const int e = static_cast<int>(blob.height * 0.75);
  return {blob.y + d, blob.y + std::max(d, e)};
}

std::vector<int> columnCounts(const cv::Mat& mask, const cv::Rect& blob, const Band& band) {
  std::vector<int> counts(static_cast<size_t>(blob.width), 0);
  for (int row = band.top; row < band.bottom; ++row) {
    const uint8_t* pixels = mask.ptr<uint8_t>(row) + blob.x;
    for (int j = 0; j < blob.width; ++j) counts[static_cast<size_t>(j)] += pixels[j] != 0 ? 1 : 0;
  }
  return counts;
}

struct ColumnRange {
  int begin = 0;
  int end = 0;  // exclusive
};

std::vector<ColumnRange> findGaps(const std::vector<int>& counts, int threshold, int minGap) {
  std::vector<ColumnRange> gaps;
  const int width = static_cast<int>(counts.size());
  int runStart = -1;
  for (int j = 0; j < width; ++j) {
    const bool gap = counts[static_cast<size_t>(j)] <= threshold;
    if (gap && runStart < 0) runStart = j;
    if (!gap && runStart >= 0) {
      if (j - runStart >= minGap) gaps.push_back({runStart, j});
      runStart = -1;
    }
  }
  // A run that touches the right edge meets no filled column to close it, so it is closed here.
  if (runStart >= 0 && width - runStart >= minGap) gaps.push_back({runStart, width});
  return gaps;
}

// A gap close to the left edge of the segment being built does not end it: the
// segment would be too narrow for a capsule, so it reaches across the gap.
std::vector<ColumnRange> segmentsBetween(const std::vector<ColumnRange>& gaps, int width, int minWidth) {
  std::vector<ColumnRange> segments;
  int start = 0;
  for (const ColumnRange& gap : gaps) {
    // With minWidth 40, width 130 and gaps 10-14 and 60-66, the first gap is passed over (10 is
    // not above 40) and the second closes segment 0-60; the rest, 66-130, is added after the loop.
    if (gap.begin > start + minWidth) {
      segments.push_back({start, gap.begin});
      start = gap.end;
    }
  }
  // A narrower remainder is dropped, which can leave a single segment and so send the blob on to
  // the edge search.
  if (width - start >= minWidth) segments.push_back({start, width});
  return segments;
}

// The element at position n / 2 of the ordered values (the upper middle for an even
// count), found by selection.
double middleValue(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  // Selection reorders the values, so it works on the by-value copy; edgePeaks still needs its
  // profile in column order.
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

std::vector<double> smoothedEdgeProfile(const cv::Mat& edgeMap, const cv::Rect& blob, const Band& band) {
  const size_t width = static_cast<size_t>(blob.width);
  std::vector<double> profile(width, 0.0);
  for (int row = band.top; row < band.bottom; ++row) {
    const float* values = edgeMap.ptr<float>(row) + blob.x;
    for (size_t i = 0; i < width; ++i) profile[i] += values[i];
  }
  // An empty band would otherwise divide by zero.
  const double rows = std::max(band.height(), 1);
  for (double& value : profile) value /= rows;

  std::vector<double> smoothed(width, 0.0);
  for (size_t i = 0; i < width; ++i) {
    // The window is nine columns wide, cut off at the blob's sides; dividing by its real length
    // keeps the border columns from being dimmed.
    const size_t first = i >= 4 ? i - 4 : 0;
    const size_t last = std::min(width - 1, i + 4);
    double sum = 0.0;
    for (size_t k = first; k <= last; ++k) sum += profile[k];
    smoothed[i] = sum / static_cast<double>(last - first + 1);
  }
  return smoothed;
}

// Peaks of the smoothed profile that stand out by splitEdgeZMAD median deviations,
// at least a capsule's rounded end apart.
std::vector<int> edgePeaks(const std::vector<double>& q, int blobHeight, double zMad) {
  const double median = middleValue(q);
  std::vector<double> deviations(q.size());
  for (size_t i = 0; i < q.size(); ++i) deviations[i] = std::abs(q[i] - median);
  // Median 10, median deviation 2 and zMad 3 give a threshold of about 16. The tiny term keeps
  // zMad effective on a flat profile whose median deviation is 0.
  const double threshold = median + (middleValue(deviations) + 0.000001) * zMad;
  const int spacing = std::max(8, static_cast<int>(blobHeight * 0.25));

  std::vector<int> peaks;
  const int width = static_cast<int>(q.size());
  for (int i = 2; i <= width - 3; ++i) {
    const size_t k = static_cast<size_t>(i);
    // The mixed comparison reports a plateau once, at its right end.
    if (!(q[k] >= q[k - 1] && q[k] > q[k + 1] && q[k] > threshold)) continue;
    // The leftmost peak wins within the spacing, even over a stronger one: at height 60 the
    // spacing is 15, so after a peak at 40 the next can be at 56.
    if (peaks.empty() || i - peaks.back() > spacing) peaks.push_back(i);
  }
  return peaks;
}

}  // namespace

const cv::Mat& HorizontalEdgeMap::get() {
  if (!computed_) {
    // The signed float output keeps light-to-dark steps as negative values, so that the absolute
    // value below counts them like dark-to-light ones.
    cv::Sobel(grey_, map_, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
    map_ = cv::abs(map_);
    computed_ = true;
  }
  return map_;
}

std::vector<cv::Rect> splitMergedCapsules(const cv::Mat& mask, const cv::Rect& blob,
                                          const config::TurnPromptConfig& settings, const CapsuleLimits& limits,
                                          HorizontalEdgeMap& edges) {
  // The helpers read rows through raw pointers without bounds checks, so a box that is empty or
  // leaves the mask is handed back uncut.
  if (blob.width <= 0 || blob.height <= 0 || blob.x < 0 || blob.y < 0 || blob.x + blob.width > mask.cols ||
      blob.y + blob.height > mask.rows) {
    return {blob};
  }
  const Band band = middleBand(blob);
  int threshold = static_cast<int>(band.height() * settings.splitGapFrac);
  // Low thresholds become 1, so one stray pixel in a column does not hide a gap.
  if (threshold < 2) threshold = 1;
  const std::vector<ColumnRange> gaps = findGaps(columnCounts(mask, blob, band), threshold, settings.splitGapPx);
  const std::vector<ColumnRange> segments = segmentsBetween(gaps, blob.width, limits.minWidthPx);
  if (segments.size() >= 2) {
    std::vector<cv::Rect> boxes;
    for (const ColumnRange& segment : segments) {
      boxes.emplace_back(blob.x + segment.begin, blob.y, segment.end - segment.begin, blob.height);
    }
    return boxes;
  }

  const cv::Mat& edgeMap = edges.get();
  if (edgeMap.size() != mask.size()) return {blob};
  const std::vector<double> q = smoothedEdgeProfile(edgeMap, blob, band);
  for (const int i : edgePeaks(q, blob.height, settings.splitEdgeZMAD)) {
    if (i < limits.minWidthPx || blob.width - i < limits.minWidthPx) continue;
    const cv::Rect left(blob.x, blob.y, i, blob.height);
    const cv::Rect right(blob.x + i, blob.y, blob.width - i, blob.height);
    if (checkCapsuleShape(mask, left, settings, 1, limits) && checkCapsuleShape(mask, right, settings, 1, limits)) {
      return {left, right};
    }
  }
  return {blob};
}

}  // namespace tallyrig::pipeline
