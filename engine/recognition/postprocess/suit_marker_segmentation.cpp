/*
 * Cuts a search box next to a rank glyph, marks the pixels of the wanted colour and turns the best
 * connected blob into a grid of coverage levels. segmentSuitMarker runs the steps in order:
 * placeRoi, the mask, recordTouches, labelComponents, a scoring loop and scaleToGrid. Mask, labels
 * and component extents are relative to the box, so its origin is added back for pixel reads and
 * for the reported component box. An early exit sets a reason and leaves the grid empty, which
 * tells matchSuitTemplate that there is nothing to compare.
 */
#include "recognition/postprocess/suit_marker_segmentation.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace tallyrig::postprocess {
namespace {

// Half-open box in frame pixels, unlike Component, whose last row and column belong to the blob.
struct PixelBox {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;  // exclusive
  int y2 = 0;  // exclusive
  int width() const { return x2 - x1; }
  int height() const { return y2 - y1; }
};

// Extents are relative to the search box. columnSum / pixels gives the mean column, which the
// scoring loop compares with the box centre.
struct Component {
  int32_t pixels = 0;
  double columnSum = 0.0;
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int lastColumn = 0;
};

// Rounds half up and clamps to 0..limit. The negated test also sends NaN to 0, and the comparison
// with limit comes before the cast, so a value too large for int is never converted.
int roundedEdge(double value, int limit) {
  const double rounded = std::floor(value + 0.5);
  if (!(rounded > 0.0)) return 0;
  return rounded >= limit ? limit : static_cast<int>(rounded);
}

PixelBox placeRoi(const FrameInput& frame, const NormBox& glyph, bool dealerHand,
                  SuitFactorPair factors, const config::CardSuitSettings& settings) {
  const double frameW = frame.width;
  const double frameH = frame.height;
  const double gw = static_cast<double>(glyph.w) * frameW;
  const double gh = static_cast<double>(glyph.h) * frameH;
  const double glyphLeft = static_cast<double>(glyph.x) * frameW;
  const double glyphTop = static_cast<double>(glyph.y) * frameH;
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
  if (dealerHand) {
    const double glyphRight = glyphLeft + gw;
    // The width factor counts from the glyph's right edge, not from the 2% gap: a glyph 50 wide
    // that ends at 200, with factor 1.5, gives 201 to 275.
    left = glyphRight + gw * 0.02;
    right = glyphRight + gw * factors.width;
    // Dividing by the configured factor makes factors.height count relative to the base height.
    // With gw 50, gh 60 and a configured factor of 1.0 the base is max(39, 60) = 60, and
    // factors.height 1.5 gives 90. A configured factor of zero or less gives height 0 instead of a
    // division by zero, and the size test then rejects the box.
    const double rightHeight = settings.right_height_factor;
    const double height =
        rightHeight <= 0.0 ? 0.0 : std::max(0.78 * gw, rightHeight * gh) * factors.height / rightHeight;
    const double centreY = glyphTop + gh / 2.0;
    top = centreY - height / 2.0;
    bottom = centreY + height / 2.0;
  } else {
    const double centreX = glyphLeft + gw / 2.0;
    const double width = gw * factors.width;
    left = centreX - width / 2.0;
    right = centreX + width / 2.0;
    const double glyphBottom = glyphTop + gh;
    top = glyphBottom + gh * 0.02;
    bottom = glyphBottom + gh * factors.height;
  }
  return {roundedEdge(left, frame.width), roundedEdge(top, frame.height), roundedEdge(right, frame.width),
          roundedEdge(bottom, frame.height)};
}

// Reads red, green and blue from the first three bytes of a pixel. The masks can overlap: (200,
// 120, 60) passes both Emblem and Red. For Black the sum is the tighter limit on greys: (109, 109,
// 109) passes with 327, (110, 110, 110) fails with 330.
bool inMask(const uint8_t* p, SuitColourMode mode) {
  const int r = p[0], g = p[1], b = p[2];
  switch (mode) {
    case SuitColourMode::Red:
      return r > 80 && r - std::max(g, b) > 25;
    case SuitColourMode::Emblem:
      return r > 170 && g >= 66 && g <= 209 && b < 110 && r - g > 35 && g - b > 20;
    case SuitColourMode::Black:
      return std::max({r, g, b}) < 125 && r + g + b < 330;
  }
  return false;
}

NormBox normalised(double x, double y, double w, double h, const FrameInput& frame) {
  return {static_cast<float>(x / frame.width), static_cast<float>(y / frame.height),
          static_cast<float>(w / frame.width), static_cast<float>(h / frame.height)};
}

// Looks at the whole mask, not at the chosen component, so one matching pixel on an edge row or
// column sets that side's flag. setExpansion uses the flags to ask for a larger box.
void recordTouches(const std::vector<uint8_t>& mask, int w, int h, SuitMarkerSegmentation& out) {
  for (int y = 0; y < h; ++y) {
    out.touchesLeft = out.touchesLeft || mask[static_cast<size_t>(y) * w] != 0;
    out.touchesRight = out.touchesRight || mask[static_cast<size_t>(y) * w + (w - 1)] != 0;
  }
  for (int x = 0; x < w; ++x) {
    out.touchesTop = out.touchesTop || mask[x] != 0;
    out.touchesBottom = out.touchesBottom || mask[static_cast<size_t>(h - 1) * w + x] != 0;
  }
  if (out.touchesLeft) out.touchedSides.emplace_back("left");
  if (out.touchesTop) out.touchedSides.emplace_back("top");
  if (out.touchesRight) out.touchedSides.emplace_back("right");
  if (out.touchesBottom) out.touchedSides.emplace_back("bottom");
}

// Breadth-first labelling in scan order; labels start at 1, 0 is background.
std::vector<Component> labelComponents(const std::vector<uint8_t>& mask, int w, int h,
                                       std::vector<int32_t>& labels) {
  std::vector<Component> components;
  labels.assign(mask.size(), 0);
  std::deque<int> queue;
  for (int start = 0; start < w * h; ++start) {
    if (mask[start] == 0 || labels[start] != 0) continue;
    const int32_t label = static_cast<int32_t>(components.size()) + 1;
    Component c;
    c.firstRow = c.lastRow = start / w;
    c.firstColumn = c.lastColumn = start % w;
    // Labelled when queued, not when visited, so a pixel reached from several neighbours enters
    // the queue once and is counted once.
    labels[start] = label;
    queue.push_back(start);
    while (!queue.empty()) {
      const int index = queue.front();
      queue.pop_front();
      const int y = index / w, x = index % w;
      c.pixels += 1;
      c.columnSum += x;
      c.firstRow = std::min(c.firstRow, y), c.lastRow = std::max(c.lastRow, y);
      c.firstColumn = std::min(c.firstColumn, x), c.lastColumn = std::max(c.lastColumn, x);
      // Diagonal neighbours count as connected, so a thin slanting stroke stays one component.
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int ny = y + dy, nx = x + dx;
          if (ny < 0 || nx < 0 || ny >= h || nx >= w) continue;
          const int next = ny * w + nx;
          if (mask[next] == 0 || labels[next] != 0) continue;
          labels[next] = label;
          queue.push_back(next);
        }
      }
    }
    // The component lands at index label - 1, which is why segmentSuitMarker passes best + 1 to
    // scaleToGrid.
    components.push_back(c);
  }
  return components;
}

