#include "platform/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>

#include "platform/x11_error_trap.h"

std::vector<ScreenRect> listMonitors(Display* display) {
  std::vector<ScreenRect> monitors;
  if (!display) return monitors;
  X11ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) {
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; infos && i < count; ++i) {
      monitors.push_back({infos[i].x, infos[i].y, infos[i].x + infos[i].width, infos[i].y + infos[i].height});
    }
    if (infos) XRRFreeMonitors(infos);
  }
  if (trap.sync() != 0) monitors.clear();
  if (monitors.empty()) {
    const int screen = DefaultScreen(display);
    monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }
  return monitors;
}

namespace {

int64_t overlapArea(const ScreenRect& a, const ScreenRect& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the two rectangles (0 when they touch or overlap).
int64_t gapSquared(const ScreenRect& a, const ScreenRect& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<ScreenRect> nearestMonitor(const std::vector<ScreenRect>& monitors, const ScreenRect& window) {
  if (monitors.empty() || window.empty()) return std::nullopt;
  const ScreenRect* best = nullptr;
  int64_t bestArea = 0;
  for (const auto& monitor : monitors) {
    const int64_t area = overlapArea(monitor, window);
    if (area > bestArea) best = &monitor, bestArea = area;
  }
  if (best) return *best;
  best = &monitors.front();
  for (const auto& monitor : monitors) {
    if (gapSquared(monitor, window) < gapSquared(*best, window)) best = &monitor;
  }
  return *best;
}
