/*
 * Places rectangles on a square canvas in rows, called shelves, and searches for the largest
 * drawing scales that still fit. packRegions derives each rectangle's own scale ceiling, proves
 * that the lowest allowed scale fits, then bisects a single blend value shared by all rectangles.
 * Each trial goes through packShelfLayout, which sizes the items, builds up to four orders, lays
 * each on shelves and keeps the most compact result. A failed trial leaves the caller's layout as
 * it was, and the search relies on this to hold on to its last success. No state outlives a call.
 */
#include "recognition/planning/region_packing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyrig::planning {
namespace {

// Serves both as the smallest scale ceiling, keeping scales above zero, and as the tolerance when
// the lower bound is compared with a ceiling.
constexpr double kScaleEpsilon = 1e-6;
constexpr double kDownscaleFloor = 0.25;
// Twelve halvings narrow the blend to 1/4096. Between scales 0.25 and 1.0 that is a step of about
// 0.0002, under a fifth of a pixel on a 1000-pixel side.
constexpr int kBisectionRounds = 12;

// A rectangle with no width or height still takes a one-pixel place on the canvas.
int64_t sizedWidth(const PackCandidate& c) {
  return std::max<int64_t>(1, int64_t{c.x2} - c.x1);
}
// Widened to 64 bits before subtracting, so extreme coordinates cannot overflow.
int64_t sizedHeight(const PackCandidate& c) {
  return std::max<int64_t>(1, int64_t{c.y2} - c.y1);
}

// ceil(scale x length), at least 1; values past the int32 range are capped so that
// they simply fail to fit instead of overflowing.
int32_t packedLength(double scale, int64_t length) {
  const double value = std::ceil(scale * static_cast<double>(length));
  // Written as a negation so that NaN also lands here and never reaches the integer cast.
  if (!(value >= 1.0)) return 1;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// Needs one entry in maxScales per candidate. Blend 0 puts every item at minScale and blend 1 puts
// each at its own ceiling: with minScale 0.25 and blend 0.5, a ceiling of 1.0 gives 0.625 and a
// ceiling of 0.5 gives 0.375.
std::vector<PackItem> makeItems(const std::vector<PackCandidate>& candidates,
                                const std::vector<double>& maxScales, double minScale,
                                double blend) {
  const double t = blend > 0.0 ? std::min(blend, 1.0) : 0.0;  // NaN counts as 0
  std::vector<PackItem> items;
  items.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    PackItem item;
    item.candidate = candidates[i];
    item.scale = minScale + t * (maxScales[i] - minScale);
    item.packedWidth = packedLength(item.scale, sizedWidth(candidates[i]));
    item.packedHeight = packedLength(item.scale, sizedHeight(candidates[i]));
    items.push_back(std::move(item));
  }
  return items;
}

template <typename Key>
std::vector<PackItem> sortedDescending(const std::vector<PackItem>& items, Key key) {
  std::vector<PackItem> order = items;
  // The stable sort leaves equal keys in the caller's order, so the same input always gives the
  // same layout.
  std::stable_sort(order.begin(), order.end(),
                   [&](const PackItem& a, const PackItem& b) { return key(a) > key(b); });
  return order;
}

// Compares geometry only, since region ids do not affect where tiles land.
bool sameOrder(const std::vector<PackItem>& a, const std::vector<PackItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const PackCandidate& ca = a[i].candidate;
    const PackCandidate& cb = b[i].candidate;
    if (ca.x1 != cb.x1 || ca.y1 != cb.y1 || ca.x2 != cb.x2 || ca.y2 != cb.y2) return false;
    if (a[i].packedWidth != b[i].packedWidth || a[i].packedHeight != b[i].packedHeight) {
      return false;
    }
  }
  return true;
}

// Orders by area, longer side, width and height, dropping repeats to save a shelf run. For 100x50
// and 60x60, the first three put 100x50 first and only height reverses them, so two orders remain.
std::vector<std::vector<PackItem>> distinctOrders(const std::vector<PackItem>& items) {
  std::vector<std::vector<PackItem>> candidates;
  candidates.push_back(sortedDescending(items, [](const PackItem& it) {
    return int64_t{it.packedWidth} * it.packedHeight;
  }));
  candidates.push_back(sortedDescending(
      items, [](const PackItem& it) { return std::max(it.packedWidth, it.packedHeight); }));
  candidates.push_back(sortedDescending(items, [](const PackItem& it) { return it.packedWidth; }));
  candidates.push_back(sortedDescending(items, [](const PackItem& it) { return it.packedHeight; }));

  std::vector<std::vector<PackItem>> kept;
  for (auto& order : candidates) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const auto& earlier) { return sameOrder(earlier, order); });
    if (!seen) kept.push_back(std::move(order));
  }
  return kept;
}

