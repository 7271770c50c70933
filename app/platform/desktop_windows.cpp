#include "platform/desktop_windows.h"

#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/x11_error_trap.h"

namespace {

class X11DesktopWindows final : public DesktopWindows {
 public:
  ~X11DesktopWindows() override {
    if (display_ == nullptr) return;
    // Errors of requests still in flight are answered while the connection counts as ours.
    XSync(display_, False);
    unregisterTrappedDisplay(display_);
    XCloseDisplay(display_);
  }

  std::optional<ScreenRect> windowRect(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (!connect() || window == kNoWindow) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rootX, &rootY, &child)) {
      return std::nullopt;
    }
    const std::vector<long> extents = cardinals(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    long left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() == 4) left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
    return ScreenRect{static_cast<int>(rootX - left), static_cast<int>(rootY - top),
                      static_cast<int>(rootX + attributes.width + right),
                      static_cast<int>(rootY + attributes.height + bottom)};
  }

  bool windowExists(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (!connect() || window == kNoWindow) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0;
  }

  bool isMaximized(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    if (!connect() || window == kNoWindow) return false;
    const Atom vertical = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    bool hasVertical = false, hasHorizontal = false;
    for (long atom : atoms(window, "_NET_WM_STATE")) {
      hasVertical = hasVertical || static_cast<Atom>(atom) == vertical;
      hasHorizontal = hasHorizontal || static_cast<Atom>(atom) == horizontal;
    }
    return hasVertical && hasHorizontal;
  }

  MonitorArea nearestMonitor(const ScreenRect& rect) override {
    std::lock_guard lock(mutex_);
    MonitorArea area;
    if (!connect()) return area;
    const Window root = DefaultRootWindow(display_);
    std::vector<ScreenRect> monitors;
    int count = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(display_, root, True, &count)) {
      for (int i = 0; i < count; ++i) {
        monitors.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
      }
      XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
      // Without RandR monitors the whole screen is the one monitor.
      Screen* screen = DefaultScreenOfDisplay(display_);
      monitors.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    const int index = nearestMonitorIndex(monitors, rect);
    if (index < 0) return area;
    area.ok = true;
    area.monitor = monitors[index];
    area.workArea = area.monitor;
    // _NET_WORKAREA holds x, y, w, h per virtual desktop; the current one comes first
    // unless _NET_CURRENT_DESKTOP says otherwise.
    const std::vector<long> workAreas = cardinals(root, "_NET_WORKAREA");
    const std::vector<long> current = cardinals(root, "_NET_CURRENT_DESKTOP");
    const size_t desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
    if (workAreas.size() >= 4 * (desktop + 1)) {
      const long* w = &workAreas[4 * desktop];
      area.workArea = clipWorkArea(area.monitor, {static_cast<int>(w[0]), static_cast<int>(w[1]),
                                                  static_cast<int>(w[0] + w[2]), static_cast<int>(w[1] + w[3])});
    }
    return area;
  }

  void moveWindow(NativeWindow window, const ScreenRect& rect) override {
    std::lock_guard lock(mutex_);
    if (!connect() || window == kNoWindow || rect.width() <= 0 || rect.height() <= 0) return;
    XMoveResizeWindow(display_, window, rect.left, rect.top, static_cast<unsigned>(rect.width()),
                      static_cast<unsigned>(rect.height()));
    XFlush(display_);
  }

 private:
  bool connect() {
    if (display_ != nullptr) return true;
    if (connectFailed_) return false;
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      connectFailed_ = true;
      return false;
    }
    // Requests on a window that has just vanished fail with BadWindow/BadMatch; on this
    // connection they are expected and must not end the process.
    registerTrappedDisplay(display_);
    return true;
  }

  std::vector<long> property(Window window, const char* name, Atom type) {
    std::vector<long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(display_, name, False);
    if (XGetWindowProperty(display_, window, atom, 0, 1024, False, type, &actualType, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
      if (actualType == type && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
      }
      XFree(data);
    }
    return values;
  }
  std::vector<long> cardinals(Window window, const char* name) { return property(window, name, XA_CARDINAL); }
  std::vector<long> atoms(Window window, const char* name) { return property(window, name, XA_ATOM); }

  std::mutex mutex_;
  Display* display_ = nullptr;
  bool connectFailed_ = false;
};

}  // namespace

std::shared_ptr<DesktopWindows> makeDesktopWindows() { return std::make_shared<X11DesktopWindows>(); }