// How much of the source interval [from, from + length) each pixel index covers.
double overlap(double from, double length, int pixel) {
  // An interval from 2.5 of length 1 covers half of pixel 2, half of pixel 3 and, through the
  // clamp at 0, none of pixel 4.
  const double lo = std::max(from, static_cast<double>(pixel));
  const double hi = std::min(from + length, static_cast<double>(pixel) + 1.0);
  return std::max(hi - lo, 0.0);
}

// The component resampled by exact area coverage into a box of at most 27 x 27 cells,
// centred on the 32 x 32 grid.
std::vector<int32_t> scaleToGrid(const std::vector<int32_t>& labels, int32_t label, int roiW,
                                 const Component& c) {
  // Both spans must be above zero because they are divisors; segmentSuitMarker rejects flat
  // components first. Spans of 18 rows and 9 columns give s = min(1.5, 3) = 1.5, a target of 27 x
  // 14 cells and offsets of 2 rows and 9 columns.
  const int rowSpan = c.lastRow - c.firstRow;
  const int colSpan = c.lastColumn - c.firstColumn;
  const double s = std::min(27.0 / rowSpan, 27.0 / colSpan);
  const int targetH = std::max(static_cast<int>(std::lround(s * rowSpan)), 1);
  const int targetW = std::max(static_cast<int>(std::lround(s * colSpan)), 1);
  const int offsetY = (kSuitGridSide - targetH) / 2;
  const int offsetX = (kSuitGridSide - targetW) / 2;
  const double cellH = static_cast<double>(rowSpan) / targetH;
  const double cellW = static_cast<double>(colSpan) / targetW;
  std::vector<int32_t> grid(kSuitGridCells, 0);
  for (int ty = 0; ty < targetH; ++ty) {
    const double y0 = c.firstRow + ty * cellH;
    for (int tx = 0; tx < targetW; ++tx) {
      const double x0 = c.firstColumn + tx * cellW;
      double covered = 0.0;
      for (int row = static_cast<int>(std::floor(y0)); row < y0 + cellH; ++row) {
        const double oy = overlap(y0, cellH, row);
        if (oy <= 0.0) continue;
        for (int col = static_cast<int>(std::floor(x0)); col < x0 + cellW; ++col) {
          // Only pixels with this label count, so another blob that reaches into the same extents
          // leaves no trace in the grid.
          if (labels[static_cast<size_t>(row) * roiW + col] != label) continue;
          covered += oy * overlap(x0, cellW, col);
        }
      }
      const double fraction = covered / (cellH * cellW);
      // Coverage 0..1 becomes a level 0..15, rounded half up: a half-covered cell gives floor(7.5
      // + 0.5) = 8.
      grid[static_cast<size_t>(offsetY + ty) * kSuitGridSide + offsetX + tx] =
          static_cast<int32_t>(std::floor(fraction * 15.0 + 0.5));
    }
  }
  return grid;
}

}  // namespace

