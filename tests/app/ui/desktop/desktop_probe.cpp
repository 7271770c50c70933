/*
 * Reads and drives the X desktop over one connection, opened by the constructor and closed by the
 * destructor. Window lookups start at the root window's _NET_CLIENT_LIST, and the state queries go
 * through two property helpers that turn a missing property into an empty result. The calls that
 * change a window only send a request and flush it; the effect comes later, so callers poll
 * clientRect, viewable and the like to see it.
 */
#include "desktop/desktop_probe.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <opencv2/imgcodecs.hpp>

DesktopProbe::DesktopProbe() : display_(XOpenDisplay(nullptr)) {}

DesktopProbe::~DesktopProbe() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::string DesktopProbe::atomName(Atom atom) {
  // Xlib allocates the name, so it goes back through XFree once it is copied.
  char* name = XGetAtomName(display_, atom);
  std::string text = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return text;
}

namespace {
// Reads a list of 32-bit items such as windows or atoms. A property that is missing or has another
// type than `type` gives an empty list, so callers check the size before they index.
std::vector<unsigned long> longProperty(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 data as an array of long, 8 bytes each on 64-bit Linux, so the
    // cast must not be to a 32-bit type.
    if (format == 32) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
  }
  return values;
}

std::string utf8Property(Display* display, Window window, const char* name) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    // For 8-bit data the count is in bytes. The length 4096 in the request is in 32-bit units,
    // which allows up to 16384 bytes of text.
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}
}  // namespace

Window DesktopProbe::findWindow(const std::string& title) {
  for (unsigned long window : longProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (utf8Property(display_, window, "_NET_WM_NAME") == title) return window;
  }
  return 0;
}

Window DesktopProbe::waitForWindow(const std::string& title, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The client list is read afresh every 20 ms, and a match that is not viewable is passed over
  // for a later one with the same title. A timeout of 0 gives 0 without a look.
  while (std::chrono::steady_clock::now() < deadline) {
    // A window of an earlier test may still be listed while it goes away.
    for (unsigned long window : longProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW)) {
      if (utf8Property(display_, window, "_NET_WM_NAME") == title && viewable(window)) return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

std::optional<ScreenRect> DesktopProbe::clientRect(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The attributes hold a position relative to the parent, which is a frame once the window
  // manager has reparented the window. Translating the window's own (0, 0) gives root coordinates
  // either way.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return ScreenRect{x, y, x + attributes.width, y + attributes.height};
}

std::vector<std::string> DesktopProbe::netWmState(Window window) {
  std::vector<std::string> names;
  for (unsigned long atom : longProperty(display_, window, "_NET_WM_STATE", XA_ATOM)) names.push_back(atomName(atom));
  return names;
}

bool DesktopProbe::hasState(Window window, const char* state) {
  for (const std::string& name : netWmState(window)) {
    if (name == state) return true;
  }
  return false;
}

bool DesktopProbe::undecorated(Window window) {
  // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; bit 1 of flags
  // says the decorations field is set.
  const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  const std::vector<unsigned long> values = longProperty(display_, window, "_MOTIF_WM_HINTS", hints);
  // A window without the property counts as decorated. The values {2, 0, 0, 0, 0} mean
  // undecorated; {1, 0, 0, 0, 0} do not, because bit 1 of the flags is clear and the third field
  // then says nothing.
  return values.size() >= 3 && (values[0] & 2) != 0 && values[2] == 0;
}

bool DesktopProbe::viewable(Window window) {
  XWindowAttributes attributes;
  // IsViewable needs all ancestors mapped as well, so a window in an unmapped frame does not
  // count.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

bool DesktopProbe::iconic(Window window) {
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  // The type of WM_STATE is the WM_STATE atom itself, and its first item is the state; without the
  // property the window is not iconic.
  const std::vector<unsigned long> values = longProperty(display_, window, "WM_STATE", wmState);
  return !values.empty() && values[0] == IconicState;
}

cv::Mat DesktopProbe::grabScreen(const std::string& name) {
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, root, &attributes);
  XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  cv::Mat picture(attributes.height, attributes.width, CV_8UC3);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Takes blue from the low byte, as OpenCV orders its channels. The pixel 0x203040, the
      // background of createGameWindow, is stored as (64, 48, 32).
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b(pixel & 0xff, (pixel >> 8) & 0xff, (pixel >> 16) & 0xff);
    }
  }
  XDestroyImage(image);
  if (!name.empty()) {
    std::filesystem::create_directories(TALLYRIG_UI_SCREENSHOT_DIR);
    cv::imwrite(std::string(TALLYRIG_UI_SCREENSHOT_DIR) + "/" + name + ".png", picture);
  }
  return picture;
}

Window DesktopProbe::createGameWindow(const ScreenRect& rect, const std::string& title) {
  const int screen = DefaultScreen(display_);
  const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), rect.left, rect.top,
                                            rect.width(), rect.height(), 0, BlackPixel(display_, screen),
                                            0x203040);
  XSizeHints hints{};
  // Marks the position as chosen by the user, which window managers honour where they might place
  // a new window themselves. The hints are set before the window is mapped, since placement
  // happens at mapping.
  hints.flags = USPosition | USSize;
  hints.x = rect.left, hints.y = rect.top, hints.width = rect.width(), hints.height = rect.height();
  XSetWMNormalHints(display_, window, &hints);
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XMapWindow(display_, window);
  XFlush(display_);
  return window;
}

void DesktopProbe::moveWindow(Window window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XFlush(display_);
}

void DesktopProbe::maximize(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // from an application
  // The window manager listens on the root window, so the message goes there with the substructure
  // masks and names its target in the window field.
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void DesktopProbe::requestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the message to the client that created the window, which then
  // decides for itself whether to close.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void DesktopProbe::destroyWindow(Window window) {
  XDestroyWindow(display_, window);
  XFlush(display_);
}

cv::Vec3b rgbAt(const cv::Mat& picture, int x, int y) {
  const cv::Vec3b bgr = picture.at<cv::Vec3b>(y, x);
  return {bgr[2], bgr[1], bgr[0]};
}

bool nearColour(const cv::Vec3b& rgb, int r, int g, int b, int tolerance) {
  // The channels are widened to int before the subtraction, so a difference below zero does not
  // wrap.
  return std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance && std::abs(rgb[2] - b) <= tolerance;
}
