#include "platform/x11_monitors.h"

#include <X11/extensions/Xrandr.h>

#include "platform/desktop_geometry.h"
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

std::optional<ScreenRect> nearestMonitor(const std::vector<ScreenRect>& monitors, const ScreenRect& window) {
  if (window.empty()) return std::nullopt;
  const int index = nearestMonitorIndex(monitors, window);
  if (index < 0) return std::nullopt;
  return monitors[static_cast<size_t>(index)];
}
