#include "platform/desktop_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
int64_t overlapArea(const ScreenRect& a, const ScreenRect& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

int64_t squaredGap(const ScreenRect& a, const ScreenRect& b) {
  const int64_t dx = std::max({0, b.left - a.right, a.left - b.right});
  const int64_t dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}
}  // namespace

int nearestMonitorIndex(const std::vector<ScreenRect>& monitors, const ScreenRect& rect) {
  int best = -1;
  int64_t bestOverlap = 0;
  for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
    const int64_t area = overlapArea(monitors[i], rect);
    if (area > bestOverlap) best = i, bestOverlap = area;
  }
  if (best >= 0) return best;
  int64_t bestGap = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
    const int64_t gap = squaredGap(monitors[i], rect);
    if (gap < bestGap) best = i, bestGap = gap;
  }
  return best;
}

ScreenRect clipWorkArea(const ScreenRect& monitor, const ScreenRect& workArea) {
  const ScreenRect clipped{std::max(monitor.left, workArea.left), std::max(monitor.top, workArea.top),
                           std::min(monitor.right, workArea.right), std::min(monitor.bottom, workArea.bottom)};
  if (clipped.width() <= 0 || clipped.height() <= 0) return monitor;
  return clipped;
}