PlanTile placeTile(const PackItem& item, int64_t x, int64_t y) {
  PlanTile tile;
  tile.srcX1 = item.candidate.x1;
  tile.srcY1 = item.candidate.y1;
  tile.srcX2 = item.candidate.x2;
  tile.srcY2 = item.candidate.y2;
  // The narrowing is lossless because placeOnShelves has already checked the tile against the
  // canvas limit.
  tile.packedX1 = static_cast<int32_t>(x);
  tile.packedY1 = static_cast<int32_t>(y);
  tile.packedX2 = static_cast<int32_t>(x + item.packedWidth);
  tile.packedY2 = static_cast<int32_t>(y + item.packedHeight);
  tile.scale = item.scale;
  if (item.candidate.region != nullptr) {
    tile.regionId = item.candidate.region->regionId;
    tile.trackId = item.candidate.region->trackId;
    tile.areaType = item.candidate.region->areaType;
  }
  return tile;
}

void fillStatistics(ShelfLayout& layout, int32_t canvasSize) {
  layout.valid = true;
  if (layout.tiles.empty()) return;
  // The box and scales start from a real tile; starting from the defaults would pin the box's left
  // and top edges at 0.
  const PlanTile& first = layout.tiles.front();
  layout.minTileScale = layout.maxTileScale = first.scale;
  layout.boxX1 = first.packedX1;
  layout.boxY1 = first.packedY1;
  layout.boxX2 = first.packedX2;
  layout.boxY2 = first.packedY2;
  int64_t filled = 0;
  for (const PlanTile& tile : layout.tiles) {
    layout.minTileScale = std::min(layout.minTileScale, tile.scale);
    layout.maxTileScale = std::max(layout.maxTileScale, tile.scale);
    layout.boxX1 = std::min(layout.boxX1, tile.packedX1);
    layout.boxY1 = std::min(layout.boxY1, tile.packedY1);
    layout.boxX2 = std::max(layout.boxX2, tile.packedX2);
    layout.boxY2 = std::max(layout.boxY2, tile.packedY2);
    filled += int64_t{tile.packedX2 - tile.packedX1} * (tile.packedY2 - tile.packedY1);
  }
  const int64_t canvasArea = int64_t{canvasSize} * canvasSize;
  layout.fillRatio = static_cast<double>(filled) / static_cast<double>(std::max<int64_t>(1, canvasArea));
  const int64_t boxWidth = std::max(0, layout.boxX2 - layout.boxX1);
  const int64_t boxHeight = std::max(0, layout.boxY2 - layout.boxY1);
  // The canvas factor makes height outweigh width: on a 320 canvas, a box 300 wide and 100 high
  // scores 32300 and beats one 50 wide and 101 high at 32370.
  layout.score = boxHeight * canvasSize + boxWidth;
}

// Fills shelves left to right and never returns to an earlier one. With canvas 320, margin 8 and
// gap 8, a 200x100 item lands at (8, 8); a 150x80 item would then end at 366, past the limit of
// 312, so it opens a shelf at y = 116.
bool placeOnShelves(const std::vector<PackItem>& order, int32_t canvasSize, int32_t canvasMargin,
                    int32_t tileGap, ShelfLayout& out) {
  const int64_t inner = int64_t{canvasSize} - 2 * int64_t{canvasMargin};
  const int64_t limit = int64_t{canvasSize} - canvasMargin;
  int64_t x = canvasMargin;
  int64_t y = canvasMargin;
  int64_t rowHeight = 0;
  ShelfLayout layout;
  layout.tiles.reserve(order.size());
  for (const PackItem& item : order) {
    if (item.packedWidth > inner || item.packedHeight > inner) return false;
    if (x + item.packedWidth > limit && x > canvasMargin) {
      // Must run before rowHeight is cleared, since the closed shelf's tallest item sets the next
      // shelf's top.
      y = y + rowHeight + tileGap;
      x = canvasMargin;
      rowHeight = 0;
    }
    if (y + item.packedHeight > limit) return false;
    layout.tiles.push_back(placeTile(item, x, y));
    // The gap is not tested against the limit, so the last tile of a shelf may end exactly on it.
    x = x + item.packedWidth + tileGap;
    rowHeight = std::max<int64_t>(rowHeight, item.packedHeight);
  }
  fillStatistics(layout, canvasSize);
  out = std::move(layout);
  return true;
}

