#include "platform/x11_display.h"

#include <utility>

#include "platform/x11_composite_capture.h"
#include "platform/x11_error_trap.h"

X11Display X11Display::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display) registerTrappedDisplay(display);
  return X11Display(display);
}

X11Display::X11Display(X11Display&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}

X11Display& X11Display::operator=(X11Display&& other) noexcept {
  if (this != &other) {
    X11Display old(std::exchange(display_, std::exchange(other.display_, nullptr)));
  }
  return *this;
}

X11Display::~X11Display() {
  if (!display_) return;
  forgetRedirections(display_);
  // Errors of requests still in flight are answered while the connection counts as ours.
  XSync(display_, False);
  unregisterTrappedDisplay(display_);
  XCloseDisplay(display_);
}

Display* threadDisplay() {
  thread_local X11Display display;
  if (!display.get()) display = X11Display::open();
  return display.get();
}
