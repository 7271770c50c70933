#include "instance_desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "platform/x11_error_trap.h"

namespace {

constexpr long kSourceIsPager = 2;  // the user asked for the switch by starting the program again
constexpr long kIconicState = 3;
constexpr long kStateAdd = 1;

struct PropertyData {
  std::vector<long> longs;    // format-32 items, as Xlib hands them back
  std::string bytes;          // format-8 items
};

bool readProperty(Display* display, Window window, Atom property, Atom type, PropertyData& out) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType,
                                        &actualFormat, &count, &remaining, &data);
  if (status != Success || data == nullptr) return false;
  const bool found = actualType != None && (type == AnyPropertyType || actualType == type);
  if (found && actualFormat == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    out.longs.assign(items, items + count);
  } else if (found && actualFormat == 8) {
    out.bytes.assign(reinterpret_cast<const char*>(data), count);
  }
  XFree(data);
  return found;
}

}  // namespace

struct DesktopInstanceWindows::Connection {
  Display* display = nullptr;
  Window root = None;

  Atom atom(const char* name) const { return XInternAtom(display, name, False); }

  void sendToRoot(Window window, Atom type, long l0, long l1, long l2, long l3) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
  }

  bool windowManagerSupports(Atom feature) const {
    PropertyData supported;
    if (!readProperty(display, root, atom("_NET_SUPPORTED"), XA_ATOM, supported)) return false;
    return std::find(supported.longs.begin(), supported.longs.end(), static_cast<long>(feature)) !=
           supported.longs.end();
  }

  std::vector<Window> topLevelWindows() const {
    PropertyData clients;
    std::vector<Window> windows;
    if (readProperty(display, root, atom("_NET_CLIENT_LIST"), XA_WINDOW, clients)) {
      for (long id : clients.longs) windows.push_back(static_cast<Window>(id));
      return windows;
    }
    // Without a window manager the top-level windows are the root's children.
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
      windows.assign(children, children + count);
      XFree(children);
    }
    return windows;
  }

  std::string title(Window window) const {
    PropertyData name;
    if (readProperty(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), name)) return name.bytes;
    char* legacy = nullptr;
    std::string text;
    if (XFetchName(display, window, &legacy) != 0 && legacy != nullptr) {
      text = legacy;
      XFree(legacy);
    }
    return text;
  }
};

std::unique_ptr<DesktopInstanceWindows> DesktopInstanceWindows::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  auto connection = std::make_unique<Connection>();
  connection->display = display;
  connection->root = DefaultRootWindow(display);
  // Windows of another process can vanish between two requests; such errors are expected.
  registerTrappedDisplay(display);
  return std::make_unique<DesktopInstanceWindows>(Key{}, std::move(connection));
}

DesktopInstanceWindows::DesktopInstanceWindows(Key, std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

DesktopInstanceWindows::~DesktopInstanceWindows() {
  XSync(connection_->display, False);
  unregisterTrappedDisplay(connection_->display);
  XCloseDisplay(connection_->display);
}

NativeWindow DesktopInstanceWindows::findTopLevelWindowByTitle(const std::string& title) {
  for (Window window : connection_->topLevelWindows()) {
    if (connection_->title(window) == title) return static_cast<NativeWindow>(window);
  }
  return kNoWindow;
}

uint32_t DesktopInstanceWindows::windowProcessId(NativeWindow window) {
  PropertyData pid;
  if (!readProperty(connection_->display, window, connection_->atom("_NET_WM_PID"), XA_CARDINAL, pid) ||
      pid.longs.empty()) {
    return 0;
  }
  return static_cast<uint32_t>(pid.longs.front());
}

// X11 has no foreground lock to lift for another process.
void DesktopInstanceWindows::allowSetForeground(uint32_t) {}

bool DesktopInstanceWindows::isMinimized(NativeWindow window) {
  PropertyData wmState;
  const Atom wmStateAtom = connection_->atom("WM_STATE");
  if (readProperty(connection_->display, window, wmStateAtom, wmStateAtom, wmState) && !wmState.longs.empty() &&
      wmState.longs.front() == kIconicState) {
    return true;
  }
  PropertyData netState;
  if (!readProperty(connection_->display, window, connection_->atom("_NET_WM_STATE"), XA_ATOM, netState)) {
    return false;
  }
  const long hidden = static_cast<long>(connection_->atom("_NET_WM_STATE_HIDDEN"));
  return std::find(netState.longs.begin(), netState.longs.end(), hidden) != netState.longs.end();
}

// Mapping an iconic window is the ICCCM request to bring it back to the normal state.
void DesktopInstanceWindows::restoreWindow(NativeWindow window) {
  XMapWindow(connection_->display, window);
  XFlush(connection_->display);
}

void DesktopInstanceWindows::showWindow(NativeWindow window) {
  XMapWindow(connection_->display, window);
  XFlush(connection_->display);
}

bool DesktopInstanceWindows::setForegroundWindow(NativeWindow window) {
  const Atom active = connection_->atom("_NET_ACTIVE_WINDOW");
  if (!connection_->windowManagerSupports(active)) return false;
  connection_->sendToRoot(window, active, kSourceIsPager, CurrentTime, 0, 0);
  return true;
}

void DesktopInstanceWindows::flashWindow(NativeWindow window) {
  connection_->sendToRoot(window, connection_->atom("_NET_WM_STATE"), kStateAdd,
                          static_cast<long>(connection_->atom("_NET_WM_STATE_DEMANDS_ATTENTION")), 0,
                          kSourceIsPager);
}

void DesktopInstanceWindows::bringToTop(NativeWindow window) {
  XRaiseWindow(connection_->display, window);
  XMapWindow(connection_->display, window);
  XSync(connection_->display, False);
}