int64_t boxArea(const ShelfLayout& layout) {
  return int64_t{std::max(0, layout.boxX2 - layout.boxX1)} *
         std::max(0, layout.boxY2 - layout.boxY1);
}

// Strictly less, so on a full tie the earlier order stays.
bool isBetter(const ShelfLayout& candidate, const ShelfLayout& best) {
  if (candidate.score != best.score) return candidate.score < best.score;
  return boxArea(candidate) < boxArea(best);
}

}  // namespace

bool packShelfLayout(const std::vector<PackCandidate>& candidates,
                     const std::vector<double>& maxScales, double minScale, double blend,
                     int32_t canvasSize, int32_t canvasMargin, int32_t tileGap,
                     ShelfLayout& out) {
  if (maxScales.size() != candidates.size()) return false;
  const std::vector<PackItem> items = makeItems(candidates, maxScales, minScale, blend);

  bool placedAny = false;
  ShelfLayout best;
  for (const auto& order : distinctOrders(items)) {
    ShelfLayout layout;
    if (!placeOnShelves(order, canvasSize, canvasMargin, tileGap, layout)) continue;
    if (!placedAny || isBetter(layout, best)) best = std::move(layout);
    placedAny = true;
  }
  if (placedAny) out = std::move(best);
  return placedAny;
}

PackResult packRegions(const std::vector<PackCandidate>& candidates, int32_t canvasSize,
                       double minScale, bool allowDownscale, const char* reason,
                       int32_t canvasMargin, int32_t tileGap, double maxRoiUpscale) {
  PackResult result;
  const int64_t inner = int64_t{canvasSize} - 2 * int64_t{canvasMargin};
  if (inner <= 0) return result;

  // Never draw a rectangle larger than its source.
  const double cap = std::max(kScaleEpsilon, std::min(maxRoiUpscale, 1.0));
  const double innerD = static_cast<double>(inner);
  std::vector<double> maxScales;
  maxScales.reserve(candidates.size());
  for (const PackCandidate& c : candidates) {
    // The ceiling is the scale at which the longer side just fills the inner square, held to the
    // cap. A region 608 wide and 200 high on a 320 canvas with margin 8 gets 304 / 608 = 0.5.
    const double fit = std::min({innerD / static_cast<double>(sizedWidth(c)),
                                 innerD / static_cast<double>(sizedHeight(c)), cap});
    maxScales.push_back(std::max(kScaleEpsilon, fit));
  }

  const double lowerBound = allowDownscale ? kDownscaleFloor : minScale;
  if (!std::isfinite(lowerBound)) return result;
  for (double largest : maxScales) {
    // One rectangle that cannot fit even alone at the lower bound fails the whole set: 2000 pixels
    // wide against an inner side of 304 allows only 0.152, below 0.25.
    if (lowerBound > largest + kScaleEpsilon) return result;
  }

  ShelfLayout best;
  // The bisection assumes blend 0 fits, so this run must succeed first; it also gives `best` a
  // valid layout if every later trial fails.
  if (!packShelfLayout(candidates, maxScales, lowerBound, 0.0, canvasSize, canvasMargin, tileGap,
                       best)) {
    return result;
  }
  double lo = 0.0;
  double hi = 1.0;
  for (int round = 0; round < kBisectionRounds; ++round) {
    const double mid = 0.5 * (lo + hi);
    // Each mid lies above lo, so a success replaces `best` with a larger-scale layout, while a
    // failure leaves it alone.
    if (packShelfLayout(candidates, maxScales, lowerBound, mid, canvasSize, canvasMargin, tileGap,
                        best)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // The midpoints only approach 1.0, so the full ceilings need their own try; if it fails, `best`
  // keeps the bisection's layout.
  packShelfLayout(candidates, maxScales, lowerBound, 1.0, canvasSize, canvasMargin, tileGap, best);

  result.ok = true;
  result.layout.canvasSize = canvasSize;
  result.layout.tiles = std::move(best.tiles);
  result.layout.scale = best.minTileScale;
  result.layout.reason = reason != nullptr ? reason : "";
  return result;
}

}  // namespace tallyrig::planning
