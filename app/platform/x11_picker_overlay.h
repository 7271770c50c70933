// The window picker's full-screen overlay on X11: an override-redirect window over the
// whole root window that holds the pointer and keyboard grabs (a cross cursor) while
// the user picks, and turns X events into the few the picker reacts to. The picture it
// shows is the picker's; this class only puts pixels on the window.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen_rect.h"
#include "platform/x11_display.h"

struct PickerEvent {
  enum class Kind { paint, pointerMoved, leftReleased, rightPressed, escapePressed, otherKey, closed };
  Kind kind = Kind::closed;
  ScreenRect area;  // paint: the area to repaint, in overlay coordinates
};

class X11PickerOverlay {
 public:
  // Connects to the server on the calling thread; false when that fails.
  bool connect();
  Display* display() const { return display_.get(); }
  // The root window's size; its origin is always (0, 0) on X11.
  int screenWidth() const;
  int screenHeight() const;
  // Waits for the server to show every change requested so far.
  void flush();
  // The whole screen as 4-byte B, G, R, A pixels, rows 4 * width bytes apart.
  std::vector<uint8_t> grabScreen();

  // Maps the overlay over the screen and grabs pointer and keyboard; false when the
  // window cannot be made or shown.
  bool show(const std::string& title, uint32_t highlightRgb);
  PickerEvent nextEvent();
  // Puts the area of a full-screen picture (rows 4 * screen width bytes apart) on the overlay.
  void putPixels(const std::vector<uint8_t>& picture, const ScreenRect& area);
  // Outlines the rectangle in the highlight colour, 1 pixel wide.
  void drawFrame(const ScreenRect& rect);
  // Asks for a paint event for the area (overlay coordinates).
  void invalidate(const ScreenRect& area);
  // Pointer position on the root window.
  std::optional<std::pair<int, int>> pointerPosition();
  // Releases the grabs and destroys the overlay; the next event is `closed`.
  void destroy();
  Window window() const { return window_; }
  ~X11PickerOverlay();

 private:
  X11Display display_;
  Window window_ = None;
  GC gc_ = nullptr;
  Cursor cursor_ = None;
  bool closed_ = false;
};
