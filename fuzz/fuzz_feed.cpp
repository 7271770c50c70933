// tallyrig_feed with fuzzed frame geometry, timestamps and pixels on one engine that
// carries its state (frame counter, frame-rate gate, tracking) from input to input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "tallyrig.h"

namespace {

using tallyrig::fuzzing::FuzzInput;

// Frames needing more pixel memory than this are not tried.
constexpr int64_t kMostPixelBytes = int64_t{8} << 20;

constexpr const char* kGame =
    R"({"game":{"name":"掼蛋","mode":"经典","playerCount":4,"deckCount":2},)"
    R"("areas":{"blockAreas":[{"x":0.9,"y":0.0,"w":0.1,"h":0.1}]}})";

tallyrig_handle* engine() {
  static tallyrig_handle* const handle = [] {
    tallyrig_handle* created = tallyrig_create();
    if (created == nullptr || tallyrig_init(created, "{}") != 0 || tallyrig_set_game(created, kGame) != 0) {
      __builtin_trap();
    }
    return created;
  }();
  return handle;
}

// Mostly frames the engine accepts; one input in eight gives raw numbers, so the
// validation sees every kind of geometry too.
tallyrig_frame geometryOf(FuzzInput& input) {
  tallyrig_frame frame{};
  const uint8_t mode = input.byte();
  if (mode % 8 == 0) {
    frame.width = input.value<int32_t>();
    frame.height = input.value<int32_t>();
    frame.rowStride = input.value<int32_t>();
  } else {
    frame.width = 1 + input.value<uint16_t>() % 640;
    frame.height = 1 + input.value<uint16_t>() % 400;
    frame.rowStride = 4 * frame.width + static_cast<int32_t>(input.byte() % 32) - 4;
  }
  frame.timestampMs = input.value<int64_t>();
  return frame;
}

// Enough bytes for every row the geometry describes, or -1 when that is too many.
int64_t pixelBytesFor(const tallyrig_frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return 0;
  const int64_t rowBytes = frame.rowStride > 4 * static_cast<int64_t>(frame.width) ? frame.rowStride
                                                                                     : 4 * static_cast<int64_t>(frame.width);
  if (frame.height > kMostPixelBytes / rowBytes) return -1;
  return rowBytes * frame.height;
}

}  // namespace

// The engine is built (models loaded) before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  tallyrig_frame frame = geometryOf(input);
  const int64_t bytes = pixelBytesFor(frame);
  if (bytes < 0) return 0;
  // The rest of the input, repeated, paints the picture.
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes) + 1, 0);
  const uint8_t* paint = input.rest();
  const size_t paintSize = input.restSize();
  for (size_t i = 0; paintSize > 0 && i < pixels.size(); ++i) pixels[i] = paint[i % paintSize];
  frame.pixels = pixels.data();
  char* document = tallyrig_feed(engine(), &frame);
  tallyrig_free_string(document);
  tallyrig_free_string(tallyrig_last_error(engine()));
  return 0;
}
