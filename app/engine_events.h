// What the engine session tells the frame source after every engine call on a frame:
// the frame source paces its next capture from it.
#pragma once

#include <cstdint>

namespace engine_events {

struct FrameProcessedEvent {
  int64_t timestampMs = 0;       // wall-clock time of publication, Unix epoch milliseconds
  int32_t frameIndex = 0;        // the engine's frame index, 0 when the frame failed
  bool ok = false;               // a frame result object was received and read
  int32_t nextFrameDelayMs = 100;  // the engine's delay clamped to 1..1000 when ok, else 100
};

}  // namespace engine_events
