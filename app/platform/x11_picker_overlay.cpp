#include "platform/x11_picker_overlay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/x11_error_trap.h"

bool X11PickerOverlay::connect() {
  display_ = X11Display::open();
  return display_.get() != nullptr;
}

int X11PickerOverlay::screenWidth() const {
  return display_.get() ? DisplayWidth(display_.get(), DefaultScreen(display_.get())) : 0;
}

int X11PickerOverlay::screenHeight() const {
  return display_.get() ? DisplayHeight(display_.get(), DefaultScreen(display_.get())) : 0;
}

void X11PickerOverlay::flush() {
  if (display_.get()) XSync(display_.get(), False);
}

std::vector<uint8_t> X11PickerOverlay::grabScreen() {
  Display* display = display_.get();
  const int width = screenWidth(), height = screenHeight();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  X11ErrorTrap trap(display);
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
  if (trap.sync() == 0 && image && image->bits_per_pixel == 32) {
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
      std::copy(row, row + 4 * static_cast<size_t>(width), pixels.begin() + static_cast<size_t>(y) * width * 4);
    }
  }
  if (image) XDestroyImage(image);
  return pixels;
}

bool X11PickerOverlay::show(const std::string& title, uint32_t highlightRgb) {
  Display* display = display_.get();
  if (!display) return false;
  X11ErrorTrap trap(display);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // above every managed window, untouched by the window manager
  attributes.background_pixmap = None;  // the picker paints everything itself
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          StructureNotifyMask;
  cursor_ = XCreateFontCursor(display, XC_crosshair);
  attributes.cursor = cursor_;
  window_ = XCreateWindow(display, root, 0, 0, screenWidth(), screenHeight(), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask | CWCursor, &attributes);
  if (trap.sync() != 0 || window_ == None) {
    window_ = None;
    return false;
  }
  XStoreName(display, window_, title.c_str());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  gc_ = XCreateGC(display, window_, 0, nullptr);
  XSetForeground(display, gc_, highlightRgb);
  XMapRaised(display, window_);
  // Wait until the window is on screen; grabs on an unviewable window fail.
  bool mapped = false;
  for (int attempt = 0; attempt < 1000 && !mapped; ++attempt) {
    XEvent event;
    mapped = XCheckTypedWindowEvent(display, window_, MapNotify, &event);
    if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Another client may hold a grab for a moment (a menu closing): try for a second.
  bool grabbed = false;
  for (int attempt = 0; attempt < 100 && !grabbed; ++attempt) {
    grabbed = XGrabPointer(display, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                           GrabModeAsync, GrabModeAsync, None, cursor_, CurrentTime) == GrabSuccess;
    if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool keyboard = false;
  for (int attempt = 0; attempt < 100 && !keyboard; ++attempt) {
    keyboard = XGrabKeyboard(display, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!keyboard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XSetInputFocus(display, window_, RevertToParent, CurrentTime);
  if (trap.sync() != 0 || !mapped || !grabbed || !keyboard) {
    destroy();
    return false;
  }
  return true;
}

PickerEvent X11PickerOverlay::nextEvent() {
  Display* display = display_.get();
  while (!closed_) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.xany.window != window_) continue;
    switch (event.type) {
      case Expose: {
        const auto& e = event.xexpose;
        return {PickerEvent::Kind::paint, {e.x, e.y, e.x + e.width, e.y + e.height}};
      }
      case MotionNotify:
        // Only the latest position matters.
        while (XCheckTypedWindowEvent(display, window_, MotionNotify, &event)) {}
        return {PickerEvent::Kind::pointerMoved, {}};
      case ButtonRelease:
        if (event.xbutton.button == Button1) return {PickerEvent::Kind::leftReleased, {}};
        break;
      case ButtonPress:
        if (event.xbutton.button == Button3) return {PickerEvent::Kind::rightPressed, {}};
        break;
      case KeyPress:
        if (XLookupKeysym(&event.xkey, 0) == XK_Escape) return {PickerEvent::Kind::escapePressed, {}};
        return {PickerEvent::Kind::otherKey, {}};
      default:
        break;
    }
  }
  return {PickerEvent::Kind::closed, {}};
}

void X11PickerOverlay::putPixels(const std::vector<uint8_t>& picture, const ScreenRect& area) {
  Display* display = display_.get();
  const int width = screenWidth(), height = screenHeight();
  const ScreenRect clipped{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
                           std::min(area.bottom, height)};
  if (clipped.empty() || picture.size() < static_cast<size_t>(width) * height * 4) return;
  const int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint8_t*>(picture.data())), width, height, 32,
                               width * 4);
  if (!image) return;
  XPutImage(display, window_, gc_, image, clipped.left, clipped.top, clipped.left, clipped.top, clipped.width(),
            clipped.height());
  image->data = nullptr;  // borrowed: XDestroyImage must not free it
  XDestroyImage(image);
}

void X11PickerOverlay::drawFrame(const ScreenRect& rect) {
  if (rect.width() < 1 || rect.height() < 1) return;
  XDrawRectangle(display_.get(), window_, gc_, rect.left, rect.top, rect.width() - 1, rect.height() - 1);
}

void X11PickerOverlay::invalidate(const ScreenRect& area) {
  if (area.empty()) return;
  XClearArea(display_.get(), window_, area.left, area.top, area.width(), area.height(), True);
}

std::optional<std::pair<int, int>> X11PickerOverlay::pointerPosition() {
  Display* display = display_.get();
  Window rootReturn = None, child = None;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask)) {
    return std::nullopt;
  }
  return std::make_pair(rootX, rootY);
}

void X11PickerOverlay::destroy() {
  Display* display = display_.get();
  if (!display || window_ == None) {
    closed_ = true;
    return;
  }
  XUngrabPointer(display, CurrentTime);
  XUngrabKeyboard(display, CurrentTime);
  if (gc_) XFreeGC(display, gc_);
  gc_ = nullptr;
  XDestroyWindow(display, window_);
  if (cursor_ != None) XFreeCursor(display, cursor_);
  cursor_ = None;
  window_ = None;
  XSync(display, False);
  closed_ = true;
}

X11PickerOverlay::~X11PickerOverlay() { destroy(); }
