#include "platform/x11_composite_capture.h"

#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/x11_error_trap.h"

namespace {

std::mutex redirectedMutex;
std::vector<std::pair<Display*, Window>> redirected;

}  // namespace

bool compositeAvailable(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  if (!display || !XCompositeQueryExtension(display, &eventBase, &errorBase)) return false;
  XCompositeQueryVersion(display, &major, &minor);
  return major > 0 || minor >= 2;
}

bool redirectWindowOnce(Display* display, Window topLevel) {
  {
    std::lock_guard lock(redirectedMutex);
    const auto key = std::make_pair(display, topLevel);
    if (std::find(redirected.begin(), redirected.end(), key) != redirected.end()) return false;
    redirected.push_back(key);
  }
  X11ErrorTrap trap(display);
  XCompositeRedirectWindow(display, topLevel, CompositeRedirectAutomatic);
  return trap.sync() == 0;
}

void forgetRedirections(Display* display) {
  std::lock_guard lock(redirectedMutex);
  std::erase_if(redirected, [display](const auto& entry) { return entry.first == display; });
}

bool readWindowPixmap(Display* display, Window topLevel, const ScreenRect& area, X11ShmImage& image) {
  X11ErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, topLevel, &attributes) || trap.sync() != 0) return false;
  if (attributes.map_state != IsViewable) return false;
  int insideX = 0, insideY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, topLevel, attributes.root, 0, 0, &insideX, &insideY, &child)) return false;
  // The pixmap starts at the outer corner, the border included.
  const int border = attributes.border_width;
  const ScreenRect pixmapArea{insideX - border, insideY - border, insideX + attributes.width + border,
                              insideY + attributes.height + border};
  if (area.empty() || area.left < pixmapArea.left || area.top < pixmapArea.top || area.right > pixmapArea.right ||
      area.bottom > pixmapArea.bottom) {
    return false;
  }
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, topLevel);
  if (trap.sync() != 0) return false;
  const bool ok = image.read(display, pixmap, attributes.depth, area.left - pixmapArea.left,
                             area.top - pixmapArea.top, area.width(), area.height());
  XFreePixmap(display, pixmap);
  return trap.sync() == 0 && ok;
}