const char* colourModeName(SuitColourMode mode) {
  switch (mode) {
    case SuitColourMode::Red:
      return "red";
    case SuitColourMode::Black:
      return "black";
    case SuitColourMode::Emblem:
      return "orange";
  }
  return "unknown";
}

SuitMarkerSegmentation segmentSuitMarker(const FrameInput& frame, const NormBox& glyph,
                                         bool dealerHand, SuitFactorPair factors, SuitColourMode mode,
                                         const config::CardSuitSettings& settings) {
  SuitMarkerSegmentation out;
  // The mask loop steps four bytes per pixel, so a shorter row stride would read outside the row.
  // The product is taken in 64 bits so that a large width cannot overflow it.
  if (frame.pixels == nullptr || frame.width < 1 || frame.height < 1 ||
      static_cast<int64_t>(frame.rowStride) < 4 * static_cast<int64_t>(frame.width) || !std::isfinite(glyph.x) ||
      !std::isfinite(glyph.y) || !std::isfinite(glyph.w) || !std::isfinite(glyph.h)) {
    out.reason = "invalid_image_size";
    return out;
  }
  const PixelBox roi = placeRoi(frame, glyph, dealerHand, factors, settings);
  // Stored before the size test, with negative sizes cut to 0, so a rejected attempt still reports
  // where its box lay.
  out.roi = normalised(roi.x1, roi.y1, std::max(roi.width(), 0), std::max(roi.height(), 0), frame);
  if (roi.width() < 4 || roi.height() < 4) {
    out.reason = "roi_too_small";
    return out;
  }
  const int w = roi.width(), h = roi.height();
  if (static_cast<int64_t>(w) * h > static_cast<int64_t>(frame.width) * frame.height) {
    out.reason = "invalid_image_size";
    return out;
  }

  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = frame.pixels + static_cast<size_t>(roi.y1 + y) * frame.rowStride + 4 * static_cast<size_t>(roi.x1);
    for (int x = 0; x < w; ++x) {
      if (!inMask(row + 4 * x, mode)) continue;
      mask[static_cast<size_t>(y) * w + x] = 1;
      out.maskPixelCount += 1;
    }
  }
  recordTouches(mask, w, h, out);

  std::vector<int32_t> labels;
  const std::vector<Component> components = labelComponents(mask, w, h, labels);
  out.componentCount = static_cast<int32_t>(components.size());
  const double gh = static_cast<double>(glyph.h) * frame.height;
  // The smallest blob grows with the square of the glyph height: a glyph 50 pixels high needs 10
  // pixels, while one 20 high would need 1.6 and gets the floor of 3.
  const double minPixels = std::max(0.004 * gh * gh, 3.0);
  // Rejects a blob that fills more than 65% of the box, such as a background in the mask's own
  // colour.
  const double maxPixels = 0.65 * w * h;
  const double maxHeight = gh * (dealerHand ? settings.right_max_glyph_height_factor
                                            : settings.below_max_glyph_height_factor);
  int best = -1;
  double bestScore = 0.0;
  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    // Sideways distance of the blob's mean column from the box centre, as a share of the box
    // width. In a box 41 wide a mean column of 30 gives (30 - 20) / 41 = 0.24, inside the 0.35
    // limit.
    const double offset = std::abs(c.columnSum / c.pixels - (w - 1) / 2.0) / w;
    const int height = c.lastRow - c.firstRow + 1;
    if (c.pixels < minPixels || c.pixels > maxPixels || offset > 0.35 || height > maxHeight) continue;
    out.eligibleComponentCount += 1;
    // Size counts, reduced by the offset: 100 pixels at offset 0.24 score 76 and beat 70 centred
    // pixels. On equal scores the component met first in scan order stays.
    const double score = (1.0 - offset) * c.pixels;
    if (best < 0 || score > bestScore) best = static_cast<int>(i), bestScore = score;
  }
  // The winner must span at least three rows and two columns, which also keeps scaleToGrid from
  // dividing by zero. If it fails, no runner-up is tried.
  if (best < 0 || components[best].lastRow - components[best].firstRow < 2 ||
      components[best].lastColumn == components[best].firstColumn) {
    out.reason = "no_eligible_component";
    return out;
  }
  const Component& chosen = components[best];
  out.selectedPixelCount = chosen.pixels;
  out.componentBox = normalised(roi.x1 + chosen.firstColumn, roi.y1 + chosen.firstRow,
                                chosen.lastColumn - chosen.firstColumn, chosen.lastRow - chosen.firstRow, frame);
  out.grid = scaleToGrid(labels, best + 1, w, chosen);
  // Touching an edge does not void the result: the grid is kept and still gets matched.
  if (!out.touchedSides.empty()) out.reason = "component_touches_roi_boundary";
  return out;
}

}  // namespace tallyrig::postprocess
