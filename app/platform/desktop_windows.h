// What the overlay follower needs of the desktop: the game window's rectangle and state,
// the monitor it is on, and moving the overlay. Real implementation over Xlib + EWMH with
// its own display connection (safe to use from any one thread at a time; calls are
// serialised inside); tests use an in-memory fake.
#pragma once

#include <memory>
#include <optional>

#include "platform/desktop_geometry.h"
#include "platform/native_window.h"

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // The window's outer rectangle (frame included); nothing when it cannot be read.
  virtual std::optional<ScreenRect> windowRect(NativeWindow window) = 0;
  virtual bool windowExists(NativeWindow window) = 0;
  // Maximised both ways (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ).
  virtual bool isMaximized(NativeWindow window) = 0;
  virtual MonitorArea nearestMonitor(const ScreenRect& rect) = 0;
  // Moves and sizes the window without waiting, activating it or changing its stacking.
  virtual void moveWindow(NativeWindow window, const ScreenRect& rect) = 0;
};

// The X11 implementation; it connects to $DISPLAY on first use.
std::shared_ptr<DesktopWindows> makeDesktopWindows();
