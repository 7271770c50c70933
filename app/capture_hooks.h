// The five capture actions the event bridge may call; runApplication fills them and
// moves the record into the bridge before it is attached.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine_events.h"

struct CaptureHooks {
  std::function<bool()> selectWindow;   // lets the user pick the game window (blocks meanwhile)
  std::function<bool()> startCapture;   // starts capturing the picked window
  std::function<bool()> stopCapture;    // stops capturing
  std::function<void(const engine_events::FrameProcessedEvent&)> onFrameProcessed;  // paces the frame source
  std::function<std::vector<uint8_t>()> takeScreenshotPng;  // the picked window's PNG, handed over once
};
