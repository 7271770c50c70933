// The window-system calls the frame source, the picker's hit test and the screenshot
// make. The X11 implementation (x11_capture_desktop.h) serves the program; tests give
// an in-memory fake so pacing and failure paths run without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <opencv2/core/mat.hpp>

#include "platform/native_window.h"
#include "platform/screen_rect.h"

// What the capture needs to know of the target window at one moment.
struct WindowCaptureState {
  bool exists = false;     // the window id still names a window
  bool visible = false;    // mapped and viewable
  bool minimized = false;  // iconic (ICCCM WM_STATE) or hidden (_NET_WM_STATE_HIDDEN)
  bool cloaked = false;    // on another virtual desktop than the current one
  std::optional<ScreenRect> frame;  // frame rectangle: the client area plus the window manager's frame
};

// Borrowed 4-byte pixels, B, G, R and a fourth byte; valid until the next call that made them.
struct BgraView {
  const uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

enum class AcquireStatus {
  ok,           // the view holds the requested box
  timeout,      // no new picture yet; try later
  accessLost,   // the duplication is unusable and must be rebuilt
  failed,       // anything else
};

// One monitor output's picture source, prepared for one target window.
class IDesktopDuplication {
 public:
  virtual ~IDesktopDuplication() = default;
  // The output's rectangle on the desktop.
  virtual ScreenRect output() const = 0;
  // Copies the box (in the output's coordinates, already cropped to it) into the view.
  virtual AcquireStatus acquire(const ScreenRect& boxInOutput, BgraView& view) = 0;
};

class ICaptureDesktop {
 public:
  virtual ~ICaptureDesktop() = default;
  // Whether the window system can be reached from the calling thread.
  virtual bool openDevice() = 0;
  virtual WindowCaptureState queryWindow(NativeWindow window) = 0;
  // The monitor that shows most of the window (the nearest one when none does).
  virtual std::optional<ScreenRect> monitorOf(NativeWindow window) = 0;
  // A duplication of the monitor output that holds the window, or null.
  virtual std::unique_ptr<IDesktopDuplication> duplicateOutput(NativeWindow window) = 0;
  // The window's own rendering of the given desktop area (covered parts included) as a
  // B, G, R picture, or empty.
  virtual cv::Mat renderWindow(NativeWindow window, const ScreenRect& area) = 0;
};
