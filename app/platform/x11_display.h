// A connection to the X server. Xlib connections are not shared between threads here:
// each thread that talks to the server uses its own (threadDisplay), and long-lived
// workers that must outlive a thread own one outright.
#pragma once

#include <X11/Xlib.h>

class X11Display {
 public:
  X11Display() = default;
  // Opens $DISPLAY; get() is null when that fails.
  static X11Display open();
  X11Display(X11Display&& other) noexcept;
  X11Display& operator=(X11Display&& other) noexcept;
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  ~X11Display();

  Display* get() const { return display_; }

 private:
  explicit X11Display(Display* display) : display_(display) {}
  Display* display_ = nullptr;
};

// The calling thread's own connection, opened at first use and closed when the thread
// ends; null while the server cannot be reached.
Display* threadDisplay();
