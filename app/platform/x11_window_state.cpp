#include "platform/x11_window_state.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/x11_error_trap.h"

namespace {

struct Atoms {
  Atom wmState, netWmState, netWmStateHidden, netFrameExtents, netWmDesktop, netCurrentDesktop,
      netWmPid, netWmWindowType, netClientListStacking, typeDesktop;
  std::vector<Atom> toolTypes;
};

const Atoms& atomsOf(Display* display) {
  // One connection per thread, so the atoms are cached per thread and connection.
  thread_local Display* cachedFor = nullptr;
  thread_local Atoms atoms;
  if (cachedFor == display) return atoms;
  const char* names[] = {"WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS",
                         "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                         "_NET_CLIENT_LIST_STACKING", "_NET_WM_WINDOW_TYPE_DESKTOP",
                         "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK",
                         "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                         "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                         "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_SPLASH"};
  constexpr int count = sizeof(names) / sizeof(names[0]);
  Atom values[count];
  XInternAtoms(display, const_cast<char**>(names), count, False, values);
  atoms = Atoms{values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8],
                values[9], std::vector<Atom>(values + 10, values + count)};
  cachedFor = display;
  return atoms;
}

// The property's items as unsigned longs (Xlib's format-32 representation); empty when
// it is missing or of another type.
std::vector<unsigned long> readProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &actualFormat, &count,
                         &after, &data) == Success &&
      data) {
    if (actualType == type && actualFormat == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

bool containsAtom(const std::vector<unsigned long>& items, Atom atom) {
  return std::find(items.begin(), items.end(), atom) != items.end();
}

}  // namespace

X11WindowState readWindowState(Display* display, NativeWindow id) {
  X11WindowState state;
  const Window window = static_cast<Window>(id);
  if (!display || window == None) return state;
  X11ErrorTrap trap(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || trap.sync() != 0) return state;
  const Atoms& atoms = atomsOf(display);
  const Window root = attributes.root;
  state.exists = true;
  state.viewable = attributes.map_state == IsViewable;

  const auto wmState = readProperty(display, window, atoms.wmState, atoms.wmState);
  const auto netState = readProperty(display, window, atoms.netWmState, XA_ATOM);
  state.minimized = (!wmState.empty() && wmState[0] == IconicState) || containsAtom(netState, atoms.netWmStateHidden);

  const auto desktop = readProperty(display, window, atoms.netWmDesktop, XA_CARDINAL);
  const auto current = readProperty(display, root, atoms.netCurrentDesktop, XA_CARDINAL);
  constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
  state.otherDesktop = !desktop.empty() && !current.empty() && desktop[0] != kAllDesktops && desktop[0] != current[0];

  const auto types = readProperty(display, window, atoms.netWmWindowType, XA_ATOM);
  state.desktopWindow = containsAtom(types, atoms.typeDesktop);
  state.toolWindow = std::any_of(atoms.toolTypes.begin(), atoms.toolTypes.end(),
                                 [&](Atom type) { return containsAtom(types, type); });

  const auto pid = readProperty(display, window, atoms.netWmPid, XA_CARDINAL);
  if (!pid.empty()) state.processId = static_cast<uint32_t>(pid[0]);

  int x = 0, y = 0;
  Window child = None;
  if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
    auto extents = readProperty(display, window, atoms.netFrameExtents, XA_CARDINAL);
    extents.resize(4, 0);  // left, right, top, bottom; none without a window manager
    state.frame = ScreenRect{x - static_cast<int32_t>(extents[0]), y - static_cast<int32_t>(extents[2]),
                             x + attributes.width + static_cast<int32_t>(extents[1]),
                             y + attributes.height + static_cast<int32_t>(extents[3])};
  }
  if (trap.sync() != 0) return X11WindowState{};
  return state;
}

std::vector<NativeWindow> clientWindowsTopDown(Display* display) {
  std::vector<NativeWindow> windows;
  if (!display) return windows;
  X11ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  auto stacking = readProperty(display, root, atomsOf(display).netClientListStacking, XA_WINDOW);
  if (stacking.empty()) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
      stacking.assign(children, children + count);
      XFree(children);
    }
  }
  // Both lists run from the bottom of the stack to the top.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) windows.push_back(*it);
  return windows;
}

NativeWindow topLevelAncestor(Display* display, NativeWindow id) {
  if (!display || id == kNoWindow) return kNoWindow;
  X11ErrorTrap trap(display);
  Window window = static_cast<Window>(id);
  const Window root = DefaultRootWindow(display);
  while (true) {
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) return kNoWindow;
    if (children) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}
