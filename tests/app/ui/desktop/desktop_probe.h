// What the desktop tests read of the virtual desktop through their own X connection:
// windows by title, their rectangles and states, and pictures of the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <opencv2/core.hpp>

#include "platform/desktop_geometry.h"

class DesktopProbe {
 public:
  DesktopProbe();
  ~DesktopProbe();
  DesktopProbe(const DesktopProbe&) = delete;
  DesktopProbe& operator=(const DesktopProbe&) = delete;

  // The managed top-level window whose _NET_WM_NAME is `title` (first found), or 0.
  Window findWindow(const std::string& title);
  // Waits up to `timeoutMs` for such a window to be mapped.
  Window waitForWindow(const std::string& title, int timeoutMs = 10000);
  // The client area in root coordinates.
  std::optional<ScreenRect> clientRect(Window window);
  std::vector<std::string> netWmState(Window window);
  bool hasState(Window window, const char* state);
  bool undecorated(Window window);
  bool viewable(Window window);
  bool iconic(Window window);

  // The whole screen as BGR; saved as <name>.png in the screenshot folder when `name` is given.
  cv::Mat grabScreen(const std::string& name = "");

  // A plain window standing in for the game, placed at `rect` (the position is honoured).
  Window createGameWindow(const ScreenRect& rect, const std::string& title);
  void moveWindow(Window window, int x, int y);
  // Asks the window manager to maximise the window both ways.
  void maximize(Window window);
  // Asks the window to close, as the window manager's close button or Alt+F4 does.
  void requestClose(Window window);
  void destroyWindow(Window window);

  Display* display() const { return display_; }

 private:
  std::string atomName(Atom atom);
  Display* display_ = nullptr;
};

// The colour at (x, y) of a BGR picture, as r, g, b.
cv::Vec3b rgbAt(const cv::Mat& picture, int x, int y);
bool nearColour(const cv::Vec3b& rgb, int r, int g, int b, int tolerance = 12);
