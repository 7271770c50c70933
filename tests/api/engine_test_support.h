// Small helpers for driving the engine through its C-style interface in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tallyrig.h"

namespace tallyrig::testing {

struct HandleDeleter {
  void operator()(tallyrig_handle* handle) const { tallyrig_destroy(handle); }
};
using HandlePtr = std::unique_ptr<tallyrig_handle, HandleDeleter>;

enum class EngineState { Created, Initialised, GameSet };

inline HandlePtr makeEngine(EngineState state) {
  HandlePtr handle(tallyrig_create());
  if (state != EngineState::Created) tallyrig_init(handle.get(), "{}");
  if (state == EngineState::GameSet) tallyrig_set_game(handle.get(), "{}");
  return handle;
}

// The text, released through the interface; "<null>" for a null result.
inline std::string takeText(char* text) {
  std::string copy = text != nullptr ? text : "<null>";
  tallyrig_free_string(text);
  return copy;
}

inline std::string lastError(tallyrig_handle* handle) { return takeText(tallyrig_last_error(handle)); }

// An RGBA picture that owns its pixels and describes itself as a frame.
struct TestFrame {
  TestFrame(int32_t width, int32_t height, int64_t timestampMs, int32_t rowStride = 0)
      : pixels(static_cast<size_t>(rowStride > 0 ? rowStride : 4 * width) * static_cast<size_t>(height), 128) {
    frame.pixels = pixels.data();
    frame.width = width;
    frame.height = height;
    frame.rowStride = rowStride > 0 ? rowStride : 4 * width;
    frame.timestampMs = timestampMs;
  }
  std::vector<uint8_t> pixels;
  tallyrig_frame frame{};
};

inline std::string feedText(tallyrig_handle* handle, int64_t timestampMs) {
  TestFrame picture(8, 4, timestampMs);
  return takeText(tallyrig_feed(handle, &picture.frame));
}

}  // namespace tallyrig::testing
