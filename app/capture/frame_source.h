// The application's source of game-window pictures. The shell owns exactly one and
// paces it: every delivered picture is answered with onFrameProcessed, and only that
// answer schedules the next capture.
#pragma once

#include <functional>

#include <opencv2/core/mat.hpp>

#include "engine_events.h"

class IFrameSource {
 public:
  virtual ~IFrameSource() = default;

  // True when capture runs (also when it already ran); false without a target window.
  virtual bool start() = 0;
  // Wakes and joins the capture threads when running; otherwise nothing.
  virtual void stop() = 0;
  // Lets the user pick the game window; false when the user cancels. The argument is
  // passed as 0 by the shell and ignored.
  virtual bool selectTargetWindow(int reserved) = 0;
  // Called on the capture thread with each picture (8-bit, 3 channels, B, G, R order).
  virtual void setFrameCallback(std::function<void(const cv::Mat&)> callback) = 0;
  virtual void setTargetClosedCallback(std::function<void()> callback) = 0;
  // Schedules the next capture from the engine's verdict on the last frame.
  virtual void onFrameProcessed(const engine_events::FrameProcessedEvent& event) = 0;
};
