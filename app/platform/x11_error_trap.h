// X errors on our own connections are expected (a window vanishes between two calls,
// naming the pixmap of an unmapped window is BadMatch) and must never end the process,
// which is what Xlib's default handler does. A trap collects the first error of the
// calls made inside it on this thread; errors on our connections outside any trap are
// dropped; errors on connections of others (the toolkit's) go to their handler.
#pragma once

#include <X11/Xlib.h>

class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
  ~X11ErrorTrap();

  // Waits for the server to answer every request so far; the first error code, or 0.
  int sync();

 private:
  Display* display_;
  int errorCode_ = 0;
  Display* outerDisplay_;
  int* outerSink_;
};

// Marks a connection as ours, so its errors are trapped or dropped.
void registerTrappedDisplay(Display* display);
void unregisterTrappedDisplay(Display* display);
