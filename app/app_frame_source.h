// The frame source as the application wires it: the capture interface plus the
// game-window operations the shell uses around a pick (window-state watch, screenshot,
// the picked window). The desktop frame source is adapted to it in the program; tests
// give a double.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/frame_source.h"
#include "platform/native_window.h"

class IAppFrameSource : public IFrameSource {
 public:
  // Called on the window-state monitor thread with "minimized", "restored" or "closed".
  virtual void setWindowStateCallback(std::function<void(const std::string&)> callback) = 0;
  // Stops and joins the window-state monitor; nothing when it does not run.
  virtual void stopWindowStateMonitor() = 0;
  // PNG bytes of the picked window, empty when no picture could be taken.
  virtual std::vector<uint8_t> captureScreenshotPng() = 0;
  // The picked window, kNoWindow before the first successful pick.
  virtual NativeWindow targetWindow() const = 0;
};
